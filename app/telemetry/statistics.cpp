/*
 * Builds and tracks one drive's statistics record, from the first report to the document that is
 * uploaded or kept on disk. A process-wide current record sits behind a mutex. Each time total is
 * a 32-bit wrap-around sum of the intervals a state was on, averages are running means, and event
 * lists are filled while driving. Serialize writes the general fields, then one text per event
 * entry; when the total passes kMaxDocumentBytes it strips pictures, thins the route and drops the
 * oldest entries before joining them. The free functions start a drive (initStats), end it and
 * pass it to a ServerConnection or its DriveKeeper (closeDrive, closeDriveOnDisk), and store
 * interim payloads (keepDriveSoFar). StartTimeMeasurements and StartDriving must come before the
 * Set calls, and EndTimeMeasurements before a final Serialize.
 */
#include "app/telemetry/statistics.h"

#include <algorithm>
#include <ctime>

#include "app/telemetry/constants.h"
#include "app/telemetry/drive_keeper.h"
#include "app/telemetry/server_connection.h"
#include "platform/log.h"
#include "platform/settings_store.h"

// Well within what one upload carries, compressed or not.
static_assert(Statistics::kMaxDocumentBytes + (1u << 20) < UploadCache::kMaxPayloadBytes,
              "a record at its limit must fit one upload");

namespace {

// Guards gInstance only. Each accessor holds it just long enough to swap or read the pointer, so
// callers use the returned shared_ptr after the lock is released.
std::mutex gInstanceLock;
std::shared_ptr<Statistics> gInstance;

// Durations are 32-bit: the difference of the low 32 bits of two times,
// added with wrap-around rather than signed overflow.
void addElapsed(int& field, int64_t now, int64_t since) {
  // Unsigned subtraction gives the elapsed time even across a wrap of the low 32 bits. With since
  // ending in 0xFFFFFF00 and now ending in 0x00000100, delta is 0x200, that is 512.
  const uint32_t delta = static_cast<uint32_t>(now) - static_cast<uint32_t>(since);
  // The sum is done unsigned and cast back, so a total that passes INT_MAX wraps instead of
  // overflowing signed arithmetic.
  field = static_cast<int>(static_cast<uint32_t>(field) + delta);
}

// One two-state measure: count the interval that ends (into `onTime` when
// the state was on), then start a new interval on a change or a first report.
void reportState(bool value, bool& flag, int64_t& switchTime, int* onTime, int64_t now) {
  // Only an interval spent on is counted, and only once a switch time exists (0 means never
  // reported). Example: on since 1000, reported off at 1600, so *onTime grows by 600.
  if (switchTime > 0 && value != flag && flag && onTime) addElapsed(*onTime, now, switchTime);
  // Repeating the current value keeps the old switch time, so the running interval is not split. A
  // first report only records the state and the time.
  if (switchTime == 0 || value != flag) {
    switchTime = now;
    flag = value;
  }
}

std::string dateText(int64_t millis) {
  const time_t seconds = static_cast<time_t>(millis / 1000);
  tm local{};
  // Empty text when the time cannot be converted to local time.
  if (!localtime_r(&seconds, &local)) return std::string();
  char text[32];
  // The format yields 15 characters, well within the buffer. strftime returns 0 when the text does
  // not fit, which would give an empty string.
  const size_t n = std::strftime(text, sizeof text, "%Y%m%d %H%M%S", &local);
  return std::string(text, n);
}

// Course and position of an event, in the order every entry lists them.
std::string placeElements(const EventPlace& e) {
  using S = SerializedData;
  // Shared by Alert, LDWAlert, AccEvent and SnapshotInfo entries, so their position fields always
  // come in this order.
  return S::AddElementFloat("Bearing", e.mBearing) + S::AddElementDouble("Longitude", e.mLongitude) +
         S::AddElementDouble("Latitude", e.mLatitude) + S::AddElementInt("Altitude", e.mAltitude) +
         S::AddElementFloat("GpsAccuracy", e.mGpsAccuracy);
}

}  // namespace

OptText AccEventDescription(int code) {
  static const char* const kNames[] = {"None",     "MediumBrake", "HardBrake", "MediumAcc",
                                       "HardAcc",  "LeftTurn",    "RightTurn"};
  // Codes outside 0..6 give no text rather than indexing past the table.
  if (code < 0 || code > 6) return std::nullopt;
  return std::string(kNames[code]);
}

// The alert, distance and battery thresholds start at the limit constants; initStats overwrites
// the alert ones from the drive setup.
Statistics::Statistics()
    : SerializedData(UploadCache::kDriveRecordType),
      mYellowAlert(YellowCrashAlertLimit),
      mRedAlert(RedCrashAlertLimit),
      mBubbleAlertTime(RedDistanceAlertLimit),
      mLowBattery(LowBatteryThreshold),
      mVeryLowBattery(VeryLowBatteryThreshold) {}

