#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

#include "platform/log.h"
#include "platform/screen_saver.h"

namespace platform {
namespace {

const char* const kScreenSaverService = "org.freedesktop.ScreenSaver";
const char* const kScreenSaverPath = "/org/freedesktop/ScreenSaver";
const char* const kScreenSaverInterface = "org.freedesktop.ScreenSaver";

// The hold as the desktop knows it. The screen saver's calls never wait on
// the main thread: a desktop that owns the name but is slow to answer (or
// never does) would otherwise stall every return to the foreground, and
// the capture queue with it. An answer still due keeps this alive, after
// the inhibitor too, so the cookie it brings is always let go, and a
// private bus stays open until the desktop has had the last call.
struct Hold : std::enable_shared_from_this<Hold> {
  QDBusConnection bus;
  bool privateBus = false;
  bool wanted = false;  // asked for and not let go since
  bool asking = false;  // an Inhibit is on its way: its answer brings the cookie
  std::optional<uint> cookie;

  Hold(QDBusConnection b, bool isPrivate) : bus(std::move(b)), privateBus(isPrivate) {}
  ~Hold() {
    if (privateBus) QDBusConnection::disconnectFromBus(bus.name());
  }

  QDBusMessage call(const char* method) const {
    return QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath,
                                          kScreenSaverInterface, method);
  }

  // `onAnswer` runs on this thread when the desktop answers `m` (or the
  // bus gives up on it).
  void ask(const QDBusMessage& m, std::function<void(const QDBusPendingCall&)> onAnswer) {
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(m), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [hold = shared_from_this(), onAnswer](QDBusPendingCallWatcher* w) {
                       onAnswer(*w);
                       w->deleteLater();
                     });
  }

  void unInhibit(uint c) {
    QDBusMessage m = call("UnInhibit");
    m << c;
    // Nothing depends on the answer: a desktop that lost the hold is fine.
    ask(m, [](const QDBusPendingCall&) {});
  }

  void answered(const QDBusPendingReply<uint>& reply) {
    asking = false;
    if (reply.isError()) {
      logLine("screen saver: %s", reply.error().message().toUtf8().constData());
      wanted = false;
      return;
    }
    if (wanted)
      cookie = reply.value();
    else
      unInhibit(reply.value());  // let go of before the desktop answered
  }
};

class DBusScreenSaverInhibitor : public ScreenSaverInhibitor {
 public:
  explicit DBusScreenSaverInhibitor(const std::string& busAddress)
      : mHold(std::make_shared<Hold>(
            busAddress.empty()
                ? QDBusConnection::sessionBus()
                : QDBusConnection::connectToBus(QString::fromStdString(busAddress),
                                                "velmora-screen-saver-" +
                                                    QUuid::createUuid().toString()),
            !busAddress.empty())) {}
  ~DBusScreenSaverInhibitor() override { release(); }

  bool inhibit(const std::string& reason) override {
    Hold& h = *mHold;
    if (h.wanted) return true;
    if (h.asking) {
      // Let go of and asked for again before the desktop answered: the
      // answer on its way is the hold.
      h.wanted = true;
      return true;
    }
    if (!h.bus.isConnected()) return false;
    // The bus answers this itself, at once, whatever the desktop does.
    QDBusConnectionInterface* names = h.bus.interface();
    if (!names || !names->isServiceRegistered(kScreenSaverService).value()) {
      logLine("screen saver: %s is not on the session bus", kScreenSaverService);
      return false;
    }
    QDBusMessage m = h.call("Inhibit");
    m << QStringLiteral("Velmora") << QString::fromStdString(reason);
    Hold* hold = &h;  // kept alive by the call itself
    h.ask(m, [hold](const QDBusPendingCall& reply) { hold->answered(reply); });
    h.asking = true;
    h.wanted = true;
    return true;
  }

  void release() override {
    Hold& h = *mHold;
    if (!h.wanted) return;
    h.wanted = false;
    if (h.cookie) h.unInhibit(*h.cookie);
    h.cookie.reset();
  }

  bool inhibited() const override { return mHold->wanted; }

 private:
  std::shared_ptr<Hold> mHold;
};

}  // namespace

std::unique_ptr<ScreenSaverInhibitor> makeDBusScreenSaverInhibitor(const std::string& busAddress) {
  return std::make_unique<DBusScreenSaverInhibitor>(busAddress);
}

}  // namespace platform
