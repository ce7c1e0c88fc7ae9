#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

#include "platform/log.h"
#include "platform/screen_saver.h"

namespace platform {
namespace {

const char* const kScreenSaverService = "org.freedesktop.ScreenSaver";
const char* const kScreenSaverPath = "/org/freedesktop/ScreenSaver";
const char* const kScreenSaverInterface = "org.freedesktop.ScreenSaver";
// A desktop that does not answer within this time has no screen saver to
// hold off, as far as the driving screen is concerned.
constexpr int kScreenSaverTimeoutMs = 1000;

class DBusScreenSaverInhibitor : public ScreenSaverInhibitor {
 public:
  ~DBusScreenSaverInhibitor() override { release(); }

  bool inhibit(const std::string& reason) override {
    if (mHeld) return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kScreenSaverInterface, "Inhibit");
    call << QStringLiteral("Velmora") << QString::fromStdString(reason);
    const QDBusMessage reply = bus.call(call, QDBus::Block, kScreenSaverTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
      logLine("screen saver: %s", reply.errorMessage().toUtf8().constData());
      return false;
    }
    mCookie = reply.arguments().first().toUInt();
    mHeld = true;
    return true;
  }

  void release() override {
    if (!mHeld) return;
    mHeld = false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kScreenSaverInterface, "UnInhibit");
    call << mCookie;
    // Nobody waits for the answer: a desktop that lost the hold is fine.
    bus.send(call);
  }

  bool inhibited() const override { return mHeld; }

 private:
  bool mHeld = false;
  uint mCookie = 0;
};

}  // namespace

std::unique_ptr<ScreenSaverInhibitor> makeDBusScreenSaverInhibitor() {
  return std::make_unique<DBusScreenSaverInhibitor>();
}

}  // namespace platform