Statistics::~Statistics() = default;

// Replaces the current record unconditionally. The old one is moved into `previous` so that its
// destruction, which may free long event lists and a keeper, runs after the lock is released and
// does not block other accessors.
std::shared_ptr<Statistics> Statistics::NewInstance() {
  auto record = std::make_shared<Statistics>();
  std::shared_ptr<Statistics> previous;
  {
    std::lock_guard<std::mutex> lock(gInstanceLock);
    previous = std::move(gInstance);
    gInstance = record;
  }
  return record;  // `previous` is released outside the lock
}

// Null when no drive is current, for example after DetachInstance.
std::shared_ptr<Statistics> Statistics::GetInstance() {
  std::lock_guard<std::mutex> lock(gInstanceLock);
  return gInstance;
}

// The check and the creation happen under one lock, so two callers cannot both create a record.
// `created` tells the caller whether it is the one that must fill it.
std::shared_ptr<Statistics> Statistics::NewInstanceIfNone(bool* created) {
  std::lock_guard<std::mutex> lock(gInstanceLock);
  if (created) *created = !gInstance;
  if (!gInstance) gInstance = std::make_shared<Statistics>();
  return gInstance;
}

// The detached pointer is dropped at once; the record itself lives on while any other holder keeps
// it.
void Statistics::DumpInstance() { DetachInstance(); }

std::shared_ptr<Statistics> Statistics::DetachInstance() {
  std::lock_guard<std::mutex> lock(gInstanceLock);
  // Moving out leaves gInstance null, so later GetInstance calls return null until a new record is
  // made.
  return std::move(gInstance);
}

int Statistics::sinceStart(int64_t now) const {
  // Event timestamps are measured from mInternalStartTime with the same 32-bit wrap-around as
  // addElapsed.
  return static_cast<int>(static_cast<uint32_t>(now) - static_cast<uint32_t>(mInternalStartTime));
}

// lock() is taken again by InitTimeStats while it is held here, and likewise in Serialize,
// SerializeSoFar and initStats, so it has to allow re-entry by the same thread.
void Statistics::StartTimeMeasurements() {
  auto l = lock();
  mStartTime = Constants::GetCurrentTime();
  // Visibility is taken as background until StartDriving says otherwise.
  mInBackground = true;
  InitTimeStats();
}

void Statistics::StartDriving(bool autoActivated, bool inBackground, bool cameraOn) {
  auto l = lock();
  const int64_t now = Constants::GetCurrentTime();
  // When more than 500000 has passed since the last start time, the record's start moves to the
  // drive's start.
  if (now - mStartTime > 500000) mStartTime = now;
  mInBackground = inBackground;
  mAutoActivated = autoActivated;
  mDriveStartTime = now;
  InitTimeStats();
  // The augmented and button-board interval is opened only for a drive that starts in the
  // foreground; otherwise EndTimeMeasurements adds neither total.
  if (!inBackground) mLastAugmentedSwitchTime = mInternalStartTime;
  mCameraOn = cameraOn;
  // The camera interval always opens at the drive's start, so camera time counts from here
  // whenever mCameraOn is set.
  mLastCameraSwitchTime = mInternalStartTime;
}

void Statistics::InitTimeStats() {
  auto l = lock();
  const int64_t now = Constants::GetCurrentTime();
  // Visibility time always has an open interval. A switch time of 0 on the other measures means no
  // interval is open until its state is first reported.
  mInternalStartTime = mLastVisibilitySwitchTime = now;
  mLastCameraSwitchTime = mLastAugmentedSwitchTime = mLastDayNightSwitchTime = 0;
  mLastAlgorithmSwitchTime = mLastLaneDetectSwitchTime = mLastCarDetectSwitchTime = 0;
  mForegroundTime = mBackgroundTime = mCameraTime = mAugmentedTime = mButtonBoardTime = 0;
  mDayTime = mNightTime = mAlgorithmTime = mLaneDetectTime = mCarDetectTime = 0;
}

