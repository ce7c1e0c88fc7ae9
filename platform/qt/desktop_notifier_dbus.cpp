#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <map>

#include "platform/desktop_notifier.h"
#include "platform/log.h"

namespace platform {
namespace {

const char* const kService = "org.freedesktop.Notifications";
const char* const kNotificationsPath = "/org/freedesktop/Notifications";
const char* const kInterface = "org.freedesktop.Notifications";
// The action a click on the notification's body invokes.
const char* const kDefaultAction = "default";

// A service that is not running yet may still be started by the bus on the
// first call (most desktops start their notification daemon that way).
bool serviceOnBus(const QDBusConnection& bus) {
  QDBusConnectionInterface* daemon = bus.interface();
  if (!daemon) return false;
  const QDBusReply<bool> registered = daemon->isServiceRegistered(kService);
  if (registered.isValid() && registered.value()) return true;
  const QDBusReply<QStringList> activatable = daemon->call(QStringLiteral("ListActivatableNames"));
  return activatable.isValid() && activatable.value().contains(kService);
}

class DBusNotifier : public QObject, public DesktopNotifier {
  Q_OBJECT

 public:
  bool notify(const std::string& summary, const std::string& body,
              std::function<void()> clicked) override {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !serviceOnBus(bus)) return false;
    if (!mListening) {
      bus.connect(kService, kNotificationsPath, kInterface, "ActionInvoked", this,
                  SLOT(actionInvoked(uint, QString)));
      bus.connect(kService, kNotificationsPath, kInterface, "NotificationClosed", this,
                  SLOT(notificationClosed(uint, uint)));
      mListening = true;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kNotificationsPath, kInterface, "Notify");
    call << QStringLiteral("Velmora") << 0u << QString() << QString::fromStdString(summary)
         << QString::fromStdString(body)
         << QStringList{QString::fromLatin1(kDefaultAction), QStringLiteral("Open")}
         << QVariantMap() << -1;
    // Never wait for the desktop: the answer (the notification's id) comes
    // back through the event loop.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, clicked](QDBusPendingCallWatcher* w) {
              const QDBusPendingReply<uint> reply = *w;
              w->deleteLater();
              if (reply.isError()) {
                logLine("notification not shown: %s", reply.error().message().toUtf8().constData());
                return;
              }
              mClicks[reply.value()] = clicked;
            });
    return true;
  }

 private slots:
  void actionInvoked(uint id, const QString& action) {
    if (action != QLatin1String(kDefaultAction)) return;
    auto it = mClicks.find(id);
    if (it == mClicks.end()) return;
    std::function<void()> clicked = std::move(it->second);
    mClicks.erase(it);
    if (clicked) clicked();
  }
  void notificationClosed(uint id, uint /*reason*/) { mClicks.erase(id); }

 private:
  bool mListening = false;
  std::map<uint, std::function<void()>> mClicks;  // by notification id
};

}  // namespace

std::unique_ptr<DesktopNotifier> makeDBusNotifier() { return std::make_unique<DBusNotifier>(); }

}  // namespace platform

#include "desktop_notifier_dbus.moc"
