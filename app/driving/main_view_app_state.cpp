// The driving screen and the application's life: becoming active (a new
// drive, the flush of payloads cached by earlier drives), entering the
// background (the parking spot, the end of a recording, the drive's record
// closed and sent, on a thread of its own) and the device-orientation rule.

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/driving/parking_rule.h"
#include "app/screens/car_locator/parking_spot.h"
#include "app/screens/app_delegate.h"
#include "app/driving/main_view_controller.h"
#include "app/screens/menu/eula_view_controller.h"
#include "app/screens/menu/test_view_controller.h"
#include "app/screens/phone/favorites_view_controller.h"
#include "app/telemetry/drive_keeper.h"
#include "app/telemetry/server_connection.h"
#include "app/telemetry/statistics.h"
#include "platform/application_state.h"
#include "platform/files.h"
#include "platform/location_source.h"
#include "platform/log.h"
#include "platform/settings_store.h"

namespace {

// Orientation alerts are at least this far apart.
constexpr double kOrientationAlertSpacingMs = 5000.0;
// Above this speed a wrongly held device stops the analysis.
constexpr int kOrientationSpeedKmh = 15;

double elapsedMs(const platform::TimeOfDay& a, const platform::TimeOfDay& b) {
  return std::fabs(((b.seconds - a.seconds) * 1000000.0 + (b.micros - a.micros)) / 1000.0);
}

int64_t micros(const platform::TimeOfDay& t) { return t.seconds * 1000000 + t.micros; }

}  // namespace

void MainViewController::observeApplicationState() {
  record("observeApplicationState");
  removeStaleTemporaries();
  if (!mServices.appState) return;
  mAppStateObserver = mServices.appState->addObserver([this](platform::AppStateChange c) {
    if (c == platform::AppStateChange::DidBecomeActive)
      applicationDidBecomeActive();
    else
      applicationDidBecomeEnterBackground();
  });
}

void MainViewController::removeStaleTemporaries() {
  // Start-up: what a crash left half-written of our own files goes; the
  // documents folder is the user's too, and nothing else there is touched.
  if (mUploadCache)
    mUploadCache->removeStaleTemporaries([](const std::string& name) {
      return name == EulaViewController::kMarkerFile || name == kParkingSpotFile ||
             name == FavoritesViewController::kFavoritesFile;
    });
  // The settings file's folder, wherever the store the screen reads lives.
  if (mServices.defaults)
    platform::SettingsStore::removeStaleTemporaries(mServices.defaults->path());
}

void MainViewController::observeOrientation() {
  record("observeOrientation");
  platform::OrientationSource* source = mServices.orientation;
  if (!source) {
    mFixedOrientation = std::make_unique<platform::ScriptedOrientationSource>();
    source = mFixedOrientation.get();
  }
  mOrientationListener =
      source->addListener([this](platform::DeviceOrientation o) { orientationChanged(o); });
}

void MainViewController::stopObserving() {
  if (mAppStateObserver && mServices.appState)
    mServices.appState->removeObserver(mAppStateObserver);
  mAppStateObserver = 0;
  platform::OrientationSource* source =
      mServices.orientation ? mServices.orientation : mFixedOrientation.get();
  if (mOrientationListener && source) source->removeListener(mOrientationListener);
  mOrientationListener = 0;
}

void MainViewController::trackEvent(const char* action) {
  // The app delegate sends it (and logs a failure); without one it is lost.
  if (mServices.app)
    mServices.app->trackEvent(action);
  else
    platform::logDebug("error in trackEvent");
}

void MainViewController::trackPageview(const char* page) {
  AppDelegate* app = mServices.app;
  platform::Analytics* tracker = app ? app->services().tracker.get() : nullptr;
  if (!tracker || !tracker->trackPageview(page)) platform::logDebug("error in trackPageview");
}

std::unique_ptr<ServerConnection> MainViewController::serverConnection(
    std::shared_ptr<const UploadAbandon> abandon) const {
  std::unique_ptr<ServerConnection> connection =
      mServices.makeServerConnection
          ? mServices.makeServerConnection()
          : std::make_unique<ServerConnection>(ServerAddress::fromSettings(), mUploadCache);
  if (connection) connection->abandonWith(std::move(abandon));
  return connection;
}

