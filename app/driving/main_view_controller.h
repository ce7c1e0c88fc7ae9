#ifndef VELMORA_APP_DRIVING_MAIN_VIEW_CONTROLLER_H
#define VELMORA_APP_DRIVING_MAIN_VIEW_CONTROLLER_H

// The driving screen: the camera picture with its overlay, the frame gate
// that feeds the vision engine one camera frame in three, and the way child
// screens are laid over it.
//
// Threads: everything here runs on the main thread except captureOutput,
// which runs on the capture queue. The fields the frame gate reads and the
// main thread writes are atomics; the engine exchange belongs to the capture
// queue (the main thread reads it only in the frame step, while the capture
// queue waits for it), and what the main thread needs of a frame later is
// copied into its own fields by that step. Work for the main thread from
// other threads goes through postToMain. The capture queue waits for the
// main-thread frame step; the main thread never waits for the capture queue
// to reach the main thread, so a stop while a frame waits cannot deadlock.

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QPolygonF>
#include <QRectF>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/driving/core_location_controller.h"
#include "app/driving/device_table.h"
#include "app/driving/engine_exchange.h"
#include "app/driving/frame_record.h"
#include "app/driving/main_view_flipside.h"
#include "app/driving/movie_queue.h"
#include "app/driving/movie_recorder.h"
#include "app/driving/worker_threads.h"
#include "app/screens/companion_services.h"
#include "app/telemetry/constants.h"
#include "app/telemetry/drive_keeper.h"
#include "platform/ui/popover_controller.h"
#include "platform/ui/screen_controller.h"
#include "platform/battery.h"
#include "platform/media/capture_session.h"
#include "platform/clock.h"
#include "platform/media/movie_writer.h"
#include "platform/orientation_source.h"

class AppDelegate;
struct Alert;
struct EventPlace;
struct LDWAlert;
struct WeatherInfo;
class QLabel;
class QPushButton;
class PreviewView;
class TestViewController;
class ServerConnection;
class UploadAbandon;
class UploadCache;
class Statistics;
namespace platform {
class ApplicationState;
class LocationSource;
class SettingsStore;
class ScreenSaverInhibitor;
class SoundPlayer;
class PhotoLibrary;
class AccelerometerSource;
struct Acceleration;
}  // namespace platform

// What the driving screen is handed instead of reaching for the phone.
struct DrivingServices {
  platform::SettingsStore* defaults = nullptr;
  platform::SoundPlayer* sounds = nullptr;
  platform::PhotoLibrary* photos = nullptr;
  AppDelegate* app = nullptr;
  // Opens the camera (or a recording standing in for it); null with a reason.
  std::function<std::unique_ptr<velmora::CaptureSource>(std::string& error)> openCamera;
  std::string deviceModel = kDesktopDeviceModel;
  std::string machineModel;  // empty: getModel()
  // What a drive record names as the app's version and the firmware.
  std::string appVersion = kAppShortVersion;
  std::string firmware = systemVersionText();
  // Recorded input: the drive's and the engine's clocks follow each frame's
  // own time stamp (from `clockOriginMicros`); the wall clock stays today's.
  bool frameClock = false;
  int64_t clockOriginMicros = 0;
  // A recorded drive's speed at a frame time in seconds, set before the frame
  // is gated as a location fix would set it. Empty: speeds come from fixes.
  std::function<double(double seconds)> speedAt;
  // Paced: recorded frames arrive at their own rate, as from a camera.
  bool pacedCapture = true;

  // ---- sensors, battery and locale ----
  // Position fixes (null: none ever come; the last one is the parking spot)
  // and accelerometer readings (null: a desktop has no accelerometer, the
  // motion window stays empty); both outlive the screen.
  platform::LocationSource* location = nullptr;
  platform::AccelerometerSource* accelerometer = nullptr;
  // Recorded sensors: called on the main thread with each camera frame's
  // time (seconds from the recording's start) before the frame is gated, so
  // a recorded track hands out its fixes and readings on the frames' clock.
  std::function<void(double seconds)> frameTimeFeed;
  // The battery (empty: the machine's, from the power-supply folder).
  std::function<platform::BatteryReading()> battery;
  // Locale name for the first-run defaults ("en_US"; empty: the system's).
  std::string localeName;

