// The screen saver hold over D-Bus, against a desktop service on a private
// session bus that keeps its name but answers only when the test lets it:
// the calls never wait for it, and the cookie of a late answer is let go.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusPendingCallWatcher>
#include <QMutex>
#include <QSemaphore>
#include <QStringList>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/screen_saver.h"
#include "tests/platform/qt/private_session_bus.h"
#include "tests/platform/qt/spin_until.h"

namespace {

// The desktop's service, on a thread of its own as it runs in a process of
// its own. Its cookies count up from 7.
class ScreenSaverService : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

 public:
  explicit ScreenSaverService(QString address) : mAddress(std::move(address)) {}

  QStringList calls() const {
    QMutexLocker l(&mLock);
    return mCalls;
  }
  bool refuse = false;  // set before the service starts

 public slots:
  void start() {
    mBus = QDBusConnection::connectToBus(mAddress,
                                         "velmora-test-screen-saver-" + QUuid::createUuid().toString());
    registered = mBus.registerObject("/org/freedesktop/ScreenSaver", this,
                                     QDBusConnection::ExportAllSlots) &&
                 mBus.registerService("org.freedesktop.ScreenSaver");
  }
  void stop() { QDBusConnection::disconnectFromBus(mBus.name()); }

  uint Inhibit(const QString& app, const QString& reason) {
    note("Inhibit " + app + ": " + reason);
    if (refuse) sendErrorReply(QDBusError::AccessDenied, "not now");
    return mNextCookie++;
  }
  void UnInhibit(uint cookie) { note(QString("UnInhibit %1").arg(cookie)); }

 public:
  bool registered = false;

 private:
  void note(const QString& call) {
    QMutexLocker l(&mLock);
    mCalls << call;
  }

  QString mAddress;
  QDBusConnection mBus{QString()};
  mutable QMutex mLock;
  QStringList mCalls;
  uint mNextCookie = 7;
};

// Runs the service and holds its thread: it keeps its name on the bus but
// answers nothing until answer(); what is sent meanwhile waits in its queue.
class HungDesktop {
 public:
  HungDesktop(const QString& address, bool refuse) : mService(new ScreenSaverService(address)) {
    mService->refuse = refuse;
    mService->moveToThread(&mThread);
    QObject::connect(&mThread, &QThread::finished, mService, &QObject::deleteLater);
    mThread.start();
    QMetaObject::invokeMethod(mService, "start", Qt::BlockingQueuedConnection);
    QSemaphore entered;
    QMetaObject::invokeMethod(
        mService,
        [this, &entered] {
          entered.release();
          mHeld.acquire();
        },
        Qt::QueuedConnection);
    entered.acquire();
  }
  ~HungDesktop() {
    answer();
    QMetaObject::invokeMethod(mService, "stop", Qt::BlockingQueuedConnection);
    mThread.quit();
    mThread.wait();
  }
  bool registered() const { return mService->registered; }
  QStringList calls() const { return mService->calls(); }
  void answer() {
    if (mAnswering) return;
    mAnswering = true;
    mHeld.release();
  }

 private:
  QThread mThread;
  QSemaphore mHeld;
  bool mAnswering = false;
  ScreenSaverService* mService;
};

// No answer of the desktop is still due to the inhibitor.
bool noAnswerDue() {
  return QCoreApplication::instance()->findChildren<QDBusPendingCallWatcher*>().isEmpty();
}

enum class Step { Inhibit, Release, Answer, Destroy };

struct HoldCase {
  const char* name;
  bool refuse;
  std::vector<Step> steps;
  QStringList calls;  // what the desktop was asked, in order
  bool heldAtEnd;
};

const QString kInhibit = "Inhibit Velmora: driving screen";

