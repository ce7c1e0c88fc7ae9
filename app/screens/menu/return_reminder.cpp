#include "app/screens/menu/return_reminder.h"

#include <QWidget>

#include "platform/desktop_notifier.h"
#include "platform/log.h"

namespace {

const char* const kTitle = "Velmora";

}  // namespace

ReturnReminder::ReturnReminder(platform::DesktopNotifier* notifier, std::function<void()> bringBack,
                               QObject* parent)
    : QObject(parent), mNotifier(notifier), mBringBack(std::move(bringBack)) {
  mTimer.setSingleShot(true);
  connect(&mTimer, &QTimer::timeout, this, &ReturnReminder::fire);
}

void ReturnReminder::schedule(Occasion occasion) {
  if (occasion == Occasion::NavigationOpened)
    schedule(kNavigationDelayMs, kNavigationText);
  else
    schedule(kCallDelayMs, kCallText);
}

void ReturnReminder::schedule(int delayMs, const std::string& text) {
  cancelAll();
  mText = text;
  mTimer.start(delayMs);
}

void ReturnReminder::cancelAll() {
  mTimer.stop();
  mText.clear();
}

void ReturnReminder::fire() {
  const std::string text = mText;
  cancelAll();
  if (text.empty()) return;
  auto logged = [text] { platform::logLine("reminder (no notification service): %s", text.c_str()); };
  if (!mNotifier) return logged();
  // The desktop's answer comes later; the text is logged if it showed
  // nothing.
  mNotifier->notify(kTitle, text, mBringBack, [logged](bool shown) {
    if (!shown) logged();
  });
}

std::function<void()> raiseWindow(QWidget* window) {
  QPointer<QWidget> w(window);
  return [w] {
    if (!w) return;
    w->show();
    w->raise();
    w->activateWindow();
  };
}