  // Application state, orientation, recording and uploads.
  // Foreground and background; null: never observed (the screen stays as set up).
  platform::ApplicationState* appState = nullptr;
  // How the device is held; null: landscape with the home button right, always.
  platform::OrientationSource* orientation = nullptr;
  // Holds the desktop's screen saver off while the screen runs in the
  // foreground; null: the desktop's own, over D-Bus.
  platform::ScreenSaverInhibitor* screenSaver = nullptr;
  // Movie writers; empty: H.264 in a QuickTime file.
  platform::MovieWriterFactory makeMovieWriter;
  // The payloads waiting for the server, kept for the app's run; empty: the
  // documents folder's, with the standard fallback folders.
  std::shared_ptr<UploadCache> uploadCache;
  // The upload client for the drive's send and the cached-upload flush;
  // empty: one from the settings, on `uploadCache`.
  std::function<std::unique_ptr<ServerConnection>()> makeServerConnection;
  // How long after becoming active the cached uploads are sent.
  std::chrono::milliseconds cachedUploadDelay{1000};
  // How long closing the app waits for the drive's upload in flight before
  // it drops it (the payload stays cached for the next start). The flush of
  // cached uploads is not waited for.
  std::chrono::milliseconds quitUploadGrace{3000};
  // How often the drive's record is kept on disk as the drive goes (with
  // "SendStatistics" on), on a steady clock; 0: only when it closes.
  std::chrono::milliseconds recordKeptEvery = DriveKeeper::kKeepEvery;
  // That steady clock, in milliseconds; empty: the system's.
  DriveKeeper::Clock recordKeptClock;
  // Starting a recording sends the error stream to a log file for the rest
  // of the process; off here so tests keep their console (the app turns it on).
  bool logToFile = false;

  // What the screens opened from here (the launch menu, the introduction,
  // the alerts dialog, the phone screen, the music player) are handed and
  // hand on. Its settings store, application delegate, orientation and
  // position source, left empty, are this screen's own.
  CompanionServices companions;
};

// What the main-thread frame step was handed, one record per handled frame
// (the warnings, bubble and lane carpet take these values over later).
struct FrameStep {
  long frame = 0;            // index in the capture source
  int64_t timeMicros = 0;
  bool engineRan = false;
  int speedKmh = 0;
  double timeDiff = 0.0;     // ms since the previous handled frame
  float fps = 0.0f;          // mean of the frame-rate window
  bool isNight = false;
  float distance = 0.0f, impactTime = 0.0f, relativeSpeed = 0.0f;
  int carX = -1, horizonX = -1, horizonY = -1, laneLeftX = -1, laneRightX = -1, ldw = 0;
  float closingRate = 0.0f;          // m/s, negative while the gap shrinks
  bool closingRateHeldBack = false;  // a collision warning was due but for the closing rate
};

// Counts of what the capture queue did with the frames.
struct CaptureCounts {
  long received = 0;      // every camera frame
  long considered = 0;    // one in three
  long handled = 0;       // passed the gate
  long notHandled = 0;    // considered, failed the gate
  long refused = 0;       // did not fit the frame record
  long movieWritten = 0;  // taken by the movie queue and written
  long movieDropped = 0;  // not taken by a full movie queue
  long droppedLate = 0;   // discarded by the camera: a newer frame came before the queue was free
};

