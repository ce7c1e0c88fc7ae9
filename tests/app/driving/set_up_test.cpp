// Start-up: the application delegate's launch and the driving screen's
// set-up in its fixed order.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/platform/temp_folder.h"
#include "app/screens/app_delegate.h"
#include "app/driving/main_view_controller.h"
#include "app/telemetry/statistics.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/screen_saver.h"
#include "platform/settings_store.h"
#include "platform/ui/shadow_label.h"
#include "platform/sound_player.h"
#include "tests/app/screens/screen_test_support.h"

namespace {

class StartUp : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    platform::setDocumentsFolder(dir.path());
    platform::setLogSink([this](const std::string& line) { logged.push_back(line); });
  }
  void TearDown() override {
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

// The set-up steps as the screen reports them, up to its drive record.
const std::vector<std::string> kSetUpOrder = {
    "gyroTimer",        "batteryMonitoring",  "hideStatusBar",  "frameRecord",
    "resetLaneState",   "observeApplicationState", "resetTimers", "readSettings",
    "updateSettings",   "configureAccelerometer", "startLocationUpdates",
    "resetBubbleState", "prepareSounds",      "prepareImages",  "startCameraCapture",
    "checkEulaAgree",   "run",                "observeOrientation", "initStats"};

TEST_F(StartUp, AgreedUserSetsUpInTheFixedOrder) {
  agree();
  MainViewController screen(services());
  screen.loadViewIfNeeded();
  EXPECT_EQ(screen.calls(), kSetUpOrder);
  EXPECT_TRUE(screen.bGesturesEnabled);
  EXPECT_TRUE(screen.bRun);
  EXPECT_TRUE(screen.bOrientationOK);
  // No camera here: the failure is logged and the screen still runs.
  EXPECT_EQ(logged.front(), "Error to create camera capture:no camera");
  EXPECT_NE(Statistics::GetInstance(), nullptr);
}

TEST_F(StartUp, FirstRunShowsTheIntroductionAndReadsTheSettingsTwice) {
  AppDelegate app{AppServices(), ServiceKeys()};
  app.bFromMenuButton = app.bFromEula = app.bDontShowOrientationAlert = true;
  DrivingServices s = services();
  s.app = &app;
  MainViewController screen(std::move(s));
  screen.loadViewIfNeeded();
  std::vector<std::string> expected = kSetUpOrder;
  const auto at = std::find(expected.begin(), expected.end(), "checkEulaAgree") + 1;
  expected.insert(at, {"setupDefaultUnits", "showIntroduction", "readSettings", "updateSettings"});
  EXPECT_EQ(screen.calls(), expected);
  EXPECT_FALSE(screen.bGesturesEnabled);
  EXPECT_FALSE(app.bFromMenuButton);
  EXPECT_FALSE(app.bFromEula);
  EXPECT_FALSE(app.bDontShowOrientationAlert);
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

TEST_F(StartUp, LaunchStartsTheServicesInOrder) {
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

TEST_F(StartUp, ServicesWithoutKeysStayOffAndTheFailuresAreLogged) {
  // Nothing configured: the keys come from the settings, and there are none.
  const ServiceKeys keys = ServiceKeys::fromSettings(defaults);
  EXPECT_TRUE(keys.analyticsKey.empty());
  EXPECT_TRUE(keys.storefrontKey.empty());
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
