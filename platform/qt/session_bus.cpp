/*
 * Keeps one SessionBus per address and connects each off the main thread, so no caller waits for a
 * slow or silent bus. The constructor starts a worker that probes the address and opens a Qt
 * connection under a fresh name. The worker hands its outcome over under a mutex and queues
 * settleAsTheWorkerFound back onto the object's thread. settle then fixes the state at Connected
 * or GivenUp and runs every callback that whenReady queued in the meantime. After that, whenReady
 * answers at once.
 */
#include "platform/qt/session_bus.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QUuid>
#include <map>

#include "platform/log.h"
#include "platform/qt/session_bus_probe.h"

namespace platform {
namespace {

// The QPointer empties when its bus is deleted, and at() then makes a new one for that address.
std::map<std::string, QPointer<SessionBus>>& buses() {
  static std::map<std::string, QPointer<SessionBus>> all;
  return all;
}

}  // namespace

SessionBus& SessionBus::at(const std::string& address) {
  QPointer<SessionBus>& bus = buses()[address];
  if (!bus) bus = new SessionBus(address);
  return *bus;
}

SessionBus::SessionBus(const std::string& asked) : QObject(QCoreApplication::instance()) {
  // An empty address means the environment's session bus.
  const std::string address = asked.empty() ? sessionBusAddress() : asked;
  if (address.empty()) {
    settle(QString(), "none named: DBUS_SESSION_BUS_ADDRESS is not set");
    return;
  }
  mWorker = std::thread([this, address] {
    BusProbe found = probeBus(address, mStop);
    std::string trouble = found.trouble;
    QString name;
    if (found.outcome != BusProbe::Outcome::Silent && !mStop) {
      // The bus answered Hello (or only its library can reach it): Qt's
      // own connect now takes as long as a call.
      name = "velmora-bus-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
      QDBusConnection bus =
          QDBusConnection::connectToBus(QString::fromStdString(found.handTo), name);
      if (!bus.isConnected()) {
        trouble += (trouble.empty() ? "" : "; ") + found.handTo + ": " +
                   bus.lastError().message().toStdString();
        // A failed connection stays registered under its name until it is disconnected.
        QDBusConnection::disconnectFromBus(name);
        name.clear();
      }
    }
    {
      std::lock_guard<std::mutex> lock(mOutcomeLock);
      mOutcomeName = name;
      mOutcomeTrouble = trouble;
    }
    // Queued, so settle and the waiting callbacks run on the object's thread, not the worker's.
    QMetaObject::invokeMethod(this, "settleAsTheWorkerFound", Qt::QueuedConnection);
  });
}

void SessionBus::settleAsTheWorkerFound() {
  QString name;
  std::string trouble;
  {
    std::lock_guard<std::mutex> lock(mOutcomeLock);
    name = mOutcomeName;
    trouble = mOutcomeTrouble;
  }
  settle(name, trouble);
}

SessionBus::~SessionBus() {
  mStop = true;
  if (mWorker.joinable()) mWorker.join();
}

void SessionBus::settle(const QString& name, const std::string& trouble) {
  if (name.isEmpty()) {
    mState = State::GivenUp;
    logLine("The desktop does not answer on its session bus (%s): going on without it "
            "(no screen-saver hold, desktop notifications, keyring or music player)",
            trouble.c_str());
  } else {
    mBus = QDBusConnection(name);
    mState = State::Connected;
  }
  // The list is emptied before the loop, so a callback that calls whenReady runs at once instead
  // of joining the list being walked. Callbacks whose context is gone are skipped.
  for (auto& [context, ready] : std::exchange(mWaiting, {}))
    if (context) ready(mBus);
}

void SessionBus::whenReady(QObject* context, Ready ready) {
  if (mState != State::Connecting) return ready(mBus);
  mWaiting.emplace_back(context, std::move(ready));
}

}  // namespace platform
