// Start-up: the application delegate's launch and the driving screen's
// set-up in its fixed order.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QTest>

#include <cmath>
#include <string>
#include <vector>

#include "tests/platform/temp_folder.h"
#include "app/screens/app_delegate.h"
#include "app/driving/main_view_controller.h"
#include "app/telemetry/statistics.h"
#include "platform/accelerometer_source.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/screen_saver.h"
#include "platform/settings_store.h"
#include "platform/ui/overlay_images.h"
#include "platform/ui/screen_controller.h"
#include "platform/ui/shadow_label.h"
#include "platform/sound_player.h"
#include "tests/app/screens/screen_test_support.h"

namespace {

class StartUp : public ::testing::Test {
 protected:
  void SetUp() override {
    startFromAFreshProcess();
    ASSERT_FALSE(dir.path().empty());
    platform::setDocumentsFolder(dir.path());
    platform::setLogSink([this](const std::string& line) { logged.push_back(line); });
  }
  void TearDown() override {
    platform::setDebugLogging(false);
    platform::setLogSink({});
    platform::setDocumentsFolder("");
    Statistics::DumpInstance();
  }
  void agree() { dir.writeText("datafile.dat", "Agreed"); }

  DrivingServices services(std::function<std::unique_ptr<velmora::CaptureSource>()> camera = {}) {
    DrivingServices s;
    s.defaults = &defaults;
    s.machineModel = "x86_64";
    s.pacedCapture = false;
    s.screenSaver = &screenSaver;
    if (camera)
      s.openCamera = [camera](std::string&) { return camera(); };
    return s;
  }

  TempFolder dir;
  platform::SettingsStore defaults{dir.file("settings.plist")};
  std::vector<std::string> logged;
  platform::RecordingScreenSaverInhibitor screenSaver;
};

// The services the set-up starts, each looking at the screen the moment it
// is called: with the markers the screen's own calls leave, these are the
// moments at which the test reads what the set-up has done so far.
struct SetUpWatch {
  std::function<void()> look;
};
class WatchedLocation : public platform::ScriptedLocationSource {
 public:
  explicit WatchedLocation(SetUpWatch& w) : mWatch(w) {}
  void startUpdates() override {
    mWatch.look();
    platform::ScriptedLocationSource::startUpdates();
  }
 private:
  SetUpWatch& mWatch;
};
class WatchedAccelerometer : public platform::ScriptedAccelerometerSource {
 public:
  explicit WatchedAccelerometer(SetUpWatch& w) : mWatch(w) {}
  void startUpdates(double interval) override {
    mWatch.look();
    platform::ScriptedAccelerometerSource::startUpdates(interval);
  }
 private:
  SetUpWatch& mWatch;
};
class WatchedScreenSaver : public platform::RecordingScreenSaverInhibitor {
 public:
  explicit WatchedScreenSaver(SetUpWatch& w) : mWatch(w) {}
  bool inhibit(const std::string& reason) override {
    mWatch.look();
    return platform::RecordingScreenSaverInhibitor::inhibit(reason);
  }
 private:
  SetUpWatch& mWatch;
};
class WatchedSounds : public platform::RecordingSoundPlayer {
 public:
  explicit WatchedSounds(SetUpWatch& w) : mWatch(w) {}
  bool load(const std::string& name) override {
    mWatch.look();
    return platform::RecordingSoundPlayer::load(name);
  }
 private:
  SetUpWatch& mWatch;
};

// The driving screen set up with every service watched, and what each
// set-up step leaves behind, in the order the steps must run: the frame
// record, the windows and the settings exist before the camera starts, and
// the screen runs, follows the device and has its drive record only after
// the user agreement was looked at.
class SetUpSteps : public StartUp {
 protected:
  struct Step {
    const char* name;
    std::function<bool()> done;
  };

  void SetUp() override {
    StartUp::SetUp();
    // A value no set-up step would leave, so deriving the settings shows.
    defaults.setString("NavigationSoftware", "nosuch");  // derived back to "maps"
    app.bFromMenuButton = app.bFromEula = app.bDontShowOrientationAlert = true;
  }

  DrivingServices watchedServices() {
    DrivingServices s = services();
    s.app = &app;
    s.screenSaver = &saver;
    s.location = &location;
    s.accelerometer = &accelerometer;
    s.appState = &appState;
    s.orientation = &orientation;
    s.sounds = &sounds;
    s.localeName = "de_DE";
    s.openCamera = [this](std::string&) -> std::unique_ptr<velmora::CaptureSource> {
      watch.look();
      cameraOpened = true;
      return std::make_unique<ManualSource>(true);
    };
    return s;
  }

