#ifndef VELMORA_TESTS_APP_DRIVING_DRIVING_SCREEN_RIG_H
#define VELMORA_TESTS_APP_DRIVING_DRIVING_SCREEN_RIG_H

// The driving screen with every outside service under the test's hand: the
// application state, the device orientation, the location fixes, the
// clock, sounds, photo library, analytics, URL opener, the system music
// player, movie writer and a loopback statistics server. No camera unless
// the test gives one (`camera`): the test then delivers frames itself on a
// capture thread of its own.

#include <gtest/gtest.h>

#include <QPushButton>
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/telemetry/local_http_server.h"
#include "app/screens/app_delegate.h"
#include "platform/ui/alert_view.h"
#include "app/driving/main_view_controller.h"
#include "app/telemetry/server_connection.h"
#include "app/telemetry/statistics.h"
#include "platform/application_state.h"
#include "platform/clock.h"
#include "platform/location_source.h"
#include "platform/media/movie_writer.h"
#include "platform/music_player.h"
#include "platform/orientation_source.h"
#include "platform/photo_library.h"
#include "platform/screen_saver.h"
#include "platform/settings_store.h"
#include "platform/sound_player.h"
#include "platform/url_opener.h"
#include "tests/app/screens/screen_test_support.h"

// A manual clock start for these tests (seconds since 1970).
constexpr int64_t kRigClockSeconds = 1700000000;

class DrivingScreenRig : public AgreedUserTest {
 protected:
  void SetUp() override {
    AgreedUserTest::SetUp();
    platform::setManualTime(kRigClockSeconds, 0);
    // What the first run stored: drives are sent (the screen reads it at
    // its view load).
    defaults.setBool("SendStatistics", true);
    // The app's second analytics client and its URL opener, recording.
    AppServices a;
    auto opener = std::make_unique<platform::RecordingUrlOpener>();
    urls = opener.get();
    a.urlOpener = std::move(opener);
    app = recordingAppDelegate(analytics, std::move(a));
  }
  void TearDown() override {
    screen.reset();
    Statistics::DumpInstance();
    platform::useSystemTime();
    AgreedUserTest::TearDown();
  }

  // Makes and loads the screen (its view set up, not yet active).
  void makeScreen() {
    DrivingServices s;
    s.defaults = &defaults;
    s.sounds = &sounds;
    s.photos = &photos;
    s.app = app.get();
    s.machineModel = "x86_64";
    s.appState = &appState;
    s.orientation = &orientation;
    s.location = &location;
    s.screenSaver = &screenSaver;
    s.companions.musicPlayer = &music;
    s.makeMovieWriter = platform::ScriptedMovieWriter::factory(movies);
    s.cachedUploadDelay = std::chrono::milliseconds(0);
    s.quitUploadGrace = quitUploadGrace;
    if (recordKeptEvery) s.recordKeptEvery = *recordKeptEvery;
    s.recordKeptClock = recordKeptClock;
    s.uploadCache = uploadCache;
    s.makeServerConnection = [this] {
      ServerAddress a;
      a.scheme = "http";
      a.host = "127.0.0.1";
      a.port = server.port();
      return std::make_unique<ServerConnection>(a, uploadCache, uploadTimeoutSeconds);
    };
    if (camera) {
      // Frames as fast as the screen takes them, each at `cameraKmh`.
      s.openCamera = [this](std::string&) { return camera(); };
      s.pacedCapture = false;
      const double kmh = cameraKmh;
      s.speedAt = [kmh](double) { return kmh; };
    }
    screen = std::make_unique<MainViewController>(std::move(s));
    screen->loadViewIfNeeded();
    screen->show();
    location.startUpdates();
  }

  // One camera frame on a capture thread of its own, the event loop running
  // until the capture call has returned.
  void deliver(long index, int64_t timeMicros, uint8_t level = 90) {
    const velmora::CaptureFrame f = grayCameraFrame(level, index, timeMicros);
    const velmora::CaptureBuffer b = bufferOf(f);
    std::atomic<bool> done{false};
    std::thread capture([&] {
      screen->captureOutput(b);
      done = true;
    });
    EXPECT_TRUE(spinUntil([&] { return done.load(); }));
    capture.join();
  }

  // A fix taken now at this place and speed.
  void fix(double latitude, double longitude, double kmh) {
    platform::LocationFix f;
    f.hasCoordinate = true;
    f.latitude = latitude;
    f.longitude = longitude;
    f.speed = kmh / 3.6;
    const platform::TimeOfDay t = platform::timeOfDay();
    f.timeMicros = t.seconds * 1000000 + t.micros;
    location.push(f);
  }

  void tap(const char* widget) { tapThroughWindow(screen.get(), screen->widgetNamed(widget)); }

  std::vector<AlertView*> alerts() const {
    const QList<AlertView*> found =
        screen->findChildren<AlertView*>(QString(), Qt::FindDirectChildrenOnly);
    return std::vector<AlertView*>(found.begin(), found.end());
  }
  bool eventSent(const std::string& action) const {
    return std::any_of(analytics->calls.begin(), analytics->calls.end(),
                       [&](const std::string& c) { return c.find(" / " + action + " / ") != std::string::npos; });
  }
  bool shown(ScreenController* child) const { return child && isShownOver(child, screen.get()); }
  std::vector<std::string> cachedPayloads() const {
    std::vector<std::string> out;
    for (const std::string& n : dir.names())
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".vlm") == 0) out.push_back(n);
    return out;
  }

  // The server answers on its own threads with the reply a test sets: the
  // reply changes and is read under a lock, and outlives the server.
  void setReply(CannedReply r) {
    std::lock_guard<std::mutex> l(replyLock);
    reply = std::move(r);
  }
  CannedReply currentReply() {
    std::lock_guard<std::mutex> l(replyLock);
    return reply;
  }
  std::mutex replyLock;
  CannedReply reply{200, "ok"};
  LocalHttpServer server{[this](const RecordedRequest&) { return currentReply(); }};
  // The screen's upload cache: the test's folder, no fallbacks.
  std::shared_ptr<UploadCache> uploadCache = std::make_shared<UploadCache>(dir.path());
  long uploadTimeoutSeconds = 5;
  std::chrono::milliseconds quitUploadGrace{3000};
  // The record's interval and its steady clock: unset, the screen's own.
  std::optional<std::chrono::milliseconds> recordKeptEvery;
  DriveKeeper::Clock recordKeptClock;
  platform::SettingsStore defaults{dir.file("settings.plist")};
  platform::RecordingSoundPlayer sounds;
  platform::RecordingPhotoLibrary photos;
  platform::RecordingAnalytics* analytics = nullptr;
  platform::RecordingUrlOpener* urls = nullptr;
  std::unique_ptr<AppDelegate> app;
  platform::ScriptedApplicationState appState;
  platform::ScriptedOrientationSource orientation;
  platform::ScriptedLocationSource location;
  platform::ScriptedMusicPlayer music;
  platform::RecordingScreenSaverInhibitor screenSaver;
  std::shared_ptr<platform::ScriptedMovieWriter::Script> movies =
      std::make_shared<platform::ScriptedMovieWriter::Script>();
  std::function<std::unique_ptr<velmora::CaptureSource>()> camera;
  double cameraKmh = 60.0;
  std::unique_ptr<MainViewController> screen;
};

#endif