// Adds each open interval up to now but leaves the switch times as they are, so a second call
// would add the same intervals again. SerializeSoFar restores the totals for that reason.
void Statistics::EndTimeMeasurements() {
  auto l = lock();
  const int64_t now = Constants::GetCurrentTime();
  mEndTime = now;
  addElapsed(mInBackground ? mBackgroundTime : mForegroundTime, now, mLastVisibilitySwitchTime);
  if (mCameraOn && mLastCameraSwitchTime > 0) addElapsed(mCameraTime, now, mLastCameraSwitchTime);
  if (mLastDayNightSwitchTime > 0)
    addElapsed(mIsNight ? mNightTime : mDayTime, now, mLastDayNightSwitchTime);
  if (mLastAugmentedSwitchTime > 0)
    addElapsed(mInButtonBoard ? mButtonBoardTime : mAugmentedTime, now, mLastAugmentedSwitchTime);
  if (mAlgorithmActive && mLastAlgorithmSwitchTime > 0)
    addElapsed(mAlgorithmTime, now, mLastAlgorithmSwitchTime);
  if (mLaneDetected && mLastLaneDetectSwitchTime > 0)
    addElapsed(mLaneDetectTime, now, mLastLaneDetectSwitchTime);
  if (mCarDetected && mLastCarDetectSwitchTime > 0)
    addElapsed(mCarDetectTime, now, mLastCarDetectSwitchTime);
}

void Statistics::SetAlgorithmActive(bool active) {
  auto l = lock();
  const int64_t now = Constants::GetCurrentTime();
  // Turning the engine off closes its interval, forces lane and car detection off (counting any
  // open on-interval) and closes the day/night interval.
  if (mLastAlgorithmSwitchTime > 0 && mAlgorithmActive && !active) {
    addElapsed(mAlgorithmTime, now, mLastAlgorithmSwitchTime);
    reportState(false, mLaneDetected, mLastLaneDetectSwitchTime, &mLaneDetectTime, now);
    reportState(false, mCarDetected, mLastCarDetectSwitchTime, &mCarDetectTime, now);
    // Day and night time stop while the engine is off.
    if (mLastDayNightSwitchTime > 0)
      addElapsed(mIsNight ? mNightTime : mDayTime, now, mLastDayNightSwitchTime);
    mLastDayNightSwitchTime = now;
  } else if (mLastAlgorithmSwitchTime > 0 && !mAlgorithmActive && active) {
    // Turning back on restarts the day/night interval at now, so the off period is skipped.
    // Example: night since 1000, off at 1500 adds 500; on at 4000 and off at 4300 adds 300, and
    // the 2500 between is not counted.
    if (mLastDayNightSwitchTime > 0) mLastDayNightSwitchTime = now;
  }
  // nullptr, because the algorithm total was already added in the off branch above; this call only
  // records the new state and its switch time.
  reportState(active, mAlgorithmActive, mLastAlgorithmSwitchTime, nullptr, now);
}

void Statistics::SetDayOrNight(bool night) {
  auto l = lock();
  const int64_t now = Constants::GetCurrentTime();
  // Unlike reportState, both states have a total, so day time and night time each grow on a
  // change.
  if (mLastDayNightSwitchTime > 0 && night != mIsNight)
    addElapsed(mIsNight ? mNightTime : mDayTime, now, mLastDayNightSwitchTime);
  if (mLastDayNightSwitchTime == 0 || night != mIsNight) {
    mLastDayNightSwitchTime = now;
    mIsNight = night;
  }
}

void Statistics::SetLaneDetected(bool detected) {
  auto l = lock();
  reportState(detected, mLaneDetected, mLastLaneDetectSwitchTime, &mLaneDetectTime,
              Constants::GetCurrentTime());
}

void Statistics::SetCarDetected(bool detected) {
  auto l = lock();
  reportState(detected, mCarDetected, mLastCarDetectSwitchTime, &mCarDetectTime,
              Constants::GetCurrentTime());
}

void Statistics::SetSpeed(float speed) {
  auto l = lock();
  if (mMaxSpeed < speed) mMaxSpeed = speed;
  const float n = static_cast<float>(mSpeedCounter);
  // Running mean: (old*n + x)/(n+1). Example: average 50 over 3 samples, then 70 gives (150+70)/4
  // = 55.
  mAverageSpeed = (mAverageSpeed * n + speed) / (n + 1.0f);
  ++mSpeedCounter;
}

void Statistics::SetTimeGap(float gap) {
  auto l = lock();
  const float n = static_cast<float>(mTimeGapCounter);
  mAverageTimeGap = (mAverageTimeGap * n + gap) / (n + 1.0f);
  ++mTimeGapCounter;
}

// The returned event is also held in mAlerts, so the caller fills its fields afterwards and
// Serialize sees them; the same holds for CreateLDWAlert and CreateLocation.
std::shared_ptr<Alert> Statistics::CreateAlert() {
  auto l = lock();
  auto event = std::make_shared<Alert>();
  event->mTimestamp = sinceStart(Constants::GetCurrentTime());
  mAlerts.push_back(event);
  return event;
}

std::shared_ptr<LDWAlert> Statistics::CreateLDWAlert() {
  auto l = lock();
  auto event = std::make_shared<LDWAlert>();
  event->mTimestamp = sinceStart(Constants::GetCurrentTime());
  mLDWAlerts.push_back(event);
  return event;
}