  std::vector<Step> steps(MainViewController& screen) {
    return {
        {"app delegate's flags cleared",
         [&] { return !app.bFromMenuButton && !app.bFromEula && !app.bDontShowOrientationAlert; }},
        {"clock and battery timer ticking every 0.125 s",
         [&] { return screen.gyroTimer && screen.gyroTimer->isActive() &&
                      screen.gyroTimer->interval() == 125; }},
        {"screen saver held off", [&] { return saver.held; }},
        {"frame record made", [&] { return screen.vlmImage != nullptr; }},
        {"lane state reset", [&] { return screen.lastTop == -1 && screen.lastCroppedLeftX == -1; }},
        {"application state followed", [&] { return appState.observerCount() == 1; }},
        {"timers stamped", [&] { return screen.gWeatherTime.seconds != 0; }},
        {"settings view hidden", [&] { return screen.widgetNamed("settingsView") != nullptr; }},
        // Reading stores each text key's index; deriving stores each text
        // key back from its index.
        {"settings read", [&] {
           return defaults.stringForKey("NavigationSoftwareG") == "0" &&
                  defaults.stringForKey("BubbleG") == "0";
         }},
        {"settings derived", [&] {
           return defaults.stringForKey("NavigationSoftware") == "maps" &&
                  defaults.stringForKey("Bubble") == "Headway";
         }},
        {"accelerometer started", [&] { return accelerometer.started; }},
        {"location updates started", [&] { return location.started; }},
        {"bubble state reset", [&] { return screen.lastTimeGap == -1.0f; }},
        {"sounds loaded", [&] { return std::count(sounds.loaded.begin(), sounds.loaded.end(), "recordEnd") == 1; }},
        {"images prepared", [&] { return !screen.laneDepartureRightImage.isNull(); }},
        {"camera opened", [&] { return cameraOpened; }},
        {"running", [&] { return screen.bRun && screen.bOrientationOK; }},
        {"device orientation followed", [&] { return orientation.listenerCount() == 1; }},
        {"drive record made", [&] { return Statistics::GetInstance() != nullptr; }},
    };
  }

  // Sets `screen` up, looking at every marker and service call; each look
  // must find a leading run of `order` done and none after it. Returns how
  // many steps each look found done.
  std::vector<size_t> setUpWatched(MainViewController& screen, const std::vector<Step>& order) {
    std::vector<size_t> looks;
    watch.look = [&] {
      size_t done = 0;
      while (done < order.size() && order[done].done()) ++done;
      for (size_t i = done + 1; i < order.size(); ++i)
        EXPECT_FALSE(order[i].done()) << order[i].name << " before " << order[done].name;
      looks.push_back(done);
    };
    screen.onCall = [&](const std::string&) { watch.look(); };
    // What only the set-up's own resets clear.
    screen.lastTop = screen.lastCroppedLeftX = 7;
    screen.lastTimeGap = 9.0f;
    screen.loadViewIfNeeded();
    watch.look();
    screen.onCall = nullptr;
    watch.look = [] {};
    return looks;
  }

