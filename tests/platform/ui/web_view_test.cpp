// A page view loads Qt WebEngine's module when the first one is made, not
// before: a process that shows no page never maps it. The view's page
// reports to it (title, script errors, requests) and runs its scripts. This
// file must not use Qt WebEngine itself, or the program would load it at
// start.

#include "platform/ui/web_view.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/platform/mapped_library.h"
#include "tests/platform/qt/spin_until.h"
#include "tests/platform/test_child.h"

namespace {}  // namespace

// Run alone in a process of its own (below): what is mapped before the
// first page view is this process's alone.
TEST(WebViewWebEngine, DISABLED_LoadedByTheFirstPageViewAndReportsItsPage) {
  for (const char* lib : {"libvelmora_web_engine", "libQt6WebEngineCore"})
    ASSERT_FALSE(mappedLibrary(lib)) << lib << " is mapped before any page view";

  QWidget window;
  window.resize(320, 240);
  auto* view = new WebView(&window);
  view->resize(320, 240);
  window.show();
  ASSERT_NE(view->engineView(), nullptr);
  EXPECT_TRUE(mappedLibrary("libvelmora_web_engine"));
  EXPECT_TRUE(mappedLibrary("libQt6WebEngineCore"));
  EXPECT_EQ(view->engineView()->geometry(), QRect(0, 0, 320, 240));

  std::vector<std::string> titles, errors, asked;
  int succeeded = 0;
  QObject::connect(view, &WebView::titleChanged,
                   [&](const QString& t) { titles.push_back(t.toStdString()); });
  QObject::connect(view, &WebView::scriptError,
                   [&](const QString& m, int) { errors.push_back(m.toStdString()); });
  QObject::connect(view, &WebView::loadFinished, [&](bool ok) { succeeded += ok; });
  // A page's own request goes to the policy, which keeps it from loading.
  view->setNavigationPolicy([&](const QUrl& url, bool typed) {
    asked.push_back(url.toString().toStdString() + (typed ? " typed" : " page"));
    return url.scheme() != "https";
  });

  view->setHtml(
      "<html><head><title>first</title></head><body>"
      "<script>notAFunction();</script>"
      "<a id=\"go\" href=\"https://refused.invalid/\">go</a></body></html>");
  ASSERT_TRUE(spinUntil([&] { return succeeded == 1; }, 60000));
  EXPECT_EQ(view->title(), "first");
  EXPECT_TRUE(spinUntil([&] { return !errors.empty(); }, 10000));
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors[0].find("notAFunction"), std::string::npos) << errors[0];

  view->runJavaScript("document.getElementById('go').click();");
  ASSERT_TRUE(spinUntil([&] { return !asked.empty() && asked.back().find("https") == 0; }, 10000));
  EXPECT_EQ(asked.back(), "https://refused.invalid/ page");

  // A script of the app's, in a world the page cannot reach, runs on every
  // page loaded from now on; one of the same name replaces it.
  platform::WebScript script;
  script.name = "titled";
  script.world = platform::WebWorld::Own;
  script.source = "document.title = 'not this one';";
  view->setScript(script);
  script.source = "document.title = 'scripted';";
  view->setScript(script);
  view->setHtml("<html><body>second</body></html>");
  EXPECT_TRUE(spinUntil([&] { return view->title() == "scripted"; }, 30000))
      << view->title().toStdString();
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "not this one"), 0);

  // Gone while a page loads: the engine's view goes first and reports to
  // nothing that is gone.
  view->setHtml("<html><body>third</body></html>");
  delete view;
  QTest::qWait(200);
}

TEST(WebViewWebEngine, LoadedByTheFirstPageViewAndReportsItsPage) {
  const int status =
      runTestChild("WebViewWebEngine.DISABLED_LoadedByTheFirstPageViewAndReportsItsPage", {});
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
