// The page viewer of the link rows, on the real web engine: the app's own
// pages (read as UTF-8), the display flags, where each link of a page goes,
// and the error page. No request leaves this machine: web addresses either
// go to a recording opener or to a closed port on the loopback.

#include "WendroSettings/Views/web_view_controller.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QPushButton>
#include <QSignalSpy>
#include <memory>
#include <string>

#include <QDirIterator>
#include <QFile>
#include <set>

#include "WendroSettings/Helpers/link_policy.h"
#include "WendroSettings/Helpers/schema_values.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/screen_controller.h"
#include "platform/ui/screen_layout.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/url_opener.h"
#include "tests/platform/ui/manual_animation_clock.h"
#include "tests/app/screens/screen_test_support.h"
#include "tests/platform/temp_folder.h"
#include "tests/platform/ui/engine_view.h"

// The settings' schema and pages; the screens' layouts and the map page.
static void registerAppPages() {
  Q_INIT_RESOURCE(settings);
  registerScreenResources();
}

namespace {

class PageViewer : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setLogSink([this](const std::string& line) { log.push_back(line); });
    window.resize(568, 320);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  void TearDown() override { platform::setLogSink({}); }

  // A viewer of the pages in `folder`, its flags set by `flags`.
  std::unique_ptr<WebViewController> viewer(const QString& folder,
                                            const std::function<void(WebViewController&)>& flags,
                                            bool restrictive = true) {
    auto v = std::make_unique<WebViewController>(folder, &opener);
    v->setKeyWindow(&window);
    flags(*v);
    v->loadView(restrictive, "Page");
    spy = std::make_unique<QSignalSpy>(v.get(), &WebViewController::pageLoaded);
    return v;
  }
  bool waitForLoads(int n) {
    return spinUntil([&] { return spy->count() >= n; });
  }
  void step(int ms) {
    QCoreApplication::processEvents();
    clock.advance(ms);
    QCoreApplication::processEvents();
  }
  // Runs a script in the page and waits for it.
  QVariant run(WebViewController& v, const QString& script) {
    QVariant result;
    bool done = false;
    engineOf(v.webView())->page()->runJavaScript(script, [&](const QVariant& r) {
      result = r;
      done = true;
    });
    EXPECT_TRUE(spinUntil([&] { return done; }));
    return result;
  }
  QString bodyText(WebViewController& v) {
    return run(v, "document.body ? document.body.innerText : ''").toString();
  }

  ManualAnimationClock clock;
  QWidget window;
  platform::RecordingUrlOpener opener;
  std::unique_ptr<QSignalSpy> spy;
  std::vector<std::string> log;
};

TEST_F(PageViewer, APreloadedPageWaitsHiddenAndSlidesInWithItsPageShown) {
  auto v = viewer(":/", [](WebViewController& w) { w.setDisplayLater(true); });
  v->loadLocalFile(":/pages/about.html");
  ASSERT_TRUE(waitForLoads(1));
  EXPECT_TRUE(spy->at(0).at(0).toBool());
  EXPECT_FALSE(v->isShown());
  // Read as UTF-8: the dashes and the apostrophe arrive whole.
  EXPECT_TRUE(bodyText(*v).contains(QString::fromUtf8("phone’s camera — the lane lines")));

  v->addViewAndTransitionIn();
  EXPECT_TRUE(v->isShown());
  EXPECT_EQ(v->geometry(), QRect(320, 0, 568, 320));  // 320 points to the right
  step(300);
  EXPECT_EQ(v->geometry(), QRect(0, 0, 568, 320));
  EXPECT_EQ(v->navigationBar()->title(), "Page");
  EXPECT_EQ(v->navigationBar()->geometry(), QRect(0, 0, 568, 44));
  EXPECT_EQ(v->webView()->geometry(), QRect(0, 44, 568, 276));
  QTest::qWait(200);  // let the engine paint before the picture
  const std::string folder = std::string(VELMORA_BINARY_DIR) + "/screens";
  ASSERT_TRUE(platform::makeFolders(folder));
  EXPECT_TRUE(window.grab().save(QString::fromStdString(folder + "/page-viewer.png")));

  // Done slides it out; shown again, it still holds its page.
  QTest::mouseClick(v->navigationBar()->rightButton(), Qt::LeftButton);
  step(300);
  EXPECT_FALSE(v->isShown());
  v->addViewAndTransitionIn();
  step(300);
  EXPECT_TRUE(v->isShown());
  EXPECT_EQ(spy->count(), 1);  // not loaded again
  EXPECT_TRUE(bodyText(*v).contains("Velmora"));
}