void MainViewController::stampTimeOfDayFields(const platform::TimeOfDay& now,
                                              bool withOrientationAlert) {
  // The frame times belong to the capture queue: it takes the new stamp
  // with its next frame (the main thread never takes the screen's lock).
  mRestampFrameTimesMicros = micros(now);
  gAppStartTime = now;
  gDingTime = gLdwLeftTime = gLdwRightTime = gRedTime = gYellowTime = now;
  gWeatherTime = gLastGpsTime = gLastGpsStatisticsTime = gLastBatteryCheck = now;
  if (withOrientationAlert) gLastOrientationAlert = now;
}

void MainViewController::resetTimers() {
  record("resetTimers");
  stampTimeOfDayFields(platform::driveTime(), true);
  // The last fix counts for the parking spot only from here on (fixes carry
  // the time of day they were taken).
  mActivatedAt = platform::timeOfDay();
  latitude = longitude = altitude = verticalAccuracy = horizonyalAccuracy = course = 0.0;
  maxSpeed = 0;
}

void MainViewController::applicationDidBecomeActive() {
  record("applicationDidBecomeActive");
  keepScreenOn(true);
  bOrientationOK = true;
  resetTimers();
  hideCarpetAndBubble();
  resetBubbleState();
  framesCount = 0;
  if (TestViewController* m = menu()) m->bTestModeFromIntroduction = false;
  removeTestModeUI();
  trackPageview("/app_active");
  trackEvent("Active");
  initStats();
  // Payloads of earlier drives, whatever "SendStatistics" says now: they
  // were only cached while it was on. A user who has not accepted the user
  // agreement sends nothing: what is cached stays for a start after it.
  if (checkEulaAgree())
    mCachedUploadFlushes.start(
        [delay = mServices.cachedUploadDelay,
         connection = serverConnection(mFlushAbandon)]() mutable {
          flushCachedUploads(delay, std::move(connection));
        });
  updateTimeAndBattery();
}

void MainViewController::applicationDidBecomeEnterBackground() {
  record("applicationDidBecomeEnterBackground");
  keepScreenOn(false);  // out of sight, the desktop may blank the screen again
  setRecordButtonImage("VLM_iph_vid.cam_btn_reg.png");
  hideCarpetAndBubble();
  resetBubbleState();

  // The drive's record leaves the process-wide slot now: a return to the
  // foreground while the work below runs starts a record of its own instead
  // of continuing (and losing) this one.
  std::shared_ptr<Statistics> drive = Statistics::DetachInstance();
  // What the work reads of the screen, as it is now.
  const bool parked = parkingRuleApplies(maxSpeed, origSpeedKmh, bTestMode, framesCount);
  platform::LocationFix fix;
  const bool haveFix = mServices.location && mServices.location->lastFix(fix) &&
                       fix.hasCoordinate && fix.timeMicros >= micros(mActivatedAt);
  // A drive whose user never accepted the user agreement (the window
  // closed on it) is neither sent nor kept for a later start.
  const bool send = bSendStatistics && checkEulaAgree();
  std::unique_ptr<ServerConnection> connection = send ? serverConnection(mUploadAbandon) : nullptr;

  mBackgroundWork.start(
      [this, drive, parked, haveFix, fix, send, connection = std::move(connection)]() mutable {
        beginBackgroundUpdateTask();
        if (parked && haveFix) saveParking(fix.longitude, fix.latitude);
        if (recordingStarted) {
          stopRecording();
          recordingStarted = false;
        }
        if (drive)
          closeDrive(drive, mFps.getAverage(), mAlgorithmTime.getAverage(), send,
                     std::move(connection));
        endBackgroundUpdateTask();
      });
}

void MainViewController::startKeepingRecord(const std::shared_ptr<Statistics>& drive) {
  if (!drive || drive->Keeper() || mServices.recordKeptEvery.count() <= 0) return;
  if (!mKeepTimer) {
    mKeepTimer = new QTimer(this);
    // Looked at every second (each interval, when shorter); the keeper
    // says when its interval has passed.
    mKeepTimer->setInterval(std::min(mServices.recordKeptEvery, std::chrono::milliseconds(1000)));
    connect(mKeepTimer, &QTimer::timeout, this, [this] { keepRecordIfDue(); });
  }
  mKeepTimer->start();
  // Nothing of the drive goes to disk before the user agreement is
  // accepted, nor while it is not to be sent; the timer's ticks start
  // keeping it once both hold.
  if (!bSendStatistics || !checkEulaAgree()) return;
  drive->KeepWith(std::make_shared<DriveKeeper>(mUploadCache, drive->mClassName,
                                                mServices.recordKeptEvery,
                                                mServices.recordKeptClock));
}

