// The desktop's application state: the window's own events, the
// application's quit, and the termination signals.

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include "platform/application_state.h"

namespace platform {
namespace {

class DesktopApplicationState : public QObject, public WindowApplicationState {
 public:
  DesktopApplicationState() {
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { enteredBackground(); });
    onTerminationSignals(this, [this](int) {
      // The drive is closed (and sent) by the background work, which the
      // app waits for once its event loop has ended.
      enteredBackground();
      QCoreApplication::quit();
    });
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
};

}  // namespace

std::unique_ptr<WindowApplicationState> makeWindowApplicationState() {
  return std::make_unique<DesktopApplicationState>();
}

}  // namespace platform
