#ifndef VELMORA_APP_SCREENS_MENU_RETURN_REMINDER_H
#define VELMORA_APP_SCREENS_MENU_RETURN_REMINDER_H

// The reminder that brings the driver back into the app after it handed
// them to a navigation app or a call: one pending reminder at a time (a new
// one replaces it), shown when due as a desktop notification whose click
// brings the app's window back. Where the desktop has no notification
// service the text is logged instead.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <string>

class QWidget;
namespace platform {
class DesktopNotifier;
}

class ReturnReminder : public QObject {
  Q_OBJECT

 public:
  enum class Occasion { NavigationOpened, CallPlaced };

  static constexpr int kNavigationDelayMs = 5000;
  static constexpr int kCallDelayMs = 10000;
  static constexpr const char* kNavigationText =
      "Velmora protection is off, click here to reactivate";
  static constexpr const char* kCallText =
      "Velmora protection is off, click here to reactivate while you talk";

  // `notifier` may be null (every reminder is logged); `bringBack` runs when
  // the user clicks a shown reminder.
  ReturnReminder(platform::DesktopNotifier* notifier, std::function<void()> bringBack,
                 QObject* parent = nullptr);

  // Cancels what is pending, then schedules the occasion's reminder.
  void schedule(Occasion occasion);
  void schedule(int delayMs, const std::string& text);
  void cancelAll();

  bool isPending() const { return mTimer.isActive(); }
  std::string pendingText() const { return isPending() ? mText : std::string(); }
  int pendingDelayMs() const { return isPending() ? mTimer.interval() : -1; }

  // Shows the pending reminder now (the timer calls it when it is due).
  void fire();

 private:
  platform::DesktopNotifier* mNotifier;
  std::function<void()> mBringBack;
  QTimer mTimer;
  std::string mText;
};

// Brings `window` back to the front and gives it the focus.
std::function<void()> raiseWindow(QWidget* window);

#endif