TEST_F(PageViewer, NotPreloadedItSlidesInAtOnceAndFadesInWhenLoaded) {
  auto v = viewer(":/", [](WebViewController& w) {
    w.setWaitUntilLoad(false);
    w.setBlackScreenUntilLoad(true);
  });
  EXPECT_TRUE(v->isShown());
  EXPECT_DOUBLE_EQ(viewAlpha(v->webView()), 0.0);
  v->loadLocalFile(":/pages/help.html");
  ASSERT_TRUE(waitForLoads(1));
  step(150);
  EXPECT_GT(viewAlpha(v->webView()), 0.0);
  EXPECT_LT(viewAlpha(v->webView()), 1.0);
  step(150);
  EXPECT_DOUBLE_EQ(viewAlpha(v->webView()), 1.0);
}

TEST_F(PageViewer, AFileThatIsNotUtf8ShowsAnEmptyPage) {
  TempFolder dir;
  dir.writeText("latin1.html", "<html><body>Gr\xf6\xdf" "e</body></html>");
  dir.writeText("utf8.html", "<html><body>Gr\xc3\xb6\xc3\x9f" "e</body></html>");
  const QString folder = QString::fromStdString(dir.path());
  auto v = viewer(folder, [](WebViewController& w) { w.setDisplayLater(true); });
  v->loadLocalFile(folder + "/utf8.html");
  ASSERT_TRUE(waitForLoads(1));
  EXPECT_EQ(bodyText(*v), QString::fromUtf8("Größe"));
  v->loadLocalFile(folder + "/latin1.html");
  ASSERT_TRUE(waitForLoads(2));
  EXPECT_EQ(bodyText(*v), "");
  v->loadLocalFile(folder + "/missing.html");
  ASSERT_TRUE(waitForLoads(3));
  EXPECT_EQ(bodyText(*v), "");
}

TEST_F(PageViewer, EachLinkOfARestrictivePageGoesWhereThePolicySays) {
  TempFolder dir;
  dir.writeText("a.html",
                "<html><head><title>A</title></head><body>"
                "<p><a id='local' href='b.html'>local page</a></p>"
                "<p><a id='web' href='https://example.com/x'>web page</a></p>"
                "<p><a id='mail' href='mailto:a@b.example'>mail</a></p>"
                "<p><a id='file' href='file:///etc/hostname'>a file elsewhere</a></p>"
                "<p><a id='tel' href='tel://123'>a call</a></p>"
                "<p><a id='script' href='javascript:document.title=\"run\"'>a script</a></p>"
                "</body></html>");
  dir.writeText("b.html", "<html><head><title>B</title></head><body>second</body></html>");
  const QString folder = QString::fromStdString(dir.path());
  auto v = viewer(folder, [](WebViewController& w) { w.setDisplayLater(true); });
  v->loadLocalFile(folder + "/a.html");
  ASSERT_TRUE(waitForLoads(1));
  v->addViewAndTransitionIn();
  step(300);
  // A finger on the link (the engine opens mail only on a real tap).
  auto click = [&](const char* id) {
    const QVariantList box =
        run(*v, QString("var r = document.getElementById('%1').getBoundingClientRect();"
                        " [r.left + r.width / 2, r.top + r.height / 2]")
                    .arg(id))
            .toList();
    ASSERT_EQ(box.size(), 2);
    const QPoint at(box[0].toInt(), box[1].toInt());
    QWidget* surface = engineOf(v->webView())->focusProxy();
    ASSERT_NE(surface, nullptr);
    QTest::mouseClick(surface, Qt::LeftButton, {}, at);
    QTest::qWait(300);  // a refused link leaves nothing to wait for
  };
  // Links that may not load here leave the page as it is.
  for (const char* id : {"web", "mail", "file", "tel", "script"}) {
    SCOPED_TRACE(id);
    click(id);
    EXPECT_EQ(run(*v, "document.title").toString(), "A");
  }
  EXPECT_EQ(opener.opened,
            (std::vector<std::string>{"https://example.com/x", "mailto:a@b.example"}));
  // A link to another of our pages loads in the viewer.
  click("local");
  ASSERT_TRUE(spinUntil([&] { return run(*v, "document.title").toString() == "B"; }));
  EXPECT_EQ(opener.opened.size(), 2u);
}

TEST_F(PageViewer, ARestrictiveViewerSendsItsOwnWebAddressOutside) {
  auto v = viewer(":/", [](WebViewController& w) { w.setDisplayLater(true); });
  v->loadURL("https://example.com/start");
  ASSERT_TRUE(spinUntil([&] { return !opener.opened.empty(); }));
  EXPECT_EQ(opener.opened, (std::vector<std::string>{"https://example.com/start"}));
}

