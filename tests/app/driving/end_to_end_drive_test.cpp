// One whole drive without a person: a rendered lane-departure scenario as
// the camera and a GPX track the test writes as the location (72 km/h, then
// a last stretch at 11 km/h, so the car ends parked). The drive is recorded
// as a movie, the app then leaves the foreground: the movie reads back,
// "parking.dat" holds the last place, and the drive's payload reaches a
// loopback server and decodes back to its tag document, with the warnings
// the screen showed.

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <regex>

#include "tests/platform/media/movie_probe.h"
#include "tests/app/telemetry/posted_form.h"
#include "app/screens/car_locator/parking_spot.h"
#include "app/driving/headless_drive.h"
#include "driving_screen_rig.h"
#include "engine/frame/engine_reset.h"
#include "engine/primitives/engine_clock.h"
#include "platform/media/capture_source.h"
#include "tools/track/track.h"

namespace {

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A GPX track north along a meridian: `metres` per second in each step.
std::string gpxTrack(double lat0, double lon, const std::vector<double>& metresPerStep) {
  std::string gpx = "<?xml version='1.0'?><gpx version='1.1'><trk><trkseg>";
  double lat = lat0;
  for (size_t i = 0; i <= metresPerStep.size(); ++i) {
    char point[200];
    std::snprintf(point, sizeof point,
                  "<trkpt lat='%.7f' lon='%.7f'><time>2024-05-01T12:00:%02zuZ</time></trkpt>", lat,
                  lon, i);
    gpx += point;
    if (i < metresPerStep.size()) lat += metresPerStep[i] / 111195.0;
  }
  return gpx + "</trkseg></trk></gpx>";
}

class EndToEndDrive : public DrivingScreenRig {};

TEST_F(EndToEndDrive, RecordedDriveEndsParkedSentAndDecodable) {
  // The track: four seconds at 20 m/s, then 3 m/s (10.8 km/h) from its last
  // point at 5 s to the drive's end at 6 s.
  dir.writeText("drive.gpx", gpxTrack(52.5, 13.4, {20, 20, 20, 20, 3}));
  velmora::SpeedTrack track;
  std::string error;
  ASSERT_TRUE(track.load(dir.file("drive.gpx"), error)) << error;
  ASSERT_EQ(track.points().size(), 6u);

  std::string opened;
  velmora::CaptureOptions co;
  co.location = "scene:lane-departure";
  // Held back until the screen is active and recording.
  auto scene = std::make_unique<HeldCaptureSource>(velmora::openCaptureSource(co, opened), 180);
  ASSERT_TRUE(opened.empty()) << opened;
  HeldCaptureSource* held = scene.get();

  TempFolder album;
  std::unique_ptr<platform::PhotoLibrary> library = platform::makeFolderPhotoLibrary(album.path());
  engineReset(kDriveClockOriginMicros);
  platform::setManualTime(kDriveClockOriginMicros / 1000000, 0);

  DrivingServices s;
  s.defaults = &defaults;
  s.sounds = &sounds;
  s.photos = library.get();
  s.app = app.get();
  s.machineModel = "x86_64";
  s.appState = &appState;
  s.orientation = &orientation;
  s.location = &location;
  s.cachedUploadDelay = std::chrono::milliseconds(0);
  s.makeServerConnection = [this] {
    ServerAddress a;
    a.scheme = "http";
    a.host = "127.0.0.1";
    a.port = server.port();
    return std::make_unique<ServerConnection>(a, dir.path(), 10);
  };
  s.frameClock = true;
  s.clockOriginMicros = kDriveClockOriginMicros;
  s.pacedCapture = false;
  // Each frame's speed from the track; the track's place at that time goes
  // to the location source on the main thread before the frame's gate, the
  // fix inside the step the screen hands over (a queued call of the test's
  // own would carry it past the race detector).
  s.speedAt = [&](double t) { return track.speedAt(t); };
  s.frameTimeFeed = [&](double t) {
    velmora::TrackPoint at;
    bool found = false;
    for (const velmora::TrackPoint& p : track.points())
      if (p.time <= t) at = p, found = true;
    platform::LocationFix f;
    f.hasCoordinate = found && at.hasPosition;
    f.latitude = found ? at.latitude : 0.0;
    f.longitude = found ? at.longitude : 0.0;
    f.speed = track.speedAt(t) / 3.6;
    f.timeMicros = kDriveClockOriginMicros + static_cast<int64_t>(t * 1e6);
    location.push(f);
  };
  s.openCamera = [&scene](std::string&) -> std::unique_ptr<velmora::CaptureSource> {
    return std::move(scene);
  };

  location.startUpdates();
  screen = std::make_unique<MainViewController>(std::move(s));
  long warningFrames = 0;
  screen->onFrameStep = [&](const FrameStep&) {
    if (viewAlpha(screen->widgetNamed("warningView")) > 0.0) ++warningFrames;
  };
  bool ended = false;
  QObject::connect(screen.get(), &MainViewController::captureEnded,
                   [&](const QString&) { ended = true; });
  screen->show();
  screen->loadViewIfNeeded();
  ASSERT_TRUE(screen->session);
  appState.becomeActive();
  tap("recordButton");
  held->release();
  ASSERT_TRUE(spinUntil([&] { return ended; }, 300000));
  appState.enterBackground();
  screen->waitForBackgroundWork();
  screen->waitForCachedUploadFlushes();

  // The drive ran through the engine.
  long analysed = 0;
  for (const FrameStep& step : screen->frameSteps()) analysed += step.engineRan ? 1 : 0;
  EXPECT_EQ(screen->captureCounts().considered, 60);
  EXPECT_GE(analysed, 50);

  // The movie: every considered frame, at the camera's own times, but those
  // the screen's full movie queue turned away. The capture here runs as fast
  // as it goes, so a loaded machine's encoder falls behind now and then; a
  // frame turned away is counted, and shortens the movie by at most its
  // own tenth of a second (one considered frame in three of 30 a second).
  // Most reach it even so: an idle machine turns none away.
  const long turnedAway = screen->captureCounts().movieDropped;
  EXPECT_LE(turnedAway, 30);
  const MovieProbe movie = probeMovie(album.file("movie-1.mov"));
  ASSERT_TRUE(movie.opened);
  EXPECT_EQ(movie.codec, "h264");
  EXPECT_EQ(movie.width, 960);
  EXPECT_EQ(movie.height, 540);
  EXPECT_EQ(movie.decodedFrames, 60 - turnedAway);
  EXPECT_NEAR(movie.durationSeconds, 6.0, 0.05 + 0.1 * static_cast<double>(turnedAway));

  // Parked at the last place of the track.
  const velmora::TrackPoint last = track.points().back();
  EXPECT_EQ(fileText(dir.file("parking.dat")), formatParkingSpot(last.longitude, last.latitude));

  // The drive's payload, decoded back as the server would.
  ASSERT_EQ(server.requests().size(), 1u);
  const std::string doc = documentOf(server.requests()[0]);
  ASSERT_EQ(doc.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?><Run><General>", 0), 0u) << doc;
  EXPECT_NE(doc.find("<UserVideos>1</UserVideos>"), std::string::npos);
  EXPECT_TRUE(cachedPayloads().empty());
  // The car drifts out of its lane: the screen shows lane-departure
  // warnings, and the document carries them, each with its picture.
  const size_t episodes = count(doc, "<LDWAlert>") + count(doc, "<Alert>");
  EXPECT_GT(warningFrames, 0);
  EXPECT_GE(count(doc, "<LDWAlert>"), 1u);
  EXPECT_GE(count(doc, "<Snapshot>"), episodes);

  // For a person to look at.
  const std::string keep = std::string(VELMORA_BINARY_DIR) + "/screens";
  platform::makeFolders(keep);
  std::ifstream in(album.file("movie-1.mov"), std::ios::binary);
  std::ofstream(keep + "/end-to-end-drive.mov", std::ios::binary) << in.rdbuf();

  useSystemClock();
}

}  // namespace
