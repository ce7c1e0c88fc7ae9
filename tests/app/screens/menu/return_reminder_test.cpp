// The reminder that brings the driver back: one pending at a time, shown
// when due as a desktop notification whose click brings the window back,
// logged where the desktop has none. The desktop's notification service is
// played by a small service of the test's own on a private session bus.

#include "app/screens/menu/return_reminder.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStandardPaths>
#include <QStringList>
#include <QVariantMap>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <optional>

#include "platform/desktop_notifier.h"
#include "platform/log.h"
#include "tests/app/screens/screen_test_support.h"
#include "tests/platform/qt/test_child.h"

namespace {

const std::string kNavigationText = "Velmora protection is off, click here to reactivate";
const std::string kCallText = "Velmora protection is off, click here to reactivate while you talk";

class Reminder : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setLogSink([this](const std::string& line) { logged.push_back(line); });
  }
  void TearDown() override { platform::setLogSink({}); }
  platform::RecordingDesktopNotifier notifier;
  int broughtBack = 0;
  ReturnReminder reminder{&notifier, [this] { ++broughtBack; }};
  std::vector<std::string> logged;
};

TEST_F(Reminder, OnePendingAtATimeTheNewestReplacingTheOthers) {
  EXPECT_FALSE(reminder.isPending());
  reminder.schedule(ReturnReminder::Occasion::CallPlaced);
  EXPECT_EQ(reminder.pendingDelayMs(), 10000);
  EXPECT_EQ(reminder.pendingText(), kCallText);
  reminder.schedule(ReturnReminder::Occasion::NavigationOpened);
  EXPECT_EQ(reminder.pendingDelayMs(), 5000);
  EXPECT_EQ(reminder.pendingText(), kNavigationText);
  reminder.cancelAll();
  EXPECT_FALSE(reminder.isPending());
  reminder.fire();  // nothing pending: nothing shown
  EXPECT_TRUE(notifier.shown.empty());
}

TEST_F(Reminder, ShownWhenDueAndItsClickBringsTheAppBack) {
  reminder.schedule(20, kCallText);
  ASSERT_TRUE(spinUntil([&] { return !notifier.shown.empty(); }));
  EXPECT_EQ(notifier.shown, std::vector<std::string>{"Velmora: " + kCallText});
  EXPECT_FALSE(reminder.isPending());
  ASSERT_TRUE(notifier.lastClicked);
  notifier.lastClicked();
  EXPECT_EQ(broughtBack, 1);
  // A cancelled reminder never shows: the one scheduled after it, due
  // later, is the next shown.
  reminder.schedule(20, kNavigationText);
  reminder.cancelAll();
  QTimer::singleShot(0, [&] { reminder.schedule(60, kCallText); });
  ASSERT_TRUE(spinUntil([&] { return notifier.shown.size() == 2; }));
  EXPECT_EQ(notifier.shown[1], "Velmora: " + kCallText);
}

TEST_F(Reminder, WithoutANotificationServiceTheTextIsLogged) {
  notifier.available = false;
  reminder.schedule(ReturnReminder::Occasion::NavigationOpened);
  reminder.fire();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find(kNavigationText), std::string::npos);
  ReturnReminder none(nullptr, {});
  none.schedule(ReturnReminder::Occasion::CallPlaced);
  none.fire();
  EXPECT_EQ(logged.size(), 2u);
}

TEST(RaiseWindow, BringsAHiddenWindowBack) {
  QWidget window;
  window.resize(200, 100);
  std::function<void()> bringBack = raiseWindow(&window);
  bringBack();
  EXPECT_TRUE(window.isVisible());
  std::function<void()> gone;
  {
    QWidget shortLived;
    gone = raiseWindow(&shortLived);
  }
  gone();  // the window is gone: nothing happens
}

// ---- over D-Bus

// Runs the current test again in a child process of this program, on a
// private session bus of its own (`privateBus`) or with `env` changed, and
// expects it to pass there.
void runInChild(bool privateBus, const QStringList& env = {}) {
  QStringList wrapper;
  if (privateBus) {
    const QString session = QStandardPaths::findExecutable("dbus-run-session");
    if (session.isEmpty()) {
      if (std::getenv("CI")) FAIL() << "dbus-run-session is missing (scripts/setup installs it)";
      GTEST_SKIP() << "dbus-run-session is not installed";
    }
    wrapper = QStringList{session, "--"};
  }
  runThisTestInChild(env, 180000, wrapper);
}

