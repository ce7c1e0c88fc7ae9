#include "tools/drive.h"

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>

#include "app/screens/app_delegate.h"
#include "app/screens/companion_screens.h"
#include "app/screens/menu/eula_view_controller.h"
#include "app/driving/considered_frames.h"
#include "app/driving/headless_drive.h"
#include "app/driving/main_view_controller.h"
#include "app/screens/menu/return_reminder.h"
#include "engine/frame/engine_reset.h"
#include "engine/primitives/engine_clock.h"
#include "platform/application_state.h"
#include "platform/media/capture_opencv.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/desktop_notifier.h"
#include "platform/photo_library.h"
#include "platform/qt/window_platform_probe.h"
#include "platform/settings_store.h"
#include "platform/sound_player.h"
#include "platform/termination_signals.h"
#include "platform/ui/virtual_screen.h"
#include "tools/command_options.h"
#include "tools/command_signals.h"
#include "tools/output/output_paths.h"
#include "tools/text/text_values.h"
#include "tools/track/feed.h"
#include "tools/track/track.h"
#include "tools/truth.h"
#include "tools/window_drive_ending.h"

namespace velmora {

const char* const kDriveHelp =
    "usage: velmora drive INPUT [options]\n"
    "\n"
    "Runs the driving screen on a video, a folder of pictures, one picture, a\n"
    "built-in scene (scene:NAME) or a camera (/dev/videoN), in a 568x320 window.\n"
    "\n"
    "  --speed KMH        constant vehicle speed (default: a scene's own speed,\n"
    "                     else standing, 0)\n"
    "  --track FILE       the drive's track: CSV of time and speed (optionally\n"
    "                     position, elevation, course, vertical acceleration),\n"
    "                     or GPX; handed to the screen as position fixes\n"
    "  --fov DEG          horizontal view of the recording camera\n"
    "  --fps F            frame rate of picture input (default 30)\n"
    "  --short-screen     a 480x320 screen instead of 568x320\n"
    "  --headless         no window: run to the end of the input as fast as\n"
    "                     it goes, on the frames' own clock\n"
    "  --snapshots DIR    with --headless: save the screen as DIR/drive-FRAME.png,\n"
    "                     as it is, whatever the speed\n"
    "  --snapshot-every N with --snapshots: every Nth camera frame (default 90;\n"
    "                     raised to a multiple of 3, as only every third frame\n"
    "                     reaches the screen's frame step), and the frame at\n"
    "                     which each warning starts to show\n"
    "  --frames N         with --headless: stop after N camera frames\n"
    "  --realtime         a recording or scene paced on the wall clock as a\n"
    "                     camera delivers it, the screen timing its frames on\n"
    "                     the wall clock as on a live camera\n"
    "  --agreed           start as a user who has accepted the user agreement,\n"
    "                     so the first run shows the road, not the agreement:\n"
    "                     a first run leaves the agreement's marker in the\n"
    "                     documents folder and the first-run settings, as\n"
    "                     agreeing in the dialog does\n"
    "\n"
    "Closing the window, SIGTERM, SIGINT, SIGHUP (the terminal closed) or\n"
    "SIGQUIT end a window drive as the app going to the background does: its\n"
    "drive record is closed and kept (sent, or cached for the next start;\n"
    "none before the user agreement is accepted). A headless drive keeps no\n"
    "record; it ends on them after the frame in hand, with every picture\n"
    "whole, and says what it did. Either exits with 0. A signal while the\n"
    "drive ends (a second Ctrl-C, the terminal closed after a SIGTERM) changes\n"
    "nothing: the drive ends once, whole.\n";

namespace {

int fail(std::ostream& err, const std::string& message) {
  err << "velmora drive: " << message << "\n";
  return 2;
}

// What a first run leaves once the user agrees in the dialog: the first-run
// defaults the driving screen writes before it shows the agreement, then the
// agreement's marker. A user who agreed before (the marker is there) keeps
// their settings, and needs no folder that can be written. False with a
// reason.
bool acceptUserAgreement(std::string& error) {
  const std::string folder = platform::documentsFolder();
  if (folder.empty() || !platform::makeFolders(folder)) {
    error = "--agreed: no documents folder to keep the agreement in";
    return false;
  }
  const std::string marker = platform::joinPath(folder, EulaViewController::kMarkerFile);
  if (platform::fileExists(marker)) return true;
  MainViewController::writeFirstRunDefaults(platform::SettingsStore::standard(), std::string());
  if (EulaViewController::recordAgreement()) return true;
  error = "--agreed: cannot write " + marker;
  return false;
}

// A window drive with nowhere to show its window: Qt's reason, and the way
// to drive all the same. A desktop's platform (Qt's own choice, X or
// Wayland) with no display named is told so.
std::string noDisplay(const std::string& reason) {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const std::string platform = std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "";
  const bool desktop = platform.empty() || platform.rfind("xcb", 0) == 0 ||
                       platform.rfind("wayland", 0) == 0;
  const bool none = desktop && !(x11 && *x11) && !(wayland && *wayland);
  return "cannot show a window (" + reason +
         (none ? "; neither DISPLAY nor WAYLAND_DISPLAY is set" : "") +
         "): add --headless to drive without one";
}

bool isCamera(const std::string& input) {
  return input.rfind("/dev/video", 0) == 0 || input.rfind("camera:", 0) == 0;
}

struct DriveOptions {
  std::string input;
  double speedKmh = -1.0;
  std::string trackPath;
  double fovDegrees = 0.0;
  double pictureFps = 30.0;
  bool shortScreen = false;
  bool headless = false;
  std::string snapshotDir;
  long snapshotEvery = 90;
  long frames = 0;
  bool realtime = false;
  bool agreed = false;
};

bool parseDrive(const std::vector<std::string>& a, DriveOptions& o, std::string& error) {
  for (size_t i = 0; i < a.size(); ++i) {
    const std::string& s = a[i];
    if (s.empty() || s[0] != '-') {  // the input
      if (!o.input.empty()) error = "more than one input: " + s;
      o.input = s;
      if (!error.empty()) return false;
      continue;
    }
    bool ok = true;
    if (s == "--speed") {
      ok = rangedArg("drive", a, i, o.speedKmh, error);
    } else if (s == "--track") {
      ok = nameArg(a, i, o.trackPath, error);
    } else if (s == "--fov") {
      ok = rangedArg("drive", a, i, o.fovDegrees, error);
    } else if (s == "--fps") {
      ok = rangedArg("drive", a, i, o.pictureFps, error);
    } else if (s == "--short-screen") {
      o.shortScreen = true;
    } else if (s == "--headless") {
      o.headless = true;
    } else if (s == "--realtime") {
      o.realtime = true;
    } else if (s == "--agreed") {
      o.agreed = true;
    } else if (s == "--snapshots") {
      ok = nameArg(a, i, o.snapshotDir, error);
    } else if (s == "--snapshot-every") {
      ok = wholeArg("drive", a, i, o.snapshotEvery, error);
    } else if (s == "--frames") {
      ok = wholeArg("drive", a, i, o.frames, error);
    } else {
      error = "unknown option " + s;
      ok = false;
    }
    if (!ok) return false;
  }
  if (o.input.empty()) error = "no input given (see --help)";
  else if (o.speedKmh >= 0.0 && !o.trackPath.empty()) error = "give either --speed or --track, not both";
  else if (!o.snapshotDir.empty() && !o.headless) error = "--snapshots needs --headless";
  else if (o.frames > 0 && !o.headless) error = "--frames needs --headless";
  return error.empty();
}

// Whether a screen picture would land on a file the drive reads: the
// folder of pictures being read, or a picture already in the folder under a
// name the drive may save (any considered frame's: a warning may start at
// any of them; live-paced, a frame dropped as late moves the one-in-three
// count, so any frame may be considered) that is the same file as the input, one of its pictures or
// the track (compared as files, so hard and symbolic links are caught). A
// picture still to be made cannot be one of them. A one-line reason, or
// empty.
std::string snapshotClash(const DriveOptions& o, const std::string& folder) {
  if (folder.empty()) return {};
  std::vector<NamedFile> inputs = {{"the input", o.input}, {"--track", o.trackPath}};
  std::error_code ec;
  if (std::filesystem::is_directory(o.input, ec)) {
    const std::string clash = findOutputClash(inputs, {{"--snapshots", folder}});
    if (!clash.empty()) return clash;
    for (const std::string& picture : listPictures(o.input))
      inputs.push_back({"the input picture", picture});
  }
  std::vector<std::string> names;
  if (!platform::listFolder(folder, names)) return {};  // made empty, or refused later
  std::vector<NamedFile> pictures;
  for (const std::string& name : names) {
    const long frame = screenPictureFrame(name);
    if (frame < 0 || (!o.realtime && !isConsideredFrame(frame)) ||
        (o.frames > 0 && frame >= o.frames))
      continue;
    pictures.push_back({"--snapshots", platform::joinPath(folder, name)});
  }
  return findInputClash(inputs, pictures);
}

// A built-in scene drives at its own speeds, frame by frame, as `replay`
// takes them; any other input keeps the track it has.
bool sceneSpeeds(const std::string& input, SpeedTrack& track, std::string& error) {
  if (input.rfind("scene:", 0) != 0) return true;
  SceneParams p;
  if (!scenePreset(input.substr(6), p)) return true;  // the capture names the fault
  std::vector<SceneTruth> rows;
  const long count = sceneFrameCount(p);
  for (long f = 0; f < count; ++f) rows.push_back(sceneTruth(p, sceneStateAt(p, f)));
  return truthSpeeds(rows, track, error);
}

// A recording's sensors come from its track, fed at each frame's time.
void useTrack(DrivingServices& s, TrackFeed& feed) {
  s.location = &feed.location();
  s.accelerometer = &feed.accelerometer();
  s.frameTimeFeed = [&feed](double seconds) { feed.feed(seconds); };
}

int runHeadless(const DriveOptions& o, const SpeedTrack& track,
                std::unique_ptr<CaptureSource> source, const CommandSignals& onSignal,
                std::ostream& out, std::ostream& err) {
  TrackFeed feed(track);
  platform::RecordingSoundPlayer sounds;
  HeadlessDriveOptions h;
  h.sounds = &sounds;
  h.input = o.input;
  h.openSource = [&source](std::string&) { return std::move(source); };
  h.configure = [&feed](DrivingServices& s) { useTrack(s, feed); };
  h.maxFrames = o.frames;
  h.realtime = o.realtime;
  long heldBack = 0;
  h.onFrame = [&heldBack](MainViewController&, const FrameStep& s) {
    heldBack += s.closingRateHeldBack ? 1 : 0;
  };
  h.screen = o.shortScreen ? VirtualScreen::shorter() : VirtualScreen::tall();
  h.pictureFolder = o.snapshotDir;
  // Decided frame by frame as they come: a count, and each warning's start.
  h.pictureEvery =
      (o.snapshotEvery + kConsideredFrameEvery - 1) / kConsideredFrameEvery * kConsideredFrameEvery;
  h.pictureAtWarnings = true;
  h.endOnTerminationSignals = true;
  const HeadlessDriveResult r = runHeadlessDrive(h);
  // A fault is told whether or not a signal came too.
  if (!r.error.empty()) return fail(err, r.error);
  long analysed = 0, lanes = 0;
  for (const FrameStep& s : r.steps) {
    analysed += s.engineRan ? 1 : 0;
    lanes += s.engineRan && s.laneLeftX >= 0 && s.laneRightX >= 0 ? 1 : 0;
  }
  char buf[256];
  std::snprintf(buf, sizeof buf,
                "frames: %ld received, %ld considered, %ld handled, %ld analysed, "
                "%ld with both lane lines, %ld dropped as late\n",
                r.counts.received, r.counts.considered, r.counts.handled, analysed, lanes,
                r.counts.droppedLate);
  out << buf;
  if (r.unreadableFrames > 0) out << "frames that could not be read: " << r.unreadableFrames << "\n";
  if (!r.endedEarly.empty()) out << r.endedEarly << "\n";
  // What the driver would have heard, in the order of the screen's sounds.
  std::string heard;
  for (const char* name : {"careful", "warning", "ldw", "tooclose", "speeding"}) {
    const long n = std::count(sounds.played.begin(), sounds.played.end(), name);
    if (n > 0) heard += (heard.empty() ? "" : ", ") + std::string(name) + " " + std::to_string(n);
  }
  out << "sounds: " << (heard.empty() ? "none" : heard) << "\n";
  out << "collision warnings held back by the closing rate: " << heldBack << " frames\n";
  for (const std::string& p : r.pictures) out << "picture " << p << "\n";
  // A camera never ends: a signal is how such a drive ends, as a window
  // drive's does, and what it did is told and kept all the same.
  if (r.endedBySignal == 0) return 0;
  out << platform::stoppedBySignal(r.endedBySignal, "before the end of the input");
  return onSignal.stopStatus(r.endedBySignal);
}

int runWindow(const DriveOptions& o, const SpeedTrack& track,
              std::unique_ptr<CaptureSource> source, const CommandSignals& onSignal,
              WindowDriveEnding& ending, std::ostream& err) {
  QApplication* app = qApp;
  const ServiceKeys keys = ServiceKeys::fromSettings(platform::SettingsStore::standard());
  AppDelegate delegate(AppServices::forLinux(keys), keys);
  delegate.didFinishLaunching();

  std::unique_ptr<platform::SoundPlayer> sounds = platform::makeResourceSoundPlayer();
  std::unique_ptr<platform::PhotoLibrary> photos =
      platform::makeFolderPhotoLibrary(platform::defaultAlbumFolder());
  // Shown or restored is the foreground; minimised, closed, quit or
  // terminated is the background, whose work (the drive closed and sent)
  // ends before the process does.
  std::unique_ptr<platform::WindowApplicationState> appState =
      platform::makeWindowApplicationState();
  appState->addObserver([&delegate](platform::AppStateChange c) {
    if (c == platform::AppStateChange::DidBecomeActive) {
      delegate.didBecomeActive();
    } else {
      delegate.willResignActive();
      delegate.didEnterBackground();
    }
  });
  DrivingServices s;
  s.defaults = &platform::SettingsStore::standard();
  s.sounds = sounds.get();
  s.photos = photos.get();
  s.app = &delegate;
  s.appState = appState.get();
  s.logToFile = true;
  // A recording runs on its own clock at its own rate, its sensors from its
  // track; a camera on the wall clock, with the speed given or, without one,
  // the system's position source.
  TrackFeed feed(track);
  std::unique_ptr<platform::LocationSource> systemLocation;
  if (!isCamera(o.input)) {
    useTrack(s, feed);
  } else if (o.speedKmh >= 0.0 || !o.trackPath.empty()) {
    s.speedAt = [track](double t) { return track.speedAt(t); };
  } else {
    systemLocation = platform::makeSystemLocationSource();
    s.location = systemLocation.get();
  }
  s.frameClock = !isCamera(o.input) && !o.realtime;
  s.clockOriginMicros = kDriveClockOriginMicros;
  if (s.frameClock) {
    engineReset(kDriveClockOriginMicros);
    platform::setDriveTime(kDriveClockOriginMicros);
  }
  // The screens the driving screen opens: the real ones, each with sounds
  // of its own, and one reminder that brings the window back after the
  // driver was handed to navigation or a call.
  std::unique_ptr<platform::DesktopNotifier> notifier = platform::makeDBusNotifier();
  QWidget* window = nullptr;
  ReturnReminder reminder(notifier.get(), [&window] {
    if (window) raiseWindow(window)();
  });
  s.companions.makeSounds = [] { return platform::makeResourceSoundPlayer(); };
  s.companions.reminder = &reminder;
  useRealCompanionScreens(s.companions);
  // Opened before the screen was made; the screen opens its camera once.
  s.openCamera = [&source](std::string&) { return std::move(source); };

  MainViewController screen(std::move(s),
                            o.shortScreen ? VirtualScreen::shorter() : VirtualScreen::tall());
  // From here the display going closes the drive's record.
  ending.screenMade(screen);
  struct ScreenGoes {
    WindowDriveEnding& ending;
    ~ScreenGoes() { ending.screenGone(); }
  } screenGoes{ending};
  delegate.window = &screen;
  window = &screen;
  screen.setWindowTitle("Velmora");
  std::string ended;
  QObject::connect(&screen, &MainViewController::captureEnded, app, [&](const QString& e) {
    ended = e.toStdString();
    app->quit();
  });
  screen.show();
  screen.loadViewIfNeeded();
  WindowDriveEnding::lookAtTheDisplay();
  if (!screen.session) return fail(err, "the capture did not start");
  appState->follow(&screen);
  app->exec();
  screen.viewDidUnload();  // waits for the background work
  ending.screenGone();
  delegate.willTerminate();
  useSystemClock();
  platform::releaseDriveTime();
  // The input's own fault is told whether or not a signal came too; a read
  // that a signal gave up ended the drive as the signal asked.
  if (!ended.empty()) return fail(err, ended);
  const int signal = platform::terminationSignal();
  return signal != 0 ? onSignal.stopStatus(signal) : 0;
}

// Qt's own lines (a runtime folder it has to guess, a missing audio
// device) are the library talking, not the drive: they go to our debug log
// and never to the terminal, where the drive's own lines are all a person
// reads. The previous handler comes back when the drive ends.
class QtLinesInOurLog {
 public:
  QtLinesInOurLog() : previous_(qInstallMessageHandler(&toOurLog)) {}
  ~QtLinesInOurLog() { qInstallMessageHandler(previous_); }
  QtLinesInOurLog(const QtLinesInOurLog&) = delete;
  QtLinesInOurLog& operator=(const QtLinesInOurLog&) = delete;

