#ifndef VELMORA_TESTS_APP_SCREENS_COMPANION_TEST_SUPPORT_H
#define VELMORA_TESTS_APP_SCREENS_COMPANION_TEST_SUPPORT_H

// What the tests of the companion screens share: a documents folder and a
// settings store of their own, an application delegate with recording
// services, sound players that remember what they played, the driving
// screen underneath on an animation clock the test moves, and pictures
// kept in the build folder for a person to look at.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../../platform/temp_folder.h"
#include "platform/ui/alert_view.h"
#include "app/screens/app_delegate.h"
#include "app/screens/companion_services.h"
#include "app/screens/menu/eula_view_controller.h"
#include "app/driving/main_view_controller.h"
#include "app/screens/menu/return_reminder.h"
#include "app/screens/menu/test_view_controller.h"
#include "app/telemetry/statistics.h"
#include "tests/platform/ui/manual_animation_clock.h"
#include "platform/desktop_notifier.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/orientation_source.h"
#include "platform/settings_store.h"
#include "platform/sound_player.h"
#include "screen_test_support.h"

// Every sound a screen's players played, in order, and the players' loads.
struct SoundLog {
  std::vector<std::string> played;
  std::vector<std::string> loaded;
  int unloads = 0;
};

class LoggingSoundPlayer : public platform::SoundPlayer {
 public:
  explicit LoggingSoundPlayer(SoundLog& log) : mLog(log) {}
  float mVolume = 1.0f;
  bool load(const std::string& name) override {
    mLog.loaded.push_back(name);
    mNames.push_back(name);
    return true;
  }
  void setVolume(float v) override { mVolume = v; }
  float volume() const override { return mVolume; }
  bool play(const std::string& name) override {
    if (std::find(mNames.begin(), mNames.end(), name) == mNames.end()) return false;
    mLog.played.push_back(name);
    return true;
  }
  void unload(const std::string& name) override {
    mNames.erase(std::remove(mNames.begin(), mNames.end(), name), mNames.end());
  }
  void unloadAll() override {
    mNames.clear();
    ++mLog.unloads;
  }

 private:
  SoundLog& mLog;
  std::vector<std::string> mNames;
};

class CompanionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    platform::setDocumentsFolder(dir.path());
    platform::setLogSink([this](const std::string& line) { logged.push_back(line); });

    AppServices s;
    auto opener = std::make_unique<platform::RecordingUrlOpener>();
    urls = opener.get();
    s.urlOpener = std::move(opener);
    auto social = std::make_unique<platform::RecordingSocialLogin>();
    login = social.get();
    s.socialLogin = std::move(social);
    app = recordingAppDelegate(events, std::move(s));
    auto store = std::make_unique<platform::RecordingStorefront>();
    shop = store.get();
    app->shop = std::move(store);

    reminder = std::make_unique<ReturnReminder>(&notifier, [this] { ++broughtBack; });

    services.app = app.get();
    services.defaults = &defaults;
    services.makeSounds = [this] { return std::make_unique<LoggingSoundPlayer>(sounds); };
    services.orientation = &orientation;
    services.reminder = reminder.get();
  }

  void TearDown() override {
    driving.reset();
    platform::setDebugLogging(false);
    platform::setLogSink({});
    platform::setDocumentsFolder("");
    Statistics::DumpInstance();
  }

  // The driving screen underneath, shown; with `agreed`, the user agreement
  // given before it loads.
  MainViewController& drivingScreen(const VirtualScreen& vs = VirtualScreen::tall(),
                                    bool agreed = true) {
    if (!driving) {
      if (agreed && !platform::fileExists(dir.file("datafile.dat")))
        dir.writeText("datafile.dat", "Agreed");
      DrivingServices s;
      s.machineModel = "x86_64";
      s.defaults = &defaults;
      s.app = app.get();
      s.companions = services;
      driving = std::make_unique<MainViewController>(std::move(s), vs);
      driving->loadViewIfNeeded();
      driving->show();
      app->window = driving.get();
    }
    return *driving;
  }

  // Taps the driving screen's menu button and lets the menu come in.
  TestViewController* openMenu() {
    QWidget* button = drivingScreen().widgetNamed("menuButton");
    EXPECT_NE(button, nullptr);
    if (!button) return nullptr;
    tapThroughWindow(driving.get(), button);
    settle();
    return drivingMenu();
  }
  // The launch menu the driving screen keeps (null before its first opening).
  TestViewController* drivingMenu() const {
    return driving ? qobject_cast<TestViewController*>(
                         driving->transparentModalViewController.data())
                   : nullptr;
  }
  // The driving screen's close callbacks of the menu ("menu") and of the
  // alerts dialog it opened itself ("alerts"), in the order they ran.
  std::vector<std::string> menuAndAlertsCloses() const {
    std::vector<std::string> out;
    if (!driving) return out;
    for (const std::string& c : driving->calls()) {
      if (c == "testViewControllerCloseButton") out.push_back("menu");
      if (c == "alertsDialogViewController") out.push_back("alerts");
    }
    return out;
  }

  // Runs the event loop, moves the animation clock on, runs it again.
  void step(int ms) {
    QCoreApplication::processEvents();
    clock.advance(ms);
    QCoreApplication::processEvents();
  }
  // Long enough for every presentation and dismissal to end, and for
  // controllers dropped on the way to be deleted.
  void settle() {
    for (int i = 0; i < 4; ++i) step(700);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Taps the named button of `screen` through the window.
  void tap(QWidget* screen, const char* name) {
    auto* b = screen->findChild<QAbstractButton*>(name, Qt::FindDirectChildrenOnly);
    ASSERT_NE(b, nullptr) << name;
    ASSERT_TRUE(b->isVisibleTo(screen->window())) << name;
    tapThroughWindow(screen->window(), b);
  }

  int eventCount(const std::string& action) const {
    return static_cast<int>(
        std::count_if(events->calls.begin(), events->calls.end(),
                      [&](const std::string& c) { return c.find(action) != std::string::npos; }));
  }
  // Log lines about layouts that could not be read or wired.
  std::vector<std::string> layoutProblems() const {
    std::vector<std::string> out;
    for (const std::string& l : logged)
      if (l.rfind("layout ", 0) == 0) out.push_back(l);
    return out;
  }
  // The one screen of type T shown now (null when none is).
  template <class T>
  T* shown() const {
    if (!driving) return nullptr;
    for (T* s : driving->findChildren<T*>())
      if (s->isVisibleTo(driving.get())) return s;
    return nullptr;
  }
  AlertView* alert() const { return driving ? driving->findChild<AlertView*>() : nullptr; }
  // The alert on screen says `title` and `message`; its button takes it
  // away, as a finger would.
  void expectAlertAndCloseIt(const std::string& title, const std::string& message) {
    AlertView* said = alert();
    ASSERT_NE(said, nullptr);
    EXPECT_TRUE(said->isVisible());
    EXPECT_EQ(said->title().toStdString(), title);
    EXPECT_EQ(said->message().toStdString(), message);
    tapThroughWindow(driving.get(), said->button());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(alert(), nullptr);
  }

  // Keeps a picture of the driving screen with what lies over it (or of
  // `screen`). Qt
  // complains when it cannot paint a view (an opacity effect inside another
  // leaves everything in it unpainted): that fails the test.
  void keepPicture(const std::string& name, QWidget* screen = nullptr) {
    const std::string folder = std::string(VELMORA_BINARY_DIR) + "/screens";
    ASSERT_TRUE(platform::makeFolders(folder));
    static std::vector<std::string>* painterWarnings = nullptr;
    std::vector<std::string> warnings;
    painterWarnings = &warnings;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
          if (m.startsWith("QPainter") || m.startsWith("QWidgetEffectSource"))
            painterWarnings->push_back(m.toStdString());
        });
    const QPixmap picture = screen ? screen->grab() : drivingScreen().grab();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.empty()) << name << ": " << warnings.front();
    EXPECT_TRUE(picture.save(QString::fromStdString(folder + "/" + name + ".png")));
  }

  TempFolder dir;
  platform::SettingsStore defaults{dir.file("settings.plist")};
  std::vector<std::string> logged;
  ManualAnimationClock clock;
  std::unique_ptr<AppDelegate> app;
  platform::RecordingAnalytics* events = nullptr;
  platform::RecordingUrlOpener* urls = nullptr;
  platform::RecordingSocialLogin* login = nullptr;
  platform::RecordingStorefront* shop = nullptr;
  platform::RecordingDesktopNotifier notifier;
  platform::ScriptedOrientationSource orientation;
  std::unique_ptr<ReturnReminder> reminder;
  int broughtBack = 0;
  SoundLog sounds;
  CompanionServices services;
  std::unique_ptr<MainViewController> driving;
};

#endif
