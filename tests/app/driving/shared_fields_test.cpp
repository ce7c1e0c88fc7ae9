// The driving screen's fields that more than one thread touches, exercised
// while the other thread is busy: a camera delivering frames as fast as the
// screen takes them while the main thread reads the settings again and
// shows weather answers; a recording stopped while the movie queue writes;
// a warning episode that goes on after the drive's record was handed to the
// background work. Each case checks what the user sees; the ThreadSanitizer
// build (scripts/tsan) runs them to show that no field is shared unguarded.

#include <gtest/gtest.h>

#include <QLabel>

#include "app/driving/headless_drive.h"
#include "app/telemetry/weather_thread.h"
#include "tests/app/telemetry/posted_form.h"
#include "driving_screen_rig.h"
#include "platform/media/capture_source.h"

namespace {

class SharedFields : public DrivingScreenRig {
 protected:
  // A rendered collision scene as the camera, held to `frames` frames.
  void sceneCamera(long frames) {
    camera = [this, frames]() -> std::unique_ptr<velmora::CaptureSource> {
      velmora::CaptureOptions o;
      o.location = "scene:fcw-slower";
      std::string error;
      std::unique_ptr<velmora::CaptureSource> s = velmora::openCaptureSource(o, error);
      EXPECT_TRUE(s) << error;
      auto source = std::make_unique<HeldCaptureSource>(std::move(s), frames);
      held = source.get();
      return source;
    };
  }
  void startCamera() {
    makeScreen();
    QObject::connect(screen.get(), &MainViewController::captureEnded,
                     [this](const QString&) { ended = true; });
    ASSERT_TRUE(screen->session);
    ASSERT_TRUE(held);
    appState.becomeActive();
    held->release();
  }
  HeldCaptureSource* held = nullptr;
  bool ended = false;
};

TEST_F(SharedFields, SettingsAndWeatherChangeWhileFramesAreAnalysed) {
  sceneCamera(90);
  startCamera();
  WeatherInfo sunny;
  sunny.temperature = 21.0f;
  sunny.icon = "sunny.png";
  sunny.weather = "clear";
  long changes = 0;
  // Between frame steps the main thread reads the settings again (which
  // puts the hood row back to none) and shows a weather answer.
  ASSERT_TRUE(spinUntil(
      [&] {
        screen->updateSettings();
        screen->HandleWeatherResponse(sunny);
        ++changes;
        return ended;
      },
      120000));
  EXPECT_GT(changes, 1);
  EXPECT_EQ(screen->captureCounts().considered, 30);
  EXPECT_GT(screen->captureCounts().handled, 0);
  // The temperature in the units the settings ask for (21 C is 69 F).
  const auto* icon = qobject_cast<QLabel*>(screen->widgetNamed("weatherOverlayLabel"));
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->text(), QString::fromUtf8("69\u00B0"));
}

TEST_F(SharedFields, StoppingTheCameraWhileTheMovieQueueWrites) {
  sceneCamera(0);
  startCamera();
  tap("recordButton");
  ASSERT_TRUE(screen->recordingStarted);
  // Stop as soon as the queue has written a few frames: the queue may be in
  // the middle of the next one.
  ASSERT_TRUE(spinUntil([&] { return screen->captureCounts().movieWritten >= 3; }, 120000));
  screen->viewDidUnload();
  EXPECT_EQ(screen->movieRecorder(), nullptr);
  EXPECT_FALSE(screen->session);
  const long written = screen->captureCounts().movieWritten;
  QTest::qWait(50);
  EXPECT_EQ(screen->captureCounts().movieWritten, written);
}

TEST_F(SharedFields, AWarningEpisodeGoesOnWhileTheClosedDriveIsSent) {
  makeScreen();
  appState.becomeActive();
  EngineExchange& ex = screen->exchange();
  screen->origSpeedKmh = 60;
  auto warningFrame = [&](float distance, float impact) {
    ex.carX = 360;
    ex.distance = distance;
    ex.impactTime = impact;
    ex.lastDistance = 0.0f;
    screen->processImage();
  };
  warningFrame(20.0f, 1.4f);
  ASSERT_TRUE(screen->collisionAlert);
  const std::shared_ptr<Alert> episode = screen->collisionAlert;
  appState.enterBackground();
  // The record is closed and sent on the background work while the episode
  // it holds keeps being updated by the frame step.
  for (int i = 0; i < 40; ++i) {
    platform::advanceManualTimeMillis(30);
    warningFrame(19.0f - 0.1f * i, 1.3f);
  }
  screen->waitForBackgroundWork();
  EXPECT_EQ(screen->collisionAlert, episode);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_NE(documentOf(server.requests()[0]).find("<Alert>"), std::string::npos);
}

}  // namespace
