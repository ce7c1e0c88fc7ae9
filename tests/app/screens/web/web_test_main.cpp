// The web-view screens' tests: real Qt WebEngine views without a display.
// Qt WebEngine wants shared OpenGL contexts before the application exists,
// and Chromium will not run its sandbox as root (the test machines' user).

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
// Qt WebEngine's own library frees one of its objects through a base of the
// wrong size when a page goes away; nothing of ours is involved. Only that
// one check is off, and only in this program.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
