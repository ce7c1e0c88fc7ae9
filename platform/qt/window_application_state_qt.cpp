// The desktop's application state: the window's own events, the
// application's quit, and the termination signals through a self-pipe
// (a signal handler may only write a byte; the event loop does the rest).

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "platform/application_state.h"

namespace platform {
namespace {

int gSignalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
  const char byte = 1;
  // Nothing else is safe here; a full pipe already holds a request.
  [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[1], &byte, 1);
}

class DesktopApplicationState : public QObject, public WindowApplicationState {
 public:
  DesktopApplicationState() {
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { enteredBackground(); });
    if (gSignalPipe[0] < 0 && ::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
      struct sigaction sa {};
      sa.sa_handler = onTerminationSignal;
      sigemptyset(&sa.sa_mask);
      sa.sa_flags = SA_RESTART;
      ::sigaction(SIGTERM, &sa, nullptr);
      ::sigaction(SIGINT, &sa, nullptr);
    }
    if (gSignalPipe[0] >= 0) {
      mNotifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, this);
      QObject::connect(mNotifier, &QSocketNotifier::activated, this, [this] {
        char buf[16];
        while (::read(gSignalPipe[0], buf, sizeof buf) > 0) {
        }
        // The drive is closed (and sent) by the background work, which the
        // app waits for once its event loop has ended.
        enteredBackground();
        QCoreApplication::quit();
      });
    }
  }
  ~DesktopApplicationState() override {
    if (mWindow) mWindow->removeEventFilter(this);
  }

  void follow(QWidget* window) override {
    if (mWindow) mWindow->removeEventFilter(this);
    mWindow = window;
    window->installEventFilter(this);
    if (window->isVisible() && !window->isMinimized()) becameActive();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (mWindow && watched == mWindow) {
      switch (e->type()) {
        case QEvent::Show:
          if (!mWindow->isMinimized()) becameActive();
          break;
        case QEvent::WindowStateChange:
          if (mWindow->isMinimized())
            enteredBackground();
          else if (mWindow->isVisible())
            becameActive();
          break;
        case QEvent::Hide:
        case QEvent::Close:
          enteredBackground();
          break;
        default:
          break;
      }
    }
    return QObject::eventFilter(watched, e);
  }

 private:
  QPointer<QWidget> mWindow;
  QSocketNotifier* mNotifier = nullptr;
};

}  // namespace

std::unique_ptr<WindowApplicationState> makeWindowApplicationState() {
  return std::make_unique<DesktopApplicationState>();
}

}  // namespace platform