 private:
  // A fatal one still ends the process: Qt aborts once the handler returns.
  // Qt says so when it finds a window drive's display connection broken,
  // just before it ends the process with exit(): the drive ends first, on
  // the application's thread, before the handlers of exit() take the
  // libraries down under the drive's other threads.
  static void toOurLog(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const QByteArray text = message.toLocal8Bit();
    WindowDriveEnding::heardFromQt(type == QtFatalMsg, context.category, text.constData());
    if (type == QtFatalMsg)
      platform::logLine("qt: %s", text.constData());
    else
      platform::logDebug("qt: %s", text.constData());
    WindowDriveEnding::lookAtTheDisplay();
  }
  QtMessageHandler previous_;
};

}  // namespace

int driveCommand(const std::vector<std::string>& args, const CommandSignals& onSignal,
                 std::ostream& out, std::ostream& err) {
  if (wantsHelp(args)) {
    out << kDriveHelp;
    return 0;
  }
  DriveOptions o;
  std::string error;
  if (!parseDrive(args, o, error)) return fail(err, error);
  SpeedTrack track = SpeedTrack::constant(o.speedKmh >= 0.0 ? o.speedKmh : 0.0);
  if (!o.trackPath.empty() && !track.load(o.trackPath, error)) return fail(err, error);
  if (!track.notice().empty()) err << "velmora drive: " << track.notice() << "\n";
  if (o.speedKmh < 0.0 && o.trackPath.empty() && !sceneSpeeds(o.input, track, error))
    return fail(err, error);
  if (o.headless) {
    const std::string clash = snapshotClash(o, o.snapshotDir);
    if (!clash.empty()) return fail(err, clash);
  }
  int status = 0;
  platform::DisplayHold displayHold;
  if (o.headless) {
    // No window, so no display: whatever platform the user's environment
    // names for their windows (xcb, say, over ssh with no display) is not
    // this drive's, nor is the scale their desktop draws at: the pictures
    // are the screen's own size, and a scale Qt cannot draw at cannot end
    // the drive.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    for (const char* scale : platform::kScaleVariables) ::unsetenv(scale);
  } else {
    // Qt ends the process when its platform does not open, or the window
    // finds no screen, and crashes on a scale it cannot draw at: asked
    // first, each is one line.
    const VirtualScreen screen = o.shortScreen ? VirtualScreen::shorter() : VirtualScreen::tall();
    platform::WindowPlatformProbe probe =
        platform::probeWindowPlatform(screen.width, screen.height);
    displayHold = std::move(probe.hold);
    // A signal stops the asking, and a window is then never shown: with no
    // answer, Qt could end the process on a display that does not open.
    if (probe.outcome == platform::WindowPlatformProbe::Outcome::Stopped &&
        onSignal.stoppedBeforeBeginning(out, status))
      return status;
    if (probe.outcome == platform::WindowPlatformProbe::Outcome::Fails)
      return fail(err, noDisplay(probe.reason));
  }
  // Qt wants the program's arguments; the command's own were read already.
  int argc = 1;
  char name[] = "velmora";
  char* argv[] = {name, nullptr};
  // The car locator's map is a web view, which wants this before the
  // application exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  const QtLinesInOurLog qtLines;
  // The display may go at any time from here, the application's making
  // included, until the application is gone.
  std::optional<WindowDriveEnding> ending;
  if (!o.headless) ending.emplace(onSignal, out);
  QApplication app(argc, argv);
  if (ending) ending->applicationMade();
  // The application's connection is up: the display keeps a client as the
  // try's goes.
  displayHold.release();
  // A window drive's screen sweeps what runs killed mid-write left of the
  // settings it reads; a headless drive's screen reads none, yet --agreed
  // writes them, so the drive sweeps them itself before it starts.
  if (o.headless)
    platform::SettingsStore::removeStaleTemporaries(platform::SettingsStore::standardPath());
  // The input opens before anything is written (the agreement, the
  // settings, the drive's record), and the drive begins once it is open: a
  // signal that came by then (a video's probing stops between its steps on
  // one) ends the drive before it began. An input that cannot be read is
  // told all the same: the signal did not make it so.
  CaptureOptions co;
  co.location = o.input;
  co.fovDegrees = o.fovDegrees;
  co.framesPerSecond = o.pictureFps;
  OpenedInput opened = openCommandInput(co, onSignal, out);
  if (opened.stopped) return opened.status;
  if (!opened.source) return fail(err, opened.error);
  if (!o.trackPath.empty()) {
    const std::string gap = trackCoverage(track, o.trackPath, opened.source->frameCount(),
                                          opened.source->framesPerSecond());
    if (!gap.empty()) err << "velmora drive: " << gap << "\n";
  }
  // After the application exists: the defaults follow its locale, as the
  // screen's own first run does.
  if (o.agreed && !acceptUserAgreement(error)) return fail(err, error);
  return o.headless ? runHeadless(o, track, std::move(opened.source), onSignal, out, err)
                    : runWindow(o, track, std::move(opened.source), onSignal, *ending, err);
}

}  // namespace velmora
