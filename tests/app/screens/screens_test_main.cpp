// The screens' tests run real widgets: one QApplication for the program, on
// the offscreen platform unless a display is asked for.

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

// The web engine behind the page viewers frees some of its own objects
// through a pointer of another size (inside the engine's library, not in
// our code); under the address sanitizer that one check would stop every
// program that opens a page. It alone is off, in the screens' programs only.
extern "C" __attribute__((used)) const char* __asan_default_options() {
  return "new_delete_type_mismatch=0";
}

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Page viewers run the web engine, whose sandbox cannot start as root or
  // in most containers: turned off as a root user may turn it off (test
  // pages are the app's own and the loopback's). What a root user meets
  // without it is tested in child processes that start without it.
  ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
