// A page view loads Qt WebEngine's module when the first one is made, not
// before: a process that shows no page never maps it. The view's page
// reports to it (title, script errors, requests) and runs its scripts.
// Without the module a page view stays empty and the log says why. This
// file must not use Qt WebEngine itself, or the program would load it at
// start.

#include "platform/ui/web_view.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QLabel>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/log.h"
#include "tests/platform/mapped_library.h"
#include "tests/platform/qt/spin_until.h"
#include "tests/platform/test_child.h"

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

// Run alone from a second name of this program in a folder without the
// module (below).
TEST(WebViewWebEngine, DISABLED_WithoutItsModuleAPageViewStaysEmptyAndSaysWhy) {
  std::vector<std::string> logged;
  platform::setLogSink([&](const std::string& line) { logged.push_back(line); });
  WebView first;
  WebView second;
  EXPECT_EQ(first.engineView(), nullptr);
  EXPECT_EQ(second.engineView(), nullptr);
  first.setHtml("<html><title>nothing</title></html>");
  first.runJavaScript("1");
  first.load(QUrl("https://example.invalid/"));
  QTest::qWait(100);
  EXPECT_EQ(first.title(), "");
  EXPECT_FALSE(mappedLibrary("libQt6WebEngineCore"));
  platform::setLogSink({});
  // Once for the process, however many views are made.
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].rfind("cannot load the web engine module: ", 0), 0u) << logged[0];
  EXPECT_NE(logged[0].find("libvelmora_web_engine.so"), std::string::npos) << logged[0];
}

TEST(WebViewWebEngine, WithoutItsModuleAPageViewStaysEmptyAndSaysWhy) {
  // A hard link keeps the program's own name in its folder (a symbolic
  // link would be followed back to the build folder, beside the module).
  std::string folder = VELMORA_BINARY_DIR "/no-web-module-XXXXXX";
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  const std::string program = folder + std::strrchr(self, '/');
  ASSERT_EQ(::link(self, program.c_str()), 0) << std::strerror(errno);
  const int status = runTestChild(
      "WebViewWebEngine.DISABLED_WithoutItsModuleAPageViewStaysEmptyAndSaysWhy", {}, program);
  ::unlink(program.c_str());
  ::rmdir(folder.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Run alone with neither of the engine's switches (below): what a root user
// meets.
TEST(WebViewWebEngine, DISABLED_AsRootNoPageStartsTheEngineAndThePlaceSaysWhy) {
  ::unsetenv("QTWEBENGINE_DISABLE_SANDBOX");
  ::unsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  std::vector<std::string> logged;
  platform::setLogSink([&](const std::string& line) { logged.push_back(line); });
  QWidget window;
  window.resize(320, 240);
  auto* view = new WebView(&window);
  view->resize(320, 240);
  window.show();
  auto* second = new WebView(&window);
  view->setHtml("<html><title>nothing</title></html>");
  view->load(QUrl("https://example.invalid/"));
  QTest::qWait(100);
  platform::setLogSink({});
  EXPECT_EQ(view->engineView(), nullptr);
  EXPECT_EQ(second->engineView(), nullptr);
  EXPECT_FALSE(mappedLibrary("libvelmora_web_engine"));
  EXPECT_FALSE(mappedLibrary("libQt6WebEngineCore"));
  const std::string reason = view->unavailableReason().toStdString();
  EXPECT_EQ(reason.rfind("Web pages are not shown: the web engine's sandbox does not run as root", 0),
            0u)
      << reason;
  // In the page's place, the whole of it.
  auto* note = view->findChild<QLabel*>("webUnavailable");
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->isVisible());
  EXPECT_EQ(note->geometry(), QRect(0, 0, 320, 240));
  EXPECT_EQ(note->text().toStdString(), reason);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].rfind("web pages are not shown: ", 0), 0u) << logged[0];
}

TEST(WebViewWebEngine, AsRootNoPageStartsTheEngineAndThePlaceSaysWhy) {
  if (::getuid() != 0 && ::geteuid() != 0) GTEST_SKIP() << "not run as root";
  // The process goes on after it: the engine never ended it.
  const int status = runTestChild("WebViewWebEngine.DISABLED_AsRootNoPageStartsTheEngineAndThePlaceSaysWhy", {});
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