std::shared_ptr<Location> Statistics::CreateLocation() {
  auto l = lock();
  auto event = std::make_shared<Location>();
  event->mTimestamp = sinceStart(Constants::GetCurrentTime());
  mRoute.push_back(event);
  return event;
}

void Statistics::AddBatteryInfo(float level, float temp, bool charging) {
  auto l = lock();
  auto event = std::make_shared<BatteryInfo>();
  event->mTimestamp = sinceStart(Constants::GetCurrentTime());
  event->mLevel = level;
  event->mTemperature = temp;
  event->mCharging = charging;
  mBattery.push_back(event);
}

void Statistics::KeepWith(std::shared_ptr<DriveKeeper> keeper) {
  auto l = lock();
  mKeeper = std::move(keeper);
}

std::shared_ptr<DriveKeeper> Statistics::Keeper() const {
  auto l = lock();
  return mKeeper;
}

// Writes an interim document without ending the drive. EndTimeMeasurements moves only mEndTime and
// the totals, so those are saved and put back, while the switch times it leaves alone keep the
// intervals running.
std::string Statistics::SerializeSoFar() {
  auto l = lock();
  // Closing the measurements changes only the end time and the totals:
  // they are put back once the document is written.
  const int64_t endTime = mEndTime;
  // Must list every total EndTimeMeasurements adds to; one missing here would stay inflated after
  // each interim document.
  int* const totals[] = {&mForegroundTime, &mBackgroundTime, &mCameraTime,  &mAugmentedTime,
                         &mButtonBoardTime, &mDayTime,        &mNightTime,   &mAlgorithmTime,
                         &mLaneDetectTime,  &mCarDetectTime};
  int saved[sizeof totals / sizeof totals[0]];
  for (size_t i = 0; i < sizeof totals / sizeof totals[0]; ++i) saved[i] = *totals[i];
  EndTimeMeasurements();
  std::string document = Serialize();
  mEndTime = endTime;
  for (size_t i = 0; i < sizeof totals / sizeof totals[0]; ++i) *totals[i] = saved[i];
  return document;
}