  AppDelegate app{AppServices(), ServiceKeys()};
  SetUpWatch watch;
  WatchedScreenSaver saver{watch};
  WatchedLocation location{watch};
  WatchedAccelerometer accelerometer{watch};
  WatchedSounds sounds{watch};
  platform::ScriptedApplicationState appState;
  platform::ScriptedOrientationSource orientation;
  bool cameraOpened = false;
};

TEST_F(SetUpSteps, AgreedUserSetsUpStepByStepInTheFixedOrder) {
  agree();
  MainViewController screen(watchedServices());
  const std::vector<Step> order = steps(screen);
  const std::vector<size_t> looks = setUpWatched(screen, order);
  // Everything done at the end; from the settings on, a look falls between
  // each step and the next, so each one was seen done without the next.
  ASSERT_FALSE(looks.empty());
  EXPECT_EQ(looks.back(), order.size());
  const auto settingsRead = std::find_if(order.begin(), order.end(), [](const Step& s) {
    return std::string(s.name) == "settings read";
  });
  for (auto step = settingsRead; step != order.end(); ++step) {
    const size_t doneUpTo = static_cast<size_t>(step - order.begin()) + 1;
    EXPECT_NE(std::find(looks.begin(), looks.end(), doneUpTo), looks.end())
        << "never seen done alone: " << step->name;
  }
  EXPECT_TRUE(screen.bGesturesEnabled);
  EXPECT_EQ(std::count(screen.calls().begin(), screen.calls().end(), "showIntroduction"), 0);
  EXPECT_EQ(screen.eulaScreen, nullptr);
  EXPECT_EQ(saver.lastReason, "driving screen");
}

TEST_F(SetUpSteps, FirstRunShowsTheIntroductionAndReadsTheDefaultsItWrote) {
  MainViewController screen(watchedServices());
  std::vector<Step> order = steps(screen);
  // Between the camera and the run: the locale's defaults, the agreement
  // dialog, and the settings read again (so the screen runs with the
  // defaults' medium sensitivity, not with what it read first).
  const auto at = std::find_if(order.begin(), order.end(),
                               [](const Step& s) { return std::string(s.name) == "running"; });
  order.insert(at, {{"first-run defaults written",
                     [&] { return defaults.stringForKey("SpeedAlertValue") == "110"; }},
                    {"agreement shown",
                     [&] { return screen.eulaScreen && !screen.bGesturesEnabled; }},
                    {"defaults read",
                     [&] { return screen.tempratureUnits == "C" && screen.speedUnits == "KmH" &&
                                  screen.yellowAlertThreshold == 3.0f; }}});
  const std::vector<size_t> looks = setUpWatched(screen, order);
  ASSERT_FALSE(looks.empty());
  EXPECT_EQ(looks.back(), order.size());
  EXPECT_FALSE(screen.bGesturesEnabled);
  EXPECT_FALSE(app.bFromMenuButton);
  EXPECT_FALSE(app.bFromEula);
  EXPECT_FALSE(app.bDontShowOrientationAlert);
  ASSERT_TRUE(screen.eulaScreen);
  EXPECT_EQ(screen.eulaScreen->metaObject()->className(), std::string("EulaViewController"));
}

TEST_F(StartUp, TheOverlaysLabelsShadowsFontsAndDebugLabel) {
  agree();
  MainViewController screen(services());
  screen.loadViewIfNeeded();
  const struct {
    const char* label;
    QColor colour;
    QPointF offset;
  } cases[] = {
      {"speedOverlayLabel", QColor(0, 0, 0, 255), QPointF(0, -1.5)},
      {"speedUnitsLabel", QColor(0, 0, 0, 255), QPointF(0, -1.5)},
      {"weatherOverlayLabel", QColor(0, 0, 0, 255), QPointF(0, -1.5)},
      {"weatherUnitsLabel", QColor(0, 0, 0, 255), QPointF(0, -1.5)},
      {"clockOverlayLabel", QColor(255, 255, 255, 255), QPointF(0, 1)},
      {"batteryOverlayLabel", QColor(255, 255, 255, 255), QPointF(0, 1)},
      {"distanceLabel", QColor(0, 0, 0, 255), QPointF(0, -1.5)},
      {"distanceUnitLabel", QColor(0, 0, 0, 191), QPointF(0, -1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto* l = dynamic_cast<const ShadowLabel*>(screen.widgetNamed(c.label));
    ASSERT_TRUE(l);
    EXPECT_EQ(l->shadowColor().rgba(), c.colour.rgba());
    EXPECT_EQ(l->shadowOffset(), c.offset);
  }
  const QWidget* bubble = screen.widgetNamed("bubbleButton");
  ASSERT_TRUE(bubble);
  EXPECT_EQ(bubble->font().pixelSize(), 24);
  // The debug label is made but lies on no view.
  ASSERT_TRUE(screen.debugLabel);
  EXPECT_EQ(screen.debugLabel->text(), "Debug");
  EXPECT_EQ(screen.debugLabel->parentWidget(), nullptr);
  EXPECT_EQ(screen.debugLabel->size(), QSize(920, 52));
  EXPECT_EQ(screen.debugLabel->font().pixelSize(), 22);
}

TEST_F(StartUp, ButtonsShowTheirHighlightedPictureWhileHeldDown) {
  agree();
  MainViewController screen(services());
  screen.loadViewIfNeeded();
  screen.resize(screen.ScreenWidth, screen.ScreenHeight);
  const struct {
    const char* button;
    const char* normal;
    const char* highlighted;
  } cases[] = {
      {"cameraButton", "VLM_iP_Cam.btn.png", "VLM_iP_Cam.btn.over.png"},
      {"menuButton", "VLM_iph_menu2_btn_reg.png", "VLM_iph_menu2_btn_over.png"},
      {"closeTestModeButton", "VLM_iphone_test.mode_close.btn_reg.png",
       "VLM_iphone_test.mode_close.btn_over.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    auto* button = qobject_cast<QAbstractButton*>(screen.widgetNamed(c.button));
    ASSERT_TRUE(button);
    setViewAlpha(button, 1.0);  // the close-test-mode button is hidden outside test mode
    const auto picture = [](const char* name) {
      return overlayImage(name).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    const QImage normal = picture(c.normal);
    const QImage down = picture(c.highlighted);
    ASSERT_EQ(normal.size(), button->size());
    ASSERT_EQ(down.size(), button->size());
    // The point where the two pictures differ most.
    QPoint at(-1, -1);
    int most = 0;
    for (int y = 0; y < normal.height(); ++y)
      for (int x = 0; x < normal.width(); ++x) {
        const QRgb a = normal.pixel(x, y), b = down.pixel(x, y);
        const int d = std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                      std::abs(qBlue(a) - qBlue(b)) + std::abs(qAlpha(a) - qAlpha(b));
        if (d > most) {
          most = d;
          at = QPoint(x, y);
        }
      }
    ASSERT_GT(most, 60);
    auto shownAt = [&] {
      return button->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied).pixel(at);
    };
    EXPECT_EQ(shownAt(), normal.pixel(at));
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    EXPECT_TRUE(button->isDown());
    EXPECT_EQ(shownAt(), down.pixel(at));
    // Let go away from the button (no action): the normal picture is back.
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, QPoint(-50, -50));
    EXPECT_FALSE(button->isDown());
    EXPECT_EQ(shownAt(), normal.pixel(at));
  }
}

TEST_F(StartUp, ValuesAtViewLoadOnADesktop) {
  agree();
  for (const VirtualScreen& vs : {VirtualScreen::tall(), VirtualScreen::shorter()}) {
    SCOPED_TRACE(vs.width);
    MainViewController screen(services(), vs);
    screen.loadViewIfNeeded();
    EXPECT_EQ(screen.modelName, "x86_64");
    EXPECT_EQ(screen.maxFrameRate, 30);
    EXPECT_FALSE(screen.b640);
    EXPECT_EQ(screen.xOffset, 0);
    EXPECT_EQ(screen.yOffset, 136);
    EXPECT_EQ(screen.exchange().yOffset, 136);
    EXPECT_EQ(screen.cropWidth, 120);
    EXPECT_EQ(screen.cropHeight, 136);
    EXPECT_EQ(screen.ScreenWidth, vs.width);
    EXPECT_EQ(screen.ScreenHeight, 320);
    EXPECT_FLOAT_EQ(screen.ScaleFactorX, static_cast<float>(vs.width / 960.0));
    EXPECT_FLOAT_EQ(screen.ScaleFactorY, static_cast<float>(320 / 540.0));
    EXPECT_FLOAT_EQ(screen.CLOSEST_POINT_OF_VIEW, 3.5049133f);
    ASSERT_NE(screen.vlmImage, nullptr);
    EXPECT_EQ(screen.vlmImage->width, 720);
    EXPECT_EQ(screen.vlmImage->height, 404);
    // distance starts at -1 while the results array starts all zero.
    EXPECT_EQ(screen.exchange().distance, -1.0f);
    for (float v : screen.exchange().results) EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(screen.exchange().horizonX, -1);
    EXPECT_TRUE(screen.bDoneProcessing);
    EXPECT_EQ(screen.WarningWidth, 325);
    EXPECT_EQ(screen.WarningHeight, 246);
    using O = MainViewController::Orientation;
    EXPECT_TRUE(MainViewController::shouldAutorotateToInterfaceOrientation(O::LandscapeRight));
    EXPECT_FALSE(MainViewController::shouldAutorotateToInterfaceOrientation(O::LandscapeLeft));
    EXPECT_FALSE(MainViewController::shouldAutorotateToInterfaceOrientation(O::Portrait));
    // The camera and close-test-mode buttons by screen width.
    EXPECT_EQ(screen.widgetNamed("cameraButton")->geometry().center().x() + 1,
              vs.width == 480 ? 363 : 407);
    EXPECT_EQ(screen.widgetNamed("closeTestModeButton")->geometry().center().x() + 1,
              vs.width == 480 ? 288 : 340);
  }
}

TEST_F(StartUp, FramesBeforeTheRunFlagFailTheGate) {
  agree();
  auto* camera = new ManualSource;
  MainViewController screen(services([camera] { return std::unique_ptr<ManualSource>(camera); }));
  const EndOfCamera end{camera};
  // Between the camera's start and the run flag, three frames arrive and
  // the capture queue finishes with them while the set-up goes on.
  screen.onCall = [&](const std::string& call) {
    if (call != "checkEulaAgree") return;
    screen.origSpeedKmh = 50;  // moving: only the set-up keeps the frames out
    for (int i = 0; i < 3; ++i) camera->push(grayCameraFrame(90, i, i * 33333));
    for (int i = 0; i < 2000 && screen.captureCounts().received < 3; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  screen.loadViewIfNeeded();
  CaptureCounts c = screen.captureCounts();
  EXPECT_EQ(c.received, 3);
  EXPECT_EQ(c.considered, 1);
  EXPECT_EQ(c.notHandled, 1);
  EXPECT_EQ(c.handled, 0);

  // Running now: the next considered frame is handled and reaches the step.
  for (int i = 3; i < 6; ++i) camera->push(grayCameraFrame(90, i, i * 33333));
  ASSERT_TRUE(spinUntil([&] { return screen.frameSteps().size() == 1; }));
  EXPECT_EQ(screen.frameSteps()[0].frame, 3);
  EXPECT_TRUE(screen.frameSteps()[0].engineRan);
}

// The launch's traces are for whoever debugs the app (see the test without
// keys for the terminal): the tests here read them in the debug log.
TEST_F(StartUp, LaunchStartsTheServicesInOrder) {
  platform::setDebugLogging(true);
  ServiceKeys keys;
  keys.analyticsKey = "ABCDEFGHIJ0123456789";
  keys.trackerAccount = "UA-12345678-1";
  keys.crashReporterKey = "0a1b2c3d";
  keys.storefrontKey = "0123456789abcdef0123456789abcdef01234567";
  AppServices s;
  auto* analytics = new platform::RecordingAnalytics;
  auto* tracker = new platform::RecordingAnalytics;
  auto* crash = new platform::RecordingCrashReporter;
  s.analytics.reset(analytics);
  s.tracker.reset(tracker);
  s.crashReporter.reset(crash);
  s.urlOpener = std::make_unique<platform::RecordingUrlOpener>();
  std::string shopKey;
  s.makeStorefront = [&](const ServiceKeys& k, platform::UrlOpener&,
                         platform::StorefrontDelegate*) {
    shopKey = k.storefrontKey;
    return std::make_unique<platform::RecordingStorefront>();
  };
  AppDelegate app(std::move(s), keys);
  app.bFromMenuButton = true;
  EXPECT_TRUE(app.didFinishLaunching());
  EXPECT_FALSE(app.bFromMenuButton);
  EXPECT_EQ(analytics->calls, std::vector<std::string>({"start ABCDEFGHIJ0123456789 0"}));
  EXPECT_EQ(tracker->calls, std::vector<std::string>({"start UA-12345678-1 10",
                                                      "variable 1 iOS1 = iv1",
                                                      "event Velmora iOS / Launch / iOS / 99",
                                                      "page /app_entry_point"}));
  EXPECT_EQ(crash->starts, std::vector<std::string>({"0a1b2c3d"}));
  EXPECT_EQ(crash->lastUserData.at("myKey"), "myObject");
  EXPECT_FALSE(crash->lastSendImmediately);
  EXPECT_EQ(shopKey, keys.storefrontKey);
  EXPECT_NE(app.shop, nullptr);
  EXPECT_EQ(logged, std::vector<std::string>({"didFinishLaunchingWithOptions"}));

  app.willTerminate();
  EXPECT_EQ(tracker->calls.back(), "stop");
}

// The launch and the failures of analytics that were never set up are
// traces for whoever debugs the app, not lines for the person at the
// terminal: they are in the debug log and only there.
TEST_F(StartUp, ServicesWithoutKeysStayOffAndTheFailuresAreLogged) {
  // Nothing configured: the keys come from the settings, and there are none.
  const ServiceKeys keys = ServiceKeys::fromSettings(defaults);
  EXPECT_TRUE(keys.analyticsKey.empty());
  EXPECT_TRUE(keys.storefrontKey.empty());
  {
    AppDelegate quiet(AppServices::forLinux(keys), keys);
    EXPECT_TRUE(quiet.didFinishLaunching());
    quiet.willResignActive();
    quiet.didEnterBackground();
    quiet.willTerminate();
    EXPECT_EQ(logged, std::vector<std::string>());
  }
  platform::setDebugLogging(true);
  AppDelegate app(AppServices::forLinux(keys), keys);
  EXPECT_TRUE(app.didFinishLaunching());
  EXPECT_EQ(logged, std::vector<std::string>({"didFinishLaunchingWithOptions",
                                              "error in setCustomVariableAtIndex",
                                              "error in trackEvent", "error in trackPageview"}));
  EXPECT_FALSE(platform::fileExists(dir.file("analytics.log")));
  EXPECT_FALSE(platform::fileExists(dir.file("tracker.log")));
  EXPECT_FALSE(platform::fileExists(dir.file("crashreporter.log")));
  std::string why;
  ASSERT_NE(app.shop, nullptr);
  EXPECT_FALSE(app.shop->showShop(why));
  EXPECT_NE(why.find("unavailable"), std::string::npos);
  EXPECT_FALSE(app.openURL("fb12345://authorize"));
}

TEST_F(StartUp, KeysSetInTheSettingsSwitchTheServicesOn) {
  platform::setDebugLogging(true);
  defaults.setString("AnalyticsKey", "ABCDEFGHIJ0123456789");
  defaults.setString("AnalyticsTrackerAccount", "UA-12345678-1");
  defaults.setString("CrashReporterKey", "0a1b2c3d");
  const ServiceKeys keys = ServiceKeys::fromSettings(defaults);
  AppDelegate app(AppServices::forLinux(keys), keys);
  EXPECT_TRUE(app.didFinishLaunching());
  EXPECT_EQ(logged, std::vector<std::string>({"didFinishLaunchingWithOptions"}));
  EXPECT_NE(fileText(dir.file("tracker.log")).find("page /app_entry_point"), std::string::npos);
  EXPECT_TRUE(platform::fileExists(dir.file("analytics.log")));
  EXPECT_TRUE(platform::fileExists(dir.file("crashreporter.log")));
}

}  // namespace

namespace {

TEST_F(StartUp, UnloadWhileFramesArriveStopsTheCameraBeforeFreeingTheRecord) {
  agree();
  auto* camera = new ManualSource(true);  // owned by the capture session
  for (int i = 0; i < 90; ++i) camera->push(grayCameraFrame(90, i, i * 33333));
  MainViewController screen(services([camera] { return std::unique_ptr<ManualSource>(camera); }));
  screen.onCall = [&](const std::string& call) {
    if (call == "checkEulaAgree") screen.origSpeedKmh = 50;
  };
  screen.loadViewIfNeeded();
  ASSERT_TRUE(spinUntil([&] { return screen.frameSteps().size() >= 2; }));
  // Frames still queued and one possibly in the engine: the record must
  // outlive the capture queue's last use of it (the sanitizer build sees it).
  screen.viewDidUnload();
  EXPECT_EQ(screen.session, nullptr);
  EXPECT_EQ(screen.vlmImage, nullptr);
  const long received = screen.captureCounts().received;
  EXPECT_LT(received, 90);
  QTest::qWait(20);
  EXPECT_EQ(screen.captureCounts().received, received);  // nothing after the stop
}

TEST(ResourceSounds, TheWarningSoundsAreCompiledIn) {
  std::unique_ptr<platform::SoundPlayer> sounds = platform::makeResourceSoundPlayer();
  for (const char* name : {"tooclose", "careful", "warning", "speeding", "snapshot", "idle",
                           "active", "ldw", "record", "recordEnd"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(sounds->load(name));
  }
  EXPECT_FALSE(sounds->load("nosuch"));
  EXPECT_FALSE(sounds->play("nosuch"));
  // The settings' volume row drives every sound, within 0 and 1.
  EXPECT_FLOAT_EQ(sounds->volume(), 1.0f);
  sounds->setVolume(0.25f);
  EXPECT_FLOAT_EQ(sounds->volume(), 0.25f);
  sounds->setVolume(1.5f);
  EXPECT_FLOAT_EQ(sounds->volume(), 1.0f);
  sounds->setVolume(-1.0f);
  EXPECT_FLOAT_EQ(sounds->volume(), 0.0f);
}

}  // namespace