class MainViewController : public ScreenController,
                           public CoreLocationControllerDelegate,
                           public FlipsideViewControllerDelegate,
                           public PopoverControllerDelegate {
  Q_OBJECT

 public:
  explicit MainViewController(DrivingServices services,
                              const VirtualScreen& screen = VirtualScreen::tall(),
                              QWidget* parent = nullptr);
  ~MainViewController() override;

  // ---- set-up and tear-down ----
  void viewDidUnload() override;
  std::string getModel() const;

  // ---- rotation: landscape with the home button on the right, only ----
  enum class Orientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight };
  static bool shouldAutorotateToInterfaceOrientation(Orientation o) {
    return o == Orientation::LandscapeRight;
  }
  static bool shouldAutorotate() { return true; }
  static std::vector<Orientation> supportedInterfaceOrientations() {
    return {Orientation::LandscapeRight};
  }

  // ---- camera ----
  void startCameraCapture();
  void stopCameraCapture();
  // The sample-buffer callback, on the capture queue.
  void captureOutput(const velmora::CaptureBuffer& buffer);

  // ---- child screens ----
  enum class Transition { FromLeft, FromRight, FromTop, FromBottom };
  void presentTransparentModalViewController(ScreenController* child, bool animated, double alpha,
                                             Transition transition);
  void dismissTransparentModalViewControllerAnimated(ScreenController* child, bool animated);
  // The overlay controls dimmed while a child is shown.
  std::vector<QWidget*> overlayControls() const;

  // ---- the main-thread frame step: drive record states, warnings, bubble,
  // lane carpet ----
  void processImage();

  // ---- observation ----
  // Every step of the set-up, and every operation of the screen's later
  // parts that is not built yet, by name, in the order it was called (main
  // thread).
  const std::vector<std::string>& calls() const { return mCalls; }
  // Runs after each recorded call, with its name (tests use it to act at a
  // given point of the set-up).
  std::function<void(const std::string&)> onCall;
  // The latest frame steps, oldest first: at most kKeptFrameSteps of them
  // (a drive's whole list would grow by some 3 MB an hour).
  static constexpr size_t kKeptFrameSteps = 1024;
  const std::deque<FrameStep>& frameSteps() const { return mFrameSteps; }
  // Runs on the main thread after each frame step, with the step.
  std::function<void(const FrameStep&)> onFrameStep;
  // Runs on the main thread once the screen shows a considered frame, handled
  // or not (its index in the capture source).
  std::function<void(long frame)> onConsideredFrame;
  // (main thread)
  CaptureCounts captureCounts() const;
  EngineExchange& exchange() { return mEx; }
  // Worker threads kept: enter-background work and cached-upload sends.
  size_t workerThreadsKept() const {
    return mBackgroundWork.kept() + mCachedUploadFlushes.kept();
  }
  // Runs `step` on the main thread, after what was posted before it (any
  // thread; dropped when the screen goes first).
  void postToMain(std::function<void()> step);
  const DeviceRow& deviceRow() const { return mDevice; }
  QWidget* previewView() const;
  QWidget* widgetNamed(const char* name) const;
  QImage previewImage() const;

 signals:
  // The capture source ended (a recording ran out, or failed: `error`).
  void captureEnded(const QString& error);

 public:
  // ---- state shared with the screen's other parts (declaration order) ----
  std::unique_ptr<velmora::CaptureSession> session;
  std::unique_ptr<MovieWritingQueue> movieWritingQueue;
  // The writer's own states live in the recorder (movieRecorder()).
  VLMImage* vlmImage = nullptr;
  // The results array and the fields it is unpacked into (isNight, distance,
  // carX, horizon, lanes, bottomY, ldw, ...) live in exchange().
  std::atomic<int> speed{0}, origSpeedKmh{0}, lastSpeed{0};
  std::atomic<bool> bDoneProcessing{true};
  double timeDiff = 0.0;
  long gWeatherFrame = -1;
  int xOffset = -57, yOffset = 0;
  float HOOD_LENGTH = 1.5f, CLOSEST_POINT_OF_VIEW = 0.0f;
  double PreviewWidth = 606, PreviewHeight = 404;
  int cropWidth = 120, cropHeight = 136;
  int WarningWidth = 325, WarningHeight = 246;
  int ScreenWidth = 480, ScreenHeight = 320;
  float ScaleFactorX = 1.0f, ScaleFactorY = 1.0f;
  int maxFrameRate = 24;
  bool b640 = false;
  int imageScale = 1;
  LockedSmoothValue mFps{10}, mAlgorithmTime{10};
  SmoothValue mSmoothAccelerometerZ{15}, mSmoothAccelerometerY{10};
  std::atomic<bool> bPlayedDing{false}, bOnYellowAlert{false}, bOnRedAlert{false},
      bOnRightLdwWarning{false}, bOnLeftLdwWarning{false};
  int dingStateCounter = 0, dingFramesConstant = 4, ldwFramesConstant = 2;
  std::atomic<bool> bTakeASnapshot{false};
  bool bTestMode = false;
  bool bSendStatistics = true;
  std::atomic<long> framesCount{0}, globalFramesCount{0};
  bool bAudioFCW = true, bAudioHeadway = true, bAudioSpeeding = true, bAudioLDW = true;
  std::atomic<bool> bRun{false};
  bool bOnSpeedingAlert = false;
  float yellowAlertThreshold = 2.5f, redAlertThreshold = 1.5f;
  // The phone screen's field is named apart from its close callback below.
  QPointer<ScreenController> medialPlayerViewController, dialerViewController,
      tabbedDialerScreen, transparentModalViewController;
  std::atomic<bool> bOrientationOK{false};
  bool bGesturesEnabled = true;
  long gyroCounter = 0;
  QTimer* gyroTimer = nullptr;
  std::string speedUnits = "KmH";
  std::string tempratureUnits = "C";
  std::string modelName;

  // ==== warnings, headway bubble, lane carpet, location, settings, weather ====
  // Collision and lane-departure warnings. YES from showAlert: the frame is in
  // the collision band, departs its lane or a warning is held (the bubble is
  // then hidden).
  bool showAlert();
  void prepareSounds();
  void destroySounds();
  void prepareImages();
  void destroyImages();
  void playRedSound();
  void playYellwoSound();
  void playLDWSound();
  void playDingSound();  // the headway ding, at most once in 5 s
  void playSpeedingSound();
  void playSnapshot();
  void playRecord();
  void playRecordEnd();

  // Headway bubble and lane carpet.
  void drawBubble();
  void resetBubbleState();
  void resetDing();
  void drawLane();
  // The analysed picture's row showing the road `metres` ahead of the camera.
  int distanceToPixel(int metres) const;
  void resetLaneState();

  // Location, speed, motion, clock and battery.
  void locationUpdate(const platform::LocationFix* location) override;  // null: no location
  void locationError(const std::string& error) override;
  void configureAccelerometer();
  void accelerometer(const platform::Acceleration& reading);
  void doGyroUpdate();
  void updateTimeAndBattery();

  // Settings: index keys from text keys and back, first-run defaults, and
  // what the screen shows of them.
  void readSettings();
  void updateSettings();
  void setupDefaultUnits();
  // The first-run defaults for a locale ("en_US"; empty: the system's), as
  // the first run writes them before it shows the user agreement.
  static void writeFirstRunDefaults(platform::SettingsStore& store, const std::string& localeName);
  void updateUIValues();
  static int celsius2Farenhait(int celsius);
  bool checkEulaAgree() const;

  // Weather: a lookup for the fix's position; its answer comes back to
  // HandleWeatherResponse on the main thread.
  void showWeatherFor(const platform::LocationFix* location);
  void HandleWeatherResponse(const WeatherInfo& info);

  // The time the warnings and the ding go by: when the frame in the frame
  // step was taken, however late it is handled; outside a frame step the
  // drive's clock.
  platform::TimeOfDay frameTime() const;

  // Warning state.
  // The night flag of the last frame step (main thread: the weather
  // pictures read it).
  bool bNightOfLastStep = false;
  float localImpactTime = 0.0f;  // closing rate of this frame; 0 when unknown
  // Milliseconds between the capture stamps of the previous analysed frame
  // and this one: the time over which the smoothed distance changed. Set by
  // the capture queue before it hands the frame to the frame step.
  double analysedFrameIntervalMs = 0.0;
  platform::TimeOfDay gYellowTime{0, 0}, gRedTime{0, 0}, gLdwLeftTime{0, 0}, gLdwRightTime{0, 0};
  int ldwStateCounter = 0;
  std::shared_ptr<Alert> collisionAlert;
  std::shared_ptr<LDWAlert> ldwAlert;
  // The drive records the two episodes belong to: an episode outlives its
  // record's place as the current one (the record is closed and sent on
  // another thread when the app enters the background), and every write to
  // it holds its own record's lock.
  std::shared_ptr<Statistics> collisionAlertRecord, ldwAlertRecord;
  std::string debugLine;       // the frame step's diagnostic text
  std::unique_ptr<QLabel> debugLabel;  // made with the overlay, never shown
  std::string warningPicture;  // the picture last put in warningView
  QPixmap greenBubbleImage, yellowBubbleImage, redBubbleImage, warningImage, carefulImage,
      laneDepartureLeftImage, laneDepartureRightImage;

  // Bubble and carpet state.
  bool isGreenBubble = false, isYellowBubble = false, isRedBubble = false, isAnyBubble = false;
  int lastBubbleX = -1, lastBubbleY = -1;
  float lastTimeGap = -1.0f;
  platform::TimeOfDay gDingTime{0, 0};
  int lastTop = -1, lastCroppedLeftX = -1, lastCroppedRightX = -1;
  QRectF carpetFrame;      // the carpet in screen points
  QPolygonF carpetOutline;  // its mask, in its own coordinates

  // Location and motion.
  double latitude = 0, longitude = 0, altitude = 0, verticalAccuracy = 0, horizonyalAccuracy = 0,
         course = 0;
  double mGpsAcceleration = 0.0;  // km/h per second between the last two fixes
  platform::TimeOfDay gLastGpsTime{0, 0}, gLastGpsStatisticsTime{0, 0}, gLastBatteryCheck{0, 0},
      gWeatherTime{0, 0};
  std::unique_ptr<CoreLocationController> CLController;

  // Settings fields (the store is read only by readSettings/updateSettings).
  std::string bubbleUnits = "Headway";
  bool bShowHeadway = true;
  std::string alertsSensitivity = "LessSensetive";
  std::string navigationSoftware = "maps";
  int speedingValue = 0;

  // Weather: the refresh states gWeatherFrame takes, and the lookup's time
  // limit.
  enum WeatherRefresh : long {
    kWeatherNeverAsked = -1,
    kWeatherShown = -2,
    kWeatherMissing = -3,
    kWeatherAsking = -4,
  };
  long weatherTimeoutMillis = 30000;

  // ---- snapshots, recording, application state and navigation ----
  // (main_view_recording.cpp, main_view_app_state.cpp, main_view_navigation.cpp)
  void cameraButtonAction();
  void recordButtonAction();
  void startRecording();
  void stopRecording();
  void logToFile();
  // The recorder's error hook: shows the error over the screen (any thread).
  void showError(const std::string& error);
  MovieRecorder* movieRecorder() const { return mRecorder.get(); }

  void applicationDidBecomeActive();
  void applicationDidBecomeEnterBackground();
  void orientationChanged(platform::DeviceOrientation orientation);
  // Stamps every time-of-day stamp of the screen (see stampTimeOfDayFields),
  // clears the last position and the top speed: at view load and on every
  // activation.
  void resetTimers();
  // Writes "parking.dat" from a valid position; false when nothing was written.
  bool saveParking(double longitude, double latitude);
  void beginBackgroundUpdateTask();
  void endBackgroundUpdateTask();
  // Waits until every enter-background work has ended (tests, and the app
  // before it exits, so a closed drive is sent first).
  void waitForBackgroundWork();
  // Waits for the cached-upload flushes started by activations.
  void waitForCachedUploadFlushes();
  // The app is closing: drops the flushes of cached uploads at once (what
  // they did not deliver stays cached, as it was), waits for the background
  // work, but for its upload still in flight only `quitUploadGrace`; then
  // drops it too (its payload stays cached) and waits for the rest.
  void finishWorkBeforeQuit();
  // The current drive's record kept on disk from now on, when it is to be
  // sent, the user agreement is accepted and it is not kept already; the
  // interval's timer runs, and starts keeping it once those hold.
  void startKeepingRecord(const std::shared_ptr<Statistics>& drive);
  // Each tick of that timer: the record's state written on a thread of its
  // own once the interval has passed; a kept state removed when
  // "SendStatistics" was turned off.
  void keepRecordIfDue();

  void menuButtonAction();
  void swipeRight();
  void swipeLeft();
  void swipeUp();
  void removeTestModeUI();
  void showIntroduction();
  // Close callbacks of the child screens (the reporting screen is ignored).
  void testViewControllerCloseButton(ScreenController* menu);
  void eulaViewController(ScreenController* eula);
  void alertsDialogViewController(ScreenController* dialog);
  void mediaPlayerViewController(ScreenController* player);
  void tabbedDialerViewController(ScreenController* phone);
  // A message over the screen with one "Close" button.
  void presentAlert(const QString& title, const QString& message);

  // The flip-side screen ("showAlternate"): on a phone a modal screen over
  // this one, on a tablet a popover kept in flipsidePopoverController.
  void prepareForSegue(FlipsideSegue& segue);
  void performSegueWithIdentifier(const std::string& identifier);
  void flipsideViewControllerDidFinish(FlipsideViewController* controller) override;
  void togglePopover();
  void popoverControllerDidDismissPopover(PopoverController* popover) override;
  bool isTablet() const;
  QPointer<PopoverController> flipsidePopoverController;
  QPointer<FlipsideViewController> flipsideViewController;  // shown on a phone
  // Actions a layout may wire; they do nothing.
  void curlButtonAction();
  void uncurlButtonAction();

  std::atomic<bool> recordingStarted{false};
  std::atomic<int> maxSpeed{0};  // top speed since activation, km/h
  QPointer<ScreenController> eulaScreen, alertsViewController;
  std::atomic<unsigned> bgTask{0};  // 0: no background task
  platform::TimeOfDay gAppStartTime{0, 0}, gLastOrientationAlert{0, 0};

 protected:
  void viewDidLoad() override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  Q_INVOKABLE void runPostedStep();
  void record(const std::string& call);
  void applyDeviceTable();
  void buildOverlay();
  bool frameGate() const;
  void hideCarpetAndBubble();
  void pushOutContent(const QPixmap& shown, QPoint childStart);
  // Runs `step` on the main thread and waits for it; false (step not run)
  // when the capture is being stopped.
  bool runOnMainAndWait(std::function<void()> step);
  void handleFrame(const velmora::CaptureBuffer& buffer, int64_t takenAtMicros);
  void takeSnapshot(const velmora::CaptureBuffer& buffer);
  void handPreview(const velmora::CaptureBuffer& buffer);
  void initStats();

  DrivingServices mServices;
  DeviceRow mDevice;
  EngineExchange mEx;
  std::vector<std::string> mCalls;
  std::deque<FrameStep> mFrameSteps;
  // A new settings read puts the hood row back to "none": the capture queue,
  // which owns the exchange, takes the request with its next frame.
  std::atomic<bool> mClearHoodRow{false};
  // What other threads posted for the main thread, in order.
  std::mutex mInboxLock;
  std::deque<std::function<void()>> mInbox;

  // The driving screen's lock: the frame counter, the gate, the frame copy,
  // the engine call, the smoothing and the wait for the frame step.
  std::mutex mLock;
  platform::TimeOfDay gImageTimeVal{0, 0}, gLastImageTime{0, 0}, gTempTimeVal{0, 0};
  // Capture stamp of the last frame the engine analysed; unset after a
  // restart of the frame times (activation), when there is no interval yet.
  platform::TimeOfDay gLastAnalysedTimeVal{0, 0};
  bool bHaveAnalysedTime = false;
  FrameStep mPending;  // the frame the capture queue hands to the frame step
  // When the frame in the frame step was taken (microseconds since 1970 on
  // the drive's clock); -1 outside a frame step.
  std::atomic<int64_t> mFrameTakenAtMicros{-1};

  // The wait for the main thread, and its cancellation by a stop.
  struct MainWait;
  std::shared_ptr<MainWait> mMainWait;

  mutable std::mutex mCountsLock;
  CaptureCounts mCounts;

  // The newest considered camera frame for the preview: only the latest is
  // kept, so the preview never queues frames.
  mutable std::mutex mPreviewLock;
  QImage mLatestPreview;
  bool mPreviewPending = false;

  // Recording, application state and navigation.
  void makeMovieRecorder();
  void observeApplicationState();
  // Temporaries of our files that a write cut short left behind.
  void removeStaleTemporaries();
  void observeOrientation();
  void stopObserving();
  // Holds the screen saver off (or lets it act again); a desktop without a
  // way to hold it off is logged once per hold.
  void keepScreenOn(bool on);
  std::unique_ptr<platform::ScreenSaverInhibitor> mOwnScreenSaver;
  // The log says once a run that the screen may dim, not at every return
  // to the foreground.
  bool mSaidNoScreenSaver = false;
  // The warnings' hold times, the ding, weather, fix, route and battery
  // intervals, the app's start and the frame times, all on `now` (the
  // drive's clock); the orientation alert's too when
  // asked.
  void stampTimeOfDayFields(const platform::TimeOfDay& now, bool withOrientationAlert);
  void trackEvent(const char* action);
  void trackPageview(const char* page);
  void setRecordButtonImage(const char* image);
  // What the child screens are handed: `companions` with this screen's own
  // services where it left them empty.
  CompanionServices childServices() const;
  TestViewController* menu() const;
  // Passes the child screens' close reports to the close callbacks above.
  struct ChildReports;
  ChildReports* reports();
  std::shared_ptr<ChildReports> mChildReports;
  // A connection on this screen's upload cache, stopped by `abandon`.
  std::unique_ptr<ServerConnection> serverConnection(
      std::shared_ptr<const UploadAbandon> abandon) const;
  std::unique_ptr<MovieRecorder> mRecorder;
  // The recorder as the movie queue sees it: set and cleared by jobs on the
  // queue, so the queue never reads mRecorder while a stop resets it.
  MovieRecorder* mQueueRecorder = nullptr;
  int mAppStateObserver = 0, mOrientationListener = 0;
  std::unique_ptr<platform::OrientationSource> mFixedOrientation;
  platform::TimeOfDay mActivatedAt{0, 0};
  WorkerThreads mBackgroundWork, mCachedUploadFlushes, mRecordKeeping;
  QTimer* mKeepTimer = nullptr;
  // The payloads waiting for the server: this screen's for its life.
  std::shared_ptr<UploadCache> mUploadCache;
  // Told when the screen goes: its uploads stop (see finishWorkBeforeQuit),
  // the flushes of cached uploads at once, the drive's after a grace.
  std::shared_ptr<UploadAbandon> mUploadAbandon, mFlushAbandon;
  // Drives only in memory last said to be lost at quitting (main thread).
  size_t mLostDrivesTold = 0;
  std::atomic<unsigned> mNextBackgroundTask{0};
  // A new stamp for the frame times, taken by the capture queue (-1: none).
  std::atomic<int64_t> mRestampFrameTimesMicros{-1};

  QPoint mPressAt;
  PreviewView* mPreview = nullptr;
  QWidget* mSettingsView = nullptr;
  QWidget* mCarpet = nullptr;
  QWidget* mScreenView = nullptr;

  // ==== warnings, bubble, carpet, location, settings, weather ====
  bool releaseAlerts();
  void showWarningPicture(const QPixmap& picture, const char* name);
  void fillEventPlace(EventPlace& place) const;
  void loadFlags();
  void setSpeedPlate(int value);
  platform::BatteryReading readBatteryNow() const;
  void playSound(const char* name);
  // Hands weather answers to this screen while it lives; a lookup that ends
  // after the screen is gone drops its answer.
  struct WeatherRelay;
  struct WeatherRelayOwner {
    std::shared_ptr<WeatherRelay> relay;
    ~WeatherRelayOwner();
  } mWeather;
};

#endif