const HoldCase kHoldCases[] = {
    {"asked-twice-is-one-hold", false,
     {Step::Inhibit, Step::Inhibit, Step::Answer, Step::Release},
     {kInhibit, "UnInhibit 7"}, false},
    {"let-go-before-the-answer", false,
     {Step::Inhibit, Step::Release, Step::Answer},
     {kInhibit, "UnInhibit 7"}, false},
    {"asked-again-before-the-answer", false,
     {Step::Inhibit, Step::Release, Step::Inhibit, Step::Answer, Step::Release},
     {kInhibit, "UnInhibit 7"}, false},
    {"gone-before-the-answer", false,
     {Step::Inhibit, Step::Destroy, Step::Answer},
     {kInhibit, "UnInhibit 7"}, false},
    {"held-until-let-go", false,
     {Step::Inhibit, Step::Answer},
     {kInhibit}, true},
    {"refused", true,
     {Step::Inhibit, Step::Answer},
     {kInhibit}, false},
};

TEST(ScreenSaverOnSessionBus, CallsNeverWaitForTheDesktopAndEveryCookieIsLetGo) {
  PrivateSessionBus bus;
  ASSERT_FALSE(bus.address().isEmpty()) << "dbus-run-session (package dbus) started no bus";
  std::vector<std::string> logged;
  platform::setLogSink([&](const std::string& line) { logged.push_back(line); });

  for (const HoldCase& c : kHoldCases) {
    SCOPED_TRACE(c.name);
    logged.clear();
    HungDesktop desktop(bus.address(), c.refuse);
    ASSERT_TRUE(desktop.registered());
    std::unique_ptr<platform::ScreenSaverInhibitor> saver =
        platform::makeDBusScreenSaverInhibitor(bus.address().toStdString());
    bool firstAsk = true;
    for (Step step : c.steps) {
      switch (step) {
        case Step::Inhibit: {
          // The main thread goes on while the desktop says nothing: the
          // call is back, and a timer set before it fires, before any
          // answer.
          auto ticked = std::make_shared<bool>(false);
          if (firstAsk) QTimer::singleShot(0, [ticked] { *ticked = true; });
          EXPECT_TRUE(saver->inhibit("driving screen"));
          EXPECT_TRUE(saver->inhibited());
          if (firstAsk) {
            EXPECT_TRUE(spinUntil([&] { return *ticked; }));
            EXPECT_TRUE(desktop.calls().isEmpty());
          }
          firstAsk = false;
          break;
        }
        case Step::Release:
          saver->release();
          EXPECT_FALSE(saver->inhibited());
          break;
        case Step::Answer:
          desktop.answer();
          EXPECT_TRUE(spinUntil([&] { return !desktop.calls().isEmpty() && noAnswerDue(); }));
          break;
        case Step::Destroy:
          saver.reset();
          break;
      }
    }
    EXPECT_TRUE(spinUntil([&] { return desktop.calls().size() >= c.calls.size(); }));
    EXPECT_EQ(desktop.calls().join("; ").toStdString(), c.calls.join("; ").toStdString());
    if (saver) {
      EXPECT_EQ(saver->inhibited(), c.heldAtEnd);
    }
    EXPECT_EQ(logged.size(), c.refuse ? 1u : 0u);
  }
  platform::setLogSink({});
}

TEST(ScreenSaverOnSessionBus, WithoutTheServiceNothingIsHeldAndThatIsLogged) {
  PrivateSessionBus bus;
  ASSERT_FALSE(bus.address().isEmpty()) << "dbus-run-session (package dbus) started no bus";
  std::vector<std::string> logged;
  platform::setLogSink([&](const std::string& line) { logged.push_back(line); });
  std::unique_ptr<platform::ScreenSaverInhibitor> saver =
      platform::makeDBusScreenSaverInhibitor(bus.address().toStdString());
  // Asked without waiting: the bus's answer that nobody has the name ends it.
  EXPECT_TRUE(saver->inhibit("driving screen"));
  EXPECT_TRUE(spinUntil([&] { return !saver->inhibited(); }));
  EXPECT_TRUE(spinUntil(noAnswerDue));
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0], "screen saver: org.freedesktop.ScreenSaver is not on the session bus");
  platform::setLogSink({});
}

}  // namespace

#include "screen_saver_dbus_test.moc"
