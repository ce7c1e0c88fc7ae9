#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <map>
#include <string>
#include <utility>

#include "platform/desktop_notifier.h"
#include "platform/log.h"
#include "platform/qt/session_bus.h"

namespace platform {
namespace {

const char* const kService = "org.freedesktop.Notifications";
const char* const kNotificationsPath = "/org/freedesktop/Notifications";
const char* const kInterface = "org.freedesktop.Notifications";
// The action a click on the notification's body invokes.
const char* const kDefaultAction = "default";

class DBusNotifier : public QObject, public DesktopNotifier {
  Q_OBJECT

 public:
  explicit DBusNotifier(std::string busAddress) : mBusAddress(std::move(busAddress)) {}

  void notify(const std::string& summary, const std::string& body, std::function<void()> clicked,
              std::function<void(bool shown)> done) override {
    auto tell = [done](bool shown) {
      if (done) done(shown);
    };
    // Never waits for the desktop: the bus, then the answer (the
    // notification's id) come back through the event loop. A service that
    // is not running yet is started by the bus on this call (most desktops
    // start their notification daemon that way); one the bus does not know
    // is an error reply, at once.
    // The bus is connected on the first notification.
    SessionBus::at(mBusAddress).whenReady(this, [=](const QDBusConnection& bus) {
      if (!bus.isConnected()) return tell(false);
      listen(bus);
      QDBusMessage call =
          QDBusMessage::createMethodCall(kService, kNotificationsPath, kInterface, "Notify");
      call << QStringLiteral("Velmora") << 0u << QString() << QString::fromStdString(summary)
           << QString::fromStdString(body)
           << QStringList{QString::fromLatin1(kDefaultAction), QStringLiteral("Open")}
           << QVariantMap() << -1;
      auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
      connect(watcher, &QDBusPendingCallWatcher::finished, this,
              [this, clicked, tell](QDBusPendingCallWatcher* w) {
                const QDBusPendingReply<uint> reply = *w;
                w->deleteLater();
                if (reply.isError()) {
                  if (reply.error().type() != QDBusError::ServiceUnknown)
                    logLine("notification not shown: %s",
                            reply.error().message().toUtf8().constData());
                  return tell(false);
                }
                // Its click comes from the service that showed it.
                mClicks[reply.value()] = {reply.reply().service(), clicked};
                tell(true);
              });
    });
  }

 private slots:
  void actionInvoked(uint id, const QString& action, const QDBusMessage& signal) {
    if (action != QLatin1String(kDefaultAction)) return;
    auto it = mClicks.find(id);
    if (it == mClicks.end() || it->second.first != signal.service()) return;
    std::function<void()> clicked = std::move(it->second.second);
    mClicks.erase(it);
    if (clicked) clicked();
  }
  void notificationClosed(uint id, uint /*reason*/, const QDBusMessage& signal) {
    auto it = mClicks.find(id);
    if (it != mClicks.end() && it->second.first == signal.service()) mClicks.erase(it);
  }

 private:
  // The signals of any sender, each checked against the service that
  // showed the notification: naming the service here would have Qt ask the
  // bus for its owner and wait for the answer on this thread.
  void listen(const QDBusConnection& bus) {
    if (mListening) return;
    QDBusConnection b = bus;
    b.connect(QString(), kNotificationsPath, kInterface, "ActionInvoked", this,
              SLOT(actionInvoked(uint, QString, QDBusMessage)));
    b.connect(QString(), kNotificationsPath, kInterface, "NotificationClosed", this,
              SLOT(notificationClosed(uint, uint, QDBusMessage)));
    mListening = true;
  }

  std::string mBusAddress;
  bool mListening = false;
  // By notification id: the service that showed it (its unique name on the
  // bus) and what its click does.
  std::map<uint, std::pair<QString, std::function<void()>>> mClicks;
};

}  // namespace

std::unique_ptr<DesktopNotifier> makeDBusNotifier(const std::string& busAddress) {
  return std::make_unique<DBusNotifier>(busAddress);
}

}  // namespace platform

#include "desktop_notifier_dbus.moc"