void MainViewController::keepRecordIfDue() {
  const std::shared_ptr<Statistics> drive = Statistics::GetInstance();
  if (!drive || mRecordKeeping.working() > 0) return;
  const std::shared_ptr<DriveKeeper> keeper = drive->Keeper();
  if (!bSendStatistics) {
    // Turned off during the drive: it is not to be sent, nor kept for it.
    if (!keeper) return;
    drive->KeepWith(nullptr);
    mRecordKeeping.start([keeper] {
      keeper->discard();
      keeper->release();
    });
    return;
  }
  if (!keeper) {
    startKeepingRecord(drive);
    return;
  }
  if (!keeper->due()) return;
  {
    // As the close would store them, so a kept state has them too.
    auto l = drive->lock();
    drive->mAverageFrameRate = mFps.getAverage();
    drive->mAverageAlgTime = mAlgorithmTime.getAverage();
  }
  mRecordKeeping.start([drive] { keepDriveSoFar(*drive); });
}

bool MainViewController::saveParking(double longitude, double latitude) {
  return writeParkingSpot(longitude, latitude);  // a failure is logged there
}

void MainViewController::beginBackgroundUpdateTask() {
  // The desktop gives background work all the time it needs: nothing
  // expires, and the app waits for the work before it exits.
  bgTask = ++mNextBackgroundTask;
}

void MainViewController::endBackgroundUpdateTask() { bgTask = 0; }

void MainViewController::waitForBackgroundWork() { mBackgroundWork.joinAll(); }

void MainViewController::waitForCachedUploadFlushes() { mCachedUploadFlushes.joinAll(); }

void MainViewController::finishWorkBeforeQuit() {
  // The flushes send only what earlier drives left on disk, where it stays
  // whatever they did not deliver: nothing is worth holding the close for.
  mFlushAbandon->abandon();
  // A server that took the drive's upload and never answers would hold the
  // close for the whole time-out: after a short grace the transfer is
  // dropped.
  const bool ended = mBackgroundWork.waitUntilEnded(mServices.quitUploadGrace);
  if (!ended) {
    platform::logLine("Quitting: the statistics upload has not ended after %lld ms; it is "
                      "abandoned and what it did not deliver stays cached for the next start",
                      static_cast<long long>(mServices.quitUploadGrace.count()));
    mUploadAbandon->abandon();
  }
  waitForBackgroundWork();
  waitForCachedUploadFlushes();
  mRecordKeeping.joinAll();
  // Uploads of a screen loaded again start unhindered.
  if (!ended) mUploadAbandon = std::make_shared<UploadAbandon>();
  mFlushAbandon = std::make_shared<UploadAbandon>();
  // The view's unload and the screen's end both come here: the same loss
  // is told once.
  const size_t lost = mUploadCache->payloadsOnlyInMemory();
  if (lost != 0 && lost != mLostDrivesTold)
    platform::logLine("Quitting: %zu drive(s) could not be kept on disk and are lost", lost);
  mLostDrivesTold = lost;
}

void MainViewController::orientationChanged(platform::DeviceOrientation orientation) {
  bOrientationOK = true;
  if (orientation == platform::DeviceOrientation::LandscapeHomeRight) return;
  AppDelegate* app = mServices.app;
  if (origSpeedKmh <= kOrientationSpeedKmh || (app && app->bDontShowOrientationAlert)) return;
  bOrientationOK = false;
  hideCarpetAndBubble();
  resetBubbleState();
  const platform::TimeOfDay now = platform::driveTime();
  if (elapsedMs(gLastOrientationAlert, now) > kOrientationAlertSpacingMs) {
    gLastOrientationAlert = now;
    presentAlert("Wrong Device Orientation",
                 "Please place your iPhone in landscape orientation such that the home button "
                 "is on the right");
  }
}