std::string Statistics::Serialize() {
  // Taken again when Serialize is called from SerializeSoFar, which already holds the lock.
  auto l = lock();
  using S = SerializedData;
  std::string d;
  d.reserve(4096);
  d += S::StartXML();
  d += S::StartElement("Run");
  d += S::StartElement("General");
  d += S::AddElement("UserId", mUserId);
  d += S::AddElement("AppVersion", mAppVersion);
  d += S::AddElement("Model", mModel);
  d += S::AddElement("FirmwareVersion", mFirmwareVersion);
  d += S::AddElement("CPU", mCPU);
  d += S::AddElementInt("MemorySize", mMemorySize);
  d += S::AddElement("ScreenRes", mScreenRes);
  d += S::AddElement("PreviewSize", mPreviewSize);
  d += S::AddElement("ViewAngle", mViewAngle);
  d += S::AddElementBool("AutoActivation", mAutoActivation);
  d += S::AddElementBool("BringToFront", mBringToFront);
  d += S::AddElementBool("AutoCloseApp", mAutoCloseApp);
  d += S::AddElementBool("BgWhenMounted", mBgWhenMounted);
  d += S::AddElementInt("HoodVisibility", mHoodVisibility);
  d += S::AddElementInt("DistanceChange", mDistanceChange);
  d += S::AddElement("CarInfoType", mCarInfoType);
  d += S::AddElement("SpeedUnits", mSpeedUnits);
  d += S::AddElement("TemperatureUnits", mTempUnits);
  d += S::AddElementBool("MaxVolume", mMaxVolume);
  d += S::AddElementBool("BubbleAlert", mBubbleAlert);
  d += S::AddElementBool("LDWActive", mLDWActive);
  d += S::AddElementBool("ActiveSound", mActiveSound);
  d += S::AddElementBool("UseSpeaker", mUseSpeaker);
  d += S::AddElement("PhoneApp", mPhoneApp);
  d += S::AddElement("NavigationApp", mNavApp);
  d += S::AddElement("MusicApp", mMusicApp);
  d += S::AddElement("GalleryApp", mGalleryApp);
  d += S::AddElementBool("FacebookShare", mFacebookShare);
  d += S::AddElementBool("NeverShare", mNeverShare);
  d += S::AddElementBool("BurstMode", mBurstMode);
  d += S::AddElementFloat("YellowAlert", mYellowAlert);
  d += S::AddElementFloat("RedAlert", mRedAlert);
  d += S::AddElementFloat("BubbleAlertTime", mBubbleAlertTime);
  d += S::AddElementInt("SpeedLimit", mSpeedLimit);
  d += S::AddElementInt("LowBattery", mLowBattery);
  d += S::AddElementInt("VeryLowBattery", mVeryLowBattery);
  d += S::AddElement("SaveParking", mSaveParking);
  d += S::AddElementBool("ShowParking", mShowParking);
  d += S::AddElementBool("ShowSummary", mShowSummary);
  d += S::AddElementBool("OppositeDisplay", mOppositeDisplay);
  d += S::AddElementBool("ShowLevels", mShowLevels);
  d += S::AddElementBool("ShowPoints", mShowPoints);
  d += S::AddElementBool("UsedNarrator", mUsedNarrator);
  d += S::AddElementBool("Rated", mRated);
  d += S::AddElementBool("Liked", mLiked);
  d += S::AddElementBool("Shared", mShared);
  d += S::AddElementBool("Accessories", mAccessories);
  d += S::AddElementBool("Help", mHelp);
  d += S::AddElement("AccountName", mAccountName);
  d += S::AddElement("AccountType", mAccountType);
  d += S::AddElement("Birthday", mBirthday);
  // Codes 1 and 2 name the gender; any other value is sent as NotSet.
  d += S::AddElement("Gender", std::string(mGender == 1   ? "Male"
                                           : mGender == 2 ? "Female"
                                                          : "NotSet"));
  d += S::AddElement("StartTime", dateText(mStartTime));
  d += S::AddElement("EndTime", dateText(mEndTime));
  d += S::AddElement("DriveStartTime", dateText(mDriveStartTime));
  d += S::AddElementInt("ForegroundTime", mForegroundTime);
  d += S::AddElementInt("BackgroundTime", mBackgroundTime);
  d += S::AddElementInt("CameraTime", mCameraTime);
  d += S::AddElementInt("AugmentedTime", mAugmentedTime);
  d += S::AddElementInt("ButtonBoardTime", mButtonBoardTime);
  d += S::AddElementInt("DayTime", mDayTime);
  d += S::AddElementInt("NightTime", mNightTime);
  d += S::AddElementInt("AlgorithmTime", mAlgorithmTime);
  d += S::AddElementInt("LaneDetectTime", mLaneDetectTime);
  d += S::AddElementInt("CarDetectTime", mCarDetectTime);
  d += S::AddElementFloat("InitialCalibration", mInitialCalibration);
  d += S::AddElementFloat("AverageFrameRate", mAverageFrameRate);
  d += S::AddElementFloat("AverageAlgTime", mAverageAlgTime);
  d += S::AddElementFloat("MaxSpeed", mMaxSpeed);
  d += S::AddElementFloat("AverageSpeed", mAverageSpeed);
  d += S::AddElementFloat("AverageTimeGap", mAverageTimeGap);
  d += S::AddElement("Country", mCountry);
  d += S::AddElement("City", mCity);
  d += S::AddElement("Weather", mWeather);
  d += S::AddElementInt("BubbleAlerts", mBubbleAlerts);
  d += S::AddElementInt("UserSnapshots", mUserSnapshots);
  d += S::AddElementInt("UserVideos", mUserVideos);
  d += S::AddElementInt("PhoneActivations", mPhoneActivations);
  d += S::AddElementInt("NavActivations", mNavActivations);
  d += S::AddElementInt("MusicActivations", mMusicActivations);
  d += S::AddElementInt("GalleryActivations", mGalleryActivations);
  d += S::AddElementBool("AutoActivated", mAutoActivated);
  d += S::AddElementBool("TestMode", mTestMode);
  // A float score sent as a whole number; out-of-range values cannot be
  // converted and are sent as 0.
  const bool pointsFit = mSafetyPoints > -2147483520.0f && mSafetyPoints < 2147483520.0f;
  d += S::AddElementInt("SafetyPoints", pointsFit ? static_cast<int>(mSafetyPoints) : 0);
  d += S::EndElement("General");

  // The event lists, one text per entry, so a record above the size limit
  // can be cut down before it is joined.
  struct Entry {
    int timestamp;
    std::string text;
    std::string bare;  // the same without its picture; empty when it has none
    bool kept = true;
  };
  // The bare form is made only when the picture is non-empty. An empty bare means there is nothing
  // to strip, and the picture pass skips that entry.
  auto withPicture = [](std::string head, const OptText& snapshot, const char* end) {
    Entry e{0, head + S::AddElement("Snapshot", snapshot) + S::EndElement(end),
            snapshot && !snapshot->empty() ? head + S::AddElement("Snapshot", std::string()) +
                                                 S::EndElement(end)
                                           : std::string()};
    return e;
  };
  // The enum order is the order of the lists in the document and must match kListNames.
  enum { kAlerts, kLDWAlerts, kAccEvents, kStops, kRoute, kBattery, kSnapshots, kLists };
  static const char* const kListNames[kLists] = {"Alerts", "LDWAlerts",    "AccEvents",
                                                 "Stops",  "Route",        "Battery",
                                                 "SnapshotList"};
  std::vector<Entry> lists[kLists];
  for (const auto& a : mAlerts) {
    Entry e = withPicture(
        S::StartElement("Alert") + S::AddElementInt("Timestamp", a->mTimestamp) +
            S::AddElementBool("RedAlert", a->mRedAlert) +
            S::AddElementFloat("Distance", a->mDistance) +
            S::AddElementFloat("ImpactTime", a->mImpactTime) +
            S::AddElementFloat("MinDistance", a->mMinDistance) +
            S::AddElementFloat("MinImpactTime", a->mMinImpactTime) +
            S::AddElementInt("ResponseTime", a->mResponseTime) +
            S::AddElementFloat("Speed", a->mSpeed) + S::AddElementFloat("LastSpeed", a->mLastSpeed) +
            placeElements(*a),
        a->mSnapshot, "Alert");
    e.timestamp = a->mTimestamp;
    lists[kAlerts].push_back(std::move(e));
  }
  for (const auto& a : mLDWAlerts) {
    Entry e = withPicture(
        S::StartElement("LDWAlert") + S::AddElementInt("Timestamp", a->mTimestamp) +
            S::AddElementInt("StartValue", a->mStartValue) +
            S::AddElementInt("EndValue", a->mEndValue) +
            S::AddElementInt("Duration", a->mDuration) + S::AddElementFloat("Speed", a->mSpeed) +
            placeElements(*a),
        a->mSnapshot, "LDWAlert");
    e.timestamp = a->mTimestamp;
    lists[kLDWAlerts].push_back(std::move(e));
  }
  for (const auto& a : mAccEvents) {
    Entry e = withPicture(S::StartElement("AccEvent") +
                              S::AddElementInt("Timestamp", a->mTimestamp) +
                              S::AddElement("Event", AccEventDescription(a->mEvent)) +
                              S::AddElementFloat("Speed", a->mSpeed) + placeElements(*a),
                          a->mSnapshot, "AccEvent");
    e.timestamp = a->mTimestamp;
    lists[kAccEvents].push_back(std::move(e));
  }
  // Stops, route points, battery and snapshot info carry no picture, so their bare form stays
  // empty.
  for (const auto& s : mStops)
    lists[kStops].push_back(Entry{s->mTimestamp,
                                  S::StartElement("Stop") +
                                      S::AddElementInt("Timestamp", s->mTimestamp) +
                                      S::AddElementInt("Duration", s->mDuration) +
                                      S::EndElement("Stop"),
                                  std::string()});
  // A route point is one compact line: timestamp, speed, bearing, longitude, latitude (6
  // decimals), altitude, accuracy and horizon.
  for (const auto& p : mRoute)
    lists[kRoute].push_back(Entry{
        p->mTimestamp,
        S::StartElement("L") + std::to_string(p->mTimestamp) + "," + S::FixedText(p->mSpeed, 2) +
            "," + S::FixedText(p->mBearing, 2) + "," + S::FixedText(p->mLongitude, 6) + "," +
            S::FixedText(p->mLatitude, 6) + "," + std::to_string(p->mAltitude) + "," +
            S::FixedText(p->mGpsAccuracy, 2) + "," + S::FixedText(p->mHorizon, 2) +
            S::EndElement("L"),
        std::string()});
  for (const auto& b : mBattery)
    lists[kBattery].push_back(Entry{b->mTimestamp,
                                    S::StartElement("BatteryInfo") +
                                        S::AddElementInt("Timestamp", b->mTimestamp) +
                                        S::AddElementFloat("Level", b->mLevel) +
                                        S::AddElementFloat("Temperature", b->mTemperature) +
                                        S::AddElementBool("Charging", b->mCharging) +
                                        S::EndElement("BatteryInfo"),
                                    std::string()});
  for (const auto& s : mSnapshots)
    lists[kSnapshots].push_back(Entry{s->mTimestamp,
                                      S::StartElement("SnapshotInfo") +
                                          S::AddElementInt("Timestamp", s->mTimestamp) +
                                          S::AddElement("URL", s->mURL) +
                                          S::AddElementFloat("Speed", s->mSpeed) +
                                          placeElements(*s) +
                                          S::AddElementFloat("Horizon", s->mHorizon) +
                                          S::EndElement("SnapshotInfo"),
                                      std::string()});
  // The record's last picture is kept apart so it can be dropped on its own after the entries'
  // pictures.
  std::string lastPicture = S::AddElement("Snapshot", mSnapshot);

  // Counts everything that will be joined except the Trimmed note, which is why the limit below
  // keeps 1024 bytes spare.
  size_t total = d.size() + lastPicture.size() + S::EndElement("Run").size();
  for (int k = 0; k < kLists; ++k) {
    total += S::StartElement(kListNames[k]).size() + S::EndElement(kListNames[k]).size();
    for (const Entry& e : lists[k]) total += e.text.size();
  }
  // A long drive could pass what one upload may carry, and the whole record
  // would be refused. Cut it down, least useful first: the oldest warning
  // pictures, then the route thinned, then the oldest events; the record
  // says what it lost.
  std::string trimmed;
  if (total > kMaxDocumentBytes) {
    // Room for the note that says what was cut.
    const size_t limit = kMaxDocumentBytes - 1024;
    struct Ref {
      int timestamp;
      int list;
      size_t index;
    };
    // The stable sort keeps list order, then index order, among equal timestamps. With pictures
    // set, only entries that have a bare form are listed.
    auto oldestFirst = [&](std::initializer_list<int> which, bool pictures) {
      std::vector<Ref> refs;
      for (int k : which)
        for (size_t i = 0; i < lists[k].size(); ++i)
          if (!pictures || !lists[k][i].bare.empty()) refs.push_back(Ref{lists[k][i].timestamp, k, i});
      std::stable_sort(refs.begin(), refs.end(),
                       [](const Ref& x, const Ref& y) { return x.timestamp < y.timestamp; });
      return refs;
    };
    int pictures = 0;
    for (const Ref& r : oldestFirst({kAlerts, kLDWAlerts, kAccEvents}, true)) {
      if (total <= limit) break;
      Entry& e = lists[r.list][r.index];
      // Example: a 50000-byte entry whose bare form is 300 bytes lowers the total by 49700. After
      // the swap the text is the bare form, and the later pass counts that smaller size.
      total -= e.text.size() - e.bare.size();
      e.text.swap(e.bare);
      ++pictures;
    }
    // The last picture goes only when dropping every entry picture was not enough.
    if (total > limit && mSnapshot && !mSnapshot->empty()) {
      const std::string none = S::AddElement("Snapshot", std::string());
      total -= lastPicture.size() - none.size();
      lastPicture = none;
      ++pictures;
    }
    // Every stride-th route point is kept, and the last one.
    std::vector<Entry>& route = lists[kRoute];
    size_t stride = 1;
    // The stride doubles to 2, 4, 8 and so on. With 10 points, stride 2 keeps 0, 2, 4, 6, 8 and 9,
    // and stride 4 keeps 0, 4, 8 and 9. A point dropped at one stride stays dropped at the next,
    // and the kept check subtracts it only once. The loop stops once the stride reaches the
    // route's size, and an empty route is never thinned.
    while (total > limit && stride < route.size()) {
      stride *= 2;
      for (size_t i = 0; i + 1 < route.size(); ++i) {
        const bool keep = i % stride == 0;
        // The last point is outside this loop, so it is always kept.
        if (route[i].kept && !keep) total -= route[i].text.size();
        route[i].kept = keep;
      }
    }
    int events = 0;
    // Whole entries from every list go, oldest first, with the route points left after thinning
    // among them. When all of them are gone the total may still be above the limit, and the
    // document is joined as it is.
    for (const Ref& r : oldestFirst({kAlerts, kLDWAlerts, kAccEvents, kStops, kRoute, kBattery,
                                     kSnapshots},
                                    false)) {
      if (total <= limit) break;
      Entry& e = lists[r.list][r.index];
      // Route points already dropped by thinning are neither counted nor subtracted again.
      if (!e.kept) continue;
      e.kept = false;
      total -= e.text.size();
      ++events;
    }
    // A stride of 1 in the note means the route was not thinned.
    trimmed = "Above " + std::to_string(kMaxDocumentBytes) + " bytes: " +
              std::to_string(pictures) + " oldest pictures dropped; route kept every " +
              std::to_string(stride) + " of " + std::to_string(route.size()) + " points; " +
              std::to_string(events) + " oldest entries dropped";
    platform::logLine("Drive record cut down to send it. %s", trimmed.c_str());
  }
  // Each list element is written even when it is empty or all its entries were dropped.
  for (int k = 0; k < kLists; ++k) {
    d += S::StartElement(kListNames[k]);
    for (const Entry& e : lists[k])
      if (e.kept) d += e.text;
    d += S::EndElement(kListNames[k]);
  }
  d += lastPicture;
  if (!trimmed.empty()) d += S::AddElement("Trimmed", trimmed);
  d += S::EndElement("Run");
  return d;
}

