#ifndef VELMORA_PLATFORM_QT_SESSION_BUS_H
#define VELMORA_PLATFORM_QT_SESSION_BUS_H

// The desktop's session bus (D-Bus), shared by the screen-saver hold, the
// desktop notifications, the keyring and the music player.
//
// Qt's connect waits for the bus daemon's answer to its first call (Hello)
// for as long as 25 seconds, and when that call fails Qt drops the
// half-made connection in a way the bus library aborts the process for. A
// bus that takes connections but never answers (a daemon that hangs, a
// stale socket left by a dead session, a program that is no bus) would
// hold whoever asked for that long, and then end the run. So each bus is
// connected once per process, on a thread of its own: first its entries
// are asked, all at once, over sockets of the probe's own, to let this
// user in and answer Hello, within kBusAnswerMs in all; only an entry that
// answered is handed to Qt's connect. Nothing here waits on the main
// thread. A bus given up on is said once in the log, and every user goes
// on without it.

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

class SessionBus : public QObject {
  Q_OBJECT

 public:
  enum class State { Connecting, Connected, GivenUp };
  using Ready = std::function<void(const QDBusConnection& bus)>;

  // The bus at `address` (empty: this user's session bus, as
  // DBUS_SESSION_BUS_ADDRESS or $XDG_RUNTIME_DIR/bus names it). The first
  // use of an address starts its connect. On the main thread, while the
  // application runs; it lasts as long as the application.
  static SessionBus& at(const std::string& address = std::string());

  State state() const { return mState; }
  // Connected only once state() is Connected.
  const QDBusConnection& connection() const { return mBus; }

  // Runs `ready` with the bus once connecting is over: connected, or not
  // (isConnected() false) when it was given up. At once when that is
  // known; otherwise later on the main thread, and not at all when
  // `context` is gone by then.
  void whenReady(QObject* context, Ready ready);

  ~SessionBus() override;

 private:
  explicit SessionBus(const std::string& address);
  // On the main thread: the connection's name, or why there is none.
  void settle(const QString& name, const std::string& trouble);
  // On the main thread, called by the worker once its outcome is in.
  Q_INVOKABLE void settleAsTheWorkerFound();

  State mState = State::Connecting;
  QDBusConnection mBus{QString()};
  std::vector<std::pair<QPointer<QObject>, Ready>> mWaiting;
  // Set when the application ends before the bus answered: the worker
  // stops waiting for it.
  std::atomic<bool> mStop{false};
  // The worker's outcome, handed over under the lock (never inside Qt's
  // queued call, where a race detector cannot see the hand-over).
  std::mutex mOutcomeLock;
  QString mOutcomeName;
  std::string mOutcomeTrouble;
  std::thread mWorker;
};

}  // namespace platform

#endif
