#ifndef VELMORA_TESTS_PLATFORM_QT_PRIVATE_SESSION_BUS_H
#define VELMORA_TESTS_PLATFORM_QT_PRIVATE_SESSION_BUS_H

// A D-Bus session bus for one test: started by dbus-run-session, gone when
// this goes (or when the test process dies, which closes the helper's
// input).

#include <QProcess>
#include <QString>

class PrivateSessionBus {
 public:
  PrivateSessionBus() {
    // The helper prints the bus's address and then waits on its input: when
    // that closes, it ends, and dbus-run-session takes the bus down with it.
    mProcess.start("dbus-run-session",
                   {"--", "sh", "-c", "echo \"$DBUS_SESSION_BUS_ADDRESS\"; exec cat"});
    if (!mProcess.waitForStarted(5000)) return;
    for (int i = 0; i < 100 && !mProcess.canReadLine(); ++i) mProcess.waitForReadyRead(100);
    mAddress = QString::fromUtf8(mProcess.readLine()).trimmed();
  }
  ~PrivateSessionBus() {
    if (mProcess.state() == QProcess::NotRunning) return;
    mProcess.closeWriteChannel();
    if (!mProcess.waitForFinished(5000)) {
      mProcess.kill();
      mProcess.waitForFinished(2000);
    }
  }
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  // Empty when dbus-run-session could not start a bus.
  const QString& address() const { return mAddress; }

 private:
  QProcess mProcess;
  QString mAddress;
};

#endif