std::shared_ptr<Statistics> initStats(const DriveSetup& setup, platform::SettingsStore& defaults) {
  bool created = false;
  std::shared_ptr<Statistics> record = Statistics::NewInstanceIfNone(&created);
  // A record that already existed is returned untouched, so a second call during a drive does not
  // restart its measurements.
  if (!created) return record;  // the current drive goes on
  auto l = record->lock();
  record->mUserId = Constants::GetMacAddress();
  record->mAppVersion = setup.appVersion + "i";
  record->mModel = setup.model;
  record->mFirmwareVersion = setup.firmware;
  // Only an exact match selects the first unit; any other text, including an empty one, gives the
  // second.
  record->mCarInfoType = setup.bubbleUnits == "Distance" ? "Distance" : "Time";
  record->mTempUnits = setup.tempratureUnits == "C" ? "Celsius" : "Fahrenheit";
  record->mSpeedUnits = setup.speedUnits == "KmH" ? "KPH" : "MPH";
  // A missing key counts as false.
  auto truth = [&](const char* key) {
    const OptText text = defaults.stringForKey(key);
    return text && platform::textBoolValue(*text);
  };
  record->mBubbleAlert = truth("HeadwayMonitorAudio");
  record->mLDWActive = truth("LaneDepartureAudio");
  record->mNavApp = defaults.stringForKey("NavigationSoftware");
  record->mYellowAlert = setup.yellowAlertThreshold;
  record->mRedAlert = setup.redAlertThreshold;
  if (truth("SpeedingAlertAudio")) {
    const OptText limit = defaults.stringForKey("SpeedAlertValue");
    const long long v = limit ? platform::textIntegerValue(*limit) : 0;
    // The setting's value is clamped into the int range; a missing value gives 0.
    record->mSpeedLimit = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int>(v);
  } else {
    record->mSpeedLimit = 0;
  }
  record->StartTimeMeasurements();
  // Started as not auto-activated, in the foreground and with the camera on.
  record->StartDriving(false, false, true);
  return record;
}

