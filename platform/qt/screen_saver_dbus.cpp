#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/log.h"
#include "platform/qt/session_bus.h"
#include "platform/screen_saver.h"

namespace platform {
namespace {

const char* const kScreenSaverService = "org.freedesktop.ScreenSaver";
const char* const kScreenSaverPath = "/org/freedesktop/ScreenSaver";
const char* const kScreenSaverInterface = "org.freedesktop.ScreenSaver";

// The hold as the desktop knows it. The screen saver's calls never wait on
// the main thread: a desktop that owns the name but is slow to answer (or
// never does) would otherwise stall every return to the foreground, and
// the capture queue with it. The first hold waits for the session bus
// (connected off the main thread); a bus given up on holds nothing, and the
// bus says so itself. An answer still due keeps this alive, after the
// inhibitor too, so the cookie it brings is always let go.
struct Hold : std::enable_shared_from_this<Hold> {
  explicit Hold(std::string busAddress) : address(std::move(busAddress)) {}

  // Connected on the first hold.
  SessionBus& bus() const { return SessionBus::at(address); }

  std::string address;
  bool wanted = false;  // asked for and not let go since
  // An Inhibit is on its way, or waits for the bus: its answer brings the
  // cookie.
  bool asking = false;
  std::optional<uint> cookie;

  static QDBusMessage call(const char* method) {
    return QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath,
                                          kScreenSaverInterface, method);
  }

  // `onAnswer` runs on this thread when the desktop answers `m` (or the
  // bus gives up on it).
  void ask(const QDBusMessage& m, std::function<void(const QDBusPendingCall&)> onAnswer) {
    auto* watcher = new QDBusPendingCallWatcher(bus().connection().asyncCall(m),
                                                QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [hold = shared_from_this(), onAnswer](QDBusPendingCallWatcher* w) {
                       onAnswer(*w);
                       w->deleteLater();
                     });
  }

  void inhibit(const std::string& reason) {
    asking = true;
    wanted = true;
    bus().whenReady(QCoreApplication::instance(),
                  [hold = shared_from_this(), reason](const QDBusConnection& b) {
                    // No bus, or let go of before it was there: nothing
                    // is asked.
                    if (!b.isConnected() || !hold->wanted) {
                      hold->asking = false;
                      hold->wanted = false;
                      return;
                    }
                    QDBusMessage m = call("Inhibit");
                    m << QStringLiteral("Velmora") << QString::fromStdString(reason);
                    Hold* h = hold.get();  // kept alive by the call itself
                    h->ask(m, [h](const QDBusPendingCall& reply) { h->answered(reply); });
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
      if (reply.error().type() == QDBusError::ServiceUnknown)
        logLine("screen saver: %s is not on the session bus", kScreenSaverService);
      else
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
      : mHold(std::make_shared<Hold>(busAddress)) {}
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
    if (h.bus().state() == SessionBus::State::GivenUp) return false;
    // Whether the desktop offers the hold at all is its answer's to say: a
    // name missing from the bus is an error reply, at once.
    h.inhibit(reason);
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