// The desktop's notification service, as the freedesktop.org text describes
// it: Notify answers a new id, and a click on a notification is the signal
// ActionInvoked with the "default" action.
class FakeNotificationService : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  struct Note {
    QString app, summary, body;
    QStringList actions;
  };

  bool start() {
    mBus = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, "velmora-test-notifications"));
    return mBus->isConnected() &&
           mBus->registerObject("/org/freedesktop/Notifications", this,
                                QDBusConnection::ExportAllSlots) &&
           mBus->registerService("org.freedesktop.Notifications");
  }
  ~FakeNotificationService() override {
    if (mBus) QDBusConnection::disconnectFromBus("velmora-test-notifications");
  }
  void click(uint id) {
    QDBusMessage signal = QDBusMessage::createSignal(
        "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "ActionInvoked");
    signal << id << QString("default");
    mBus->send(signal);
  }

  std::vector<Note> notes;

 public slots:
  uint Notify(const QString& app, uint /*replaces*/, const QString& /*icon*/,
              const QString& summary, const QString& body, const QStringList& actions,
              const QVariantMap& /*hints*/, int /*timeout*/) {
    notes.push_back({app, summary, body, actions});
    return static_cast<uint>(40 + notes.size());
  }
  QStringList GetCapabilities() { return {"actions", "body"}; }

 private:
  std::unique_ptr<QDBusConnection> mBus;
};

TEST(ReminderOnSessionBus, ShownByTheDesktopsServiceAndItsClickBringsTheWindowBack) {
  if (!inTestChild()) return runInChild(true);
  std::vector<std::string> logged;
  platform::setLogSink([&](const std::string& line) { logged.push_back(line); });
  std::unique_ptr<platform::DesktopNotifier> notifier = platform::makeDBusNotifier();

  // The bus is there, the service not yet: the reminder is logged.
  QWidget window;
  window.resize(300, 200);
  int clicks = 0;
  const std::function<void()> raise = raiseWindow(&window);
  ReturnReminder reminder(notifier.get(), [&] {
    ++clicks;
    raise();
  });
  reminder.schedule(ReturnReminder::Occasion::CallPlaced);
  reminder.fire();
  ASSERT_TRUE(spinUntil([&] { return !logged.empty(); }));
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find(kCallText), std::string::npos);

  FakeNotificationService service;
  ASSERT_TRUE(service.start());
  reminder.schedule(20, kNavigationText);
  ASSERT_TRUE(spinUntil([&] { return !service.notes.empty(); }));
  const FakeNotificationService::Note& note = service.notes[0];
  EXPECT_EQ(note.app, "Velmora");
  EXPECT_EQ(note.summary, "Velmora");
  EXPECT_EQ(note.body.toStdString(), kNavigationText);
  EXPECT_TRUE(note.actions.contains("default"));
  EXPECT_EQ(logged.size(), 1u);

  // Ours said to be closed by another than the service that showed it
  // stays open (the bus has passed that on before the clicks below).
  QDBusConnection stranger =
      QDBusConnection::connectToBus(QDBusConnection::SessionBus, "velmora-test-stranger");
  QDBusMessage closed = QDBusMessage::createSignal(
      "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "NotificationClosed");
  closed << 41u << 2u;
  ASSERT_TRUE(stranger.send(closed));
  stranger.interface()->isServiceRegistered("org.freedesktop.Notifications");
  // A click on another app's notification changes nothing; on ours the
  // window comes back (the clicks arrive in order).
  service.click(7);
  service.click(41);
  EXPECT_TRUE(spinUntil([&] { return window.isVisible(); }));
  EXPECT_EQ(clicks, 1);
  QDBusConnection::disconnectFromBus("velmora-test-stranger");
  platform::setLogSink({});
}

TEST(ReminderWithoutSessionBus, IsLoggedAndNothingElseFails) {
  if (!inTestChild())
    return runInChild(false, {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/velmora-bus"});
  std::vector<std::string> logged;
  platform::setLogSink([&](const std::string& line) { logged.push_back(line); });
  std::unique_ptr<platform::DesktopNotifier> notifier = platform::makeDBusNotifier();
  int clicked = 0;
  std::optional<bool> shown;
  notifier->notify("Velmora", kCallText, [&] { ++clicked; }, [&](bool s) { shown = s; });
  ASSERT_TRUE(spinUntil([&] { return shown.has_value(); }));
  EXPECT_FALSE(*shown);
  // The bus that is not there is said once.
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("does not answer on its session bus"), std::string::npos);
  ReturnReminder reminder(notifier.get(), {});
  reminder.schedule(ReturnReminder::Occasion::NavigationOpened);
  reminder.fire();
  ASSERT_TRUE(spinUntil([&] { return logged.size() == 2; }));
  EXPECT_NE(logged[1].find(kNavigationText), std::string::npos);
  EXPECT_EQ(clicked, 0);
  platform::setLogSink({});
}

}  // namespace

#include "return_reminder_test.moc"