bool closeDrive(float averageFrameRate, float averageAlgTime, bool sendStatistics,
                std::unique_ptr<ServerConnection> connection) {
  // Detaching first means no other caller can reach the record being closed; with no current
  // record the result is false.
  return closeDrive(Statistics::DetachInstance(), averageFrameRate, averageAlgTime, sendStatistics,
                    std::move(connection));
}

bool closeDrive(std::shared_ptr<Statistics> record, float averageFrameRate, float averageAlgTime,
                bool sendStatistics, std::unique_ptr<ServerConnection> connection) {
  if (!record) return false;
  {
    auto l = record->lock();
    // The averages are set under the record's lock; EndTimeMeasurements takes the lock itself.
    record->mAverageFrameRate = averageFrameRate;
    record->mAverageAlgTime = averageAlgTime;
  }
  record->EndTimeMeasurements();
  const std::shared_ptr<DriveKeeper> keeper = record->Keeper();
  if (sendStatistics) {
    if (!connection) connection = std::make_unique<ServerConnection>();
    // Per the connection's header, its next Send replaces the keeper's kept state rather than
    // adding another cache file.
    connection->replaceKept(keeper);
    record->SendToServer(std::move(connection));
  } else if (keeper) {
    keeper->discard();
  }
  // Sent or not, the drive is over: whatever state is on disk may go.
  if (keeper) keeper->release();
  return true;
}

bool keepDriveSoFar(Statistics& record) {
  const std::shared_ptr<DriveKeeper> keeper = record.Keeper();
  // No keeper means nothing is kept. The lambda builds its payload from an interim document, so
  // the live measurements keep running; a payload that cannot be made is passed as an empty
  // vector.
  return keeper && keeper->keepIfDue([&record] {
    return ServerConnection::MakePayload(record.mClassName, record.SerializeSoFar())
        .value_or(std::vector<uint8_t>());
  });
}

bool closeDriveOnDisk(bool* keeping) {
  // The record stops being current whether or not it has a keeper.
  const std::shared_ptr<Statistics> record = Statistics::DetachInstance();
  const std::shared_ptr<DriveKeeper> keeper = record ? record->Keeper() : nullptr;
  // Tells the caller whether a keeper existed, separately from whether writing its state
  // succeeded.
  if (keeping) *keeping = keeper != nullptr;
  if (!keeper) return false;
  record->EndTimeMeasurements();
  const auto payload = ServerConnection::MakePayload(record->mClassName, record->Serialize());
  // True only when the payload was made and the keeper replaced its state with it; release runs in
  // either case.
  const bool kept = payload && keeper->replace(*payload);
  keeper->release();
  return kept;
}