TEST_F(PageViewer, AScriptAddressIsRefusedLikeAnyOther) {
  TempFolder dir;
  dir.writeText("a.html", "<html><head><title>A</title></head><body>page</body></html>");
  const QString folder = QString::fromStdString(dir.path());
  auto v = viewer(folder, [](WebViewController& w) { w.setDisplayLater(true); }, false);
  v->loadLocalFile(folder + "/a.html");
  ASSERT_TRUE(waitForLoads(1));
  v->loadURL("JavaScript:document.title='run'");
  QTest::qWait(300);
  EXPECT_EQ(run(*v, "document.title").toString(), "A");
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
    return l.find("refused a javascript link") != std::string::npos;
  }));
}

TEST_F(PageViewer, AFailedLoadShowsTheErrorPage) {
  auto v = viewer(":/", [](WebViewController& w) { w.setDisplayLater(true); }, false);
  v->loadURL("http://127.0.0.1:1/");  // nothing listens there
  ASSERT_TRUE(waitForLoads(2));       // the failure, then the error page
  EXPECT_FALSE(spy->at(0).at(0).toBool());
  const QString text = bodyText(*v);
  EXPECT_TRUE(text.startsWith("An error occurred:")) << text.toStdString();
  EXPECT_TRUE(opener.opened.empty());
}

// Every page of the app's resources, and every page a screen opens (the
// settings' link rows), loaded as the viewer loads it: each of its links
// and sources, as the engine resolves them against the page, must be one of
// the app's pages that is there, or an address the viewer hands to the
// desktop. A link resolved beside the wrong folder showed the engine's
// "file not found" as an error page.
TEST_F(PageViewer, EveryLinkOfTheAppsPagesLeadsToAPageThatIsThere) {
  registerAppPages();
  std::set<QString> pages;
  for (QDirIterator it(":/", {"*.html"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
    pages.insert(it.next());
  const std::optional<QVariantMap> schema = readPlistDictionary(":/Settings.bundle/Root.plist");
  ASSERT_TRUE(schema);
  int rows = 0;
  for (const QVariant& v : schema->value("PreferenceSpecifiers").toList()) {
    const QVariantMap row = v.toMap();
    const QString key = valueText(row.value("Key"));
    if (valueText(row.value("Type")) != "QDURLButtonSpecifier" || mayOpenOutside(key)) continue;
    ASSERT_FALSE(isAddressKey(key)) << key.toStdString();
    const QString page = localPagePath(":/", key);
    EXPECT_TRUE(QFile::exists(page)) << "a link row opens " << key.toStdString();
    pages.insert(page);
    ++rows;
  }
  EXPECT_GE(rows, 2);  // About and Help
  ASSERT_TRUE(pages.count(":/pages/about.html") && pages.count(":/pages/help.html"));

  int links = 0;
  for (const QString& page : pages) {
    SCOPED_TRACE(page.toStdString());
    auto v = viewer(":/", [](WebViewController& w) { w.setDisplayLater(true); });
    v->loadLocalFile(page);
    ASSERT_TRUE(waitForLoads(1));
    const QStringList targets =
        run(*v, "Array.from(document.querySelectorAll('[href], [src]'),"
                " e => e.href || e.src)")
            .toStringList();
    for (const QString& target : targets) {
      SCOPED_TRACE(target.toStdString());
      ++links;
      const QUrl url(target);
      if (mayOpenOutside(target)) {
        EXPECT_EQ(viewerRequestAction(url, true, false, ":/"), LinkAction::OpenOutside);
        continue;
      }
      EXPECT_EQ(viewerRequestAction(url, true, false, ":/"), LinkAction::LoadInViewer);
      EXPECT_EQ(url.scheme(), "qrc");
      EXPECT_TRUE(QFile::exists(":" + url.path()));
    }
  }
  EXPECT_GE(links, 3);  // About to Help, Help to About and to the mail

  // And followed as a person does: About's link shows Help.
  auto v = viewer(":/", [](WebViewController& w) { w.setDisplayLater(true); });
  v->loadLocalFile(":/pages/about.html");
  ASSERT_TRUE(waitForLoads(1));
  run(*v, "document.querySelector('a[href]').click()");
  ASSERT_TRUE(waitForLoads(2));
  EXPECT_TRUE(spy->at(1).at(0).toBool());
  EXPECT_EQ(run(*v, "document.title").toString(), "Help");
}

}  // namespace
