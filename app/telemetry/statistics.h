#ifndef VELMORA_APP_TELEMETRY_STATISTICS_H
#define VELMORA_APP_TELEMETRY_STATISTICS_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/telemetry/serialized_data.h"

class DriveKeeper;

namespace platform {
class SettingsStore;
}

// Where and how fast the car was when an event was made (the fields every
// located event record shares).
struct EventPlace {
  float mSpeed = 0;  // km/h
  float mBearing = 0;  // degrees of course
  double mLongitude = 0, mLatitude = 0;
  int mAltitude = 0;  // whole metres
  float mGpsAccuracy = 0;  // metres
};

// Event records of a drive. Every mTimestamp is ms from the record's
// mInternalStartTime to the event's creation.
struct Alert : EventPlace {
  int mTimestamp = 0;
  bool mRedAlert = false;
  float mDistance = 0, mImpactTime = 0, mMinDistance = 0, mMinImpactTime = 0;
  int mResponseTime = 0;
  float mLastSpeed = 0;
  OptText mSnapshot = std::string();
};

struct LDWAlert : EventPlace {
  int mTimestamp = 0;
  int mStartValue = 0, mEndValue = 0, mDuration = 0;
  OptText mSnapshot = std::string();
};

struct AccEventInfo : EventPlace {
  int mTimestamp = 0;
  int mEvent = 0;
  OptText mSnapshot = std::string();
};

struct Stop {
  int mTimestamp = 0;
  int mDuration = 0;
};

struct Location : EventPlace {
  int mTimestamp = 0;
  float mHorizon = 0;
};

struct BatteryInfo {
  int mTimestamp = 0;
  float mLevel = 0, mTemperature = 0;
  bool mCharging = false;
};

struct Snapshot : EventPlace {
  int mTimestamp = 0;
  OptText mURL = std::string();
  float mHorizon = 0;
};

// Text of an acceleration event code; none for an unknown code.
OptText AccEventDescription(int code);

// One drive: settings snapshot, time in each state, running means,
// counters and event lists. At most one record is current in the process.
//
// Every operation below takes the record's lock, so the main thread, the
// capture queue and the background work may use it together. Writers that
// change a field directly hold `lock()` while they do.
class Statistics : public SerializedData {
 public:
  Statistics();
  ~Statistics() override;

  // --- the process-wide instance (shared ownership: a record handed out is
  // never destroyed under its holder) ---
  static std::shared_ptr<Statistics> NewInstance();
  static std::shared_ptr<Statistics> GetInstance();
  // Makes a record only when none is current; returns the current one and
  // whether it was made now. Check and creation are one step.
  static std::shared_ptr<Statistics> NewInstanceIfNone(bool* created);
  static void DumpInstance();
  // Takes the current record out of the process-wide slot and returns it:
  // the work that closes a drive detaches its record first, so a quick
  // return to the foreground starts a fresh record instead of continuing
  // (and then losing) the one being closed.
  static std::shared_ptr<Statistics> DetachInstance();

  std::unique_lock<std::recursive_mutex> lock() const {
    return std::unique_lock<std::recursive_mutex>(mLock);
  }

  void StartTimeMeasurements();
  void StartDriving(bool autoActivated, bool inBackground, bool cameraOn);
  void InitTimeStats();
  void EndTimeMeasurements();

  void SetAlgorithmActive(bool active);
  void SetDayOrNight(bool night);
  void SetLaneDetected(bool detected);
  void SetCarDetected(bool detected);
  void SetSpeed(float speed);
  void SetTimeGap(float gap);

  std::shared_ptr<Alert> CreateAlert();
  std::shared_ptr<LDWAlert> CreateLDWAlert();
  std::shared_ptr<Location> CreateLocation();
  void AddBatteryInfo(float level, float temp, bool charging);

  // The document's most bytes. Past it the oldest warning pictures go
  // first, then route points (every other one, again and again), then the
  // oldest events, and an element "Trimmed" says what went.
  static constexpr size_t kMaxDocumentBytes = 48u << 20;
  std::string Serialize() override;
  // The document as it would be if the drive ended now; the record goes on
  // unchanged.
  std::string SerializeSoFar();

  // The record kept on disk as the drive goes (null: it is not): its last
  // state, and at its end the closing one, replace each other there.
  void KeepWith(std::shared_ptr<DriveKeeper> keeper);
  std::shared_ptr<DriveKeeper> Keeper() const;

  // Device and application
  OptText mUserId = std::string(), mAppVersion = std::string(), mModel = std::string(),
          mFirmwareVersion = std::string(), mCPU = std::string();
  int mMemorySize = 0;
  OptText mScreenRes = std::string(), mPreviewSize = std::string(), mViewAngle = std::string();

  // Settings snapshot
  bool mAutoActivation = false, mBringToFront = true, mAutoCloseApp = false,
       mBgWhenMounted = true;
  int mHoodVisibility = 0, mDistanceChange = 0;
  OptText mCarInfoType = std::string(), mSpeedUnits = std::string(), mTempUnits = std::string();
  bool mMaxVolume = true, mBubbleAlert = true, mLDWActive = true, mActiveSound = true,
       mUseSpeaker = false;
  OptText mPhoneApp = std::string(), mNavApp = std::string(), mMusicApp = std::string(),
          mGalleryApp = std::string();
  bool mFacebookShare = false, mNeverShare = false, mBurstMode = false;
  float mYellowAlert, mRedAlert, mBubbleAlertTime;
  int mSpeedLimit = 0;
  int mLowBattery, mVeryLowBattery;
  OptText mSaveParking = std::string();
  bool mShowParking = true, mShowSummary = true, mOppositeDisplay = false, mShowLevels = true,
       mShowPoints = true, mUsedNarrator = false, mRated = false, mLiked = false,
       mShared = false, mAccessories = false, mHelp = false;
  OptText mAccountName = std::string(), mAccountType = std::string(), mBirthday = std::string();
  int mGender = 0;

  // Times
  int64_t mStartTime = 0, mEndTime = 0, mDriveStartTime = 0;
  int mForegroundTime = 0, mBackgroundTime = 0, mCameraTime = 0, mAugmentedTime = 0,
      mButtonBoardTime = 0, mDayTime = 0, mNightTime = 0, mAlgorithmTime = 0,
      mLaneDetectTime = 0, mCarDetectTime = 0;

  // Averages, place and counters
  float mInitialCalibration = 0, mAverageFrameRate = 0, mAverageAlgTime = 0, mMaxSpeed = 0,
        mAverageSpeed = 0, mAverageTimeGap = 0;
  OptText mCountry = std::string(), mCity = std::string(), mWeather = std::string();
  int mBubbleAlerts = 0, mUserSnapshots = 0, mUserVideos = 0, mPhoneActivations = 0,
      mNavActivations = 0, mMusicActivations = 0, mGalleryActivations = 0;
  bool mAutoActivated = false, mTestMode = false;
  float mSafetyPoints = 0;

  // Event lists and the last picture
  std::vector<std::shared_ptr<Alert>> mAlerts;
  std::vector<std::shared_ptr<LDWAlert>> mLDWAlerts;
  std::vector<std::shared_ptr<AccEventInfo>> mAccEvents;
  std::vector<std::shared_ptr<Stop>> mStops;
  std::vector<std::shared_ptr<Location>> mRoute;
  std::vector<std::shared_ptr<BatteryInfo>> mBattery;
  std::vector<std::shared_ptr<Snapshot>> mSnapshots;
  OptText mSnapshot = std::string();

  // Accounting state (never sent)
  int64_t mInternalStartTime = 0, mLastVisibilitySwitchTime = 0;
  bool mInBackground = false;
  int64_t mLastCameraSwitchTime = 0;
  bool mCameraOn = false;
  int64_t mLastAugmentedSwitchTime = 0;
  bool mInButtonBoard = false;
  int64_t mLastDayNightSwitchTime = 0;
  bool mIsNight = false;
  int64_t mLastAlgorithmSwitchTime = 0;
  bool mAlgorithmActive = false;
  int64_t mLastLaneDetectSwitchTime = 0;
  bool mLaneDetected = false;
  int64_t mLastCarDetectSwitchTime = 0;
  bool mCarDetected = false;
  int mSpeedCounter = 0, mTimeGapCounter = 0;

 private:
  std::shared_ptr<DriveKeeper> mKeeper;
  int sinceStart(int64_t now) const;
  mutable std::recursive_mutex mLock;
};

// What the driving screen knows when it starts a drive record.
struct DriveSetup {
  std::string appVersion;     // the bundle's short version; "i" is appended
  std::string model;          // hardware model name
  std::string firmware;       // operating-system version
  std::string bubbleUnits;    // "Distance" or "Time"
  std::string tempratureUnits;  // "C" or "F"
  std::string speedUnits;     // "KmH" or "MPH"
  float yellowAlertThreshold = 2.5f;
  float redAlertThreshold = 1.5f;
};

// Creates and starts the drive record when none is current; a current
// record goes on untouched. The settings are read from `defaults` as texts.
std::shared_ptr<Statistics> initStats(const DriveSetup& setup, platform::SettingsStore& defaults);

// The end of a drive as the enter-background work does it: takes the
// current record out of the process-wide slot first (a quick return to the
// foreground then starts a fresh record), stores the two averages, closes
// the time measurements, sends the record when `sendStatistics` (through
// `connection`, or a new one from the settings) and drops it. False when
// there was no record.
bool closeDrive(float averageFrameRate, float averageAlgTime, bool sendStatistics,
                std::unique_ptr<ServerConnection> connection = nullptr);
// The same for a record already taken out of the slot (the driving screen
// takes it out the moment the app leaves the foreground). A record kept on
// disk as it went has its closing state replace the kept one when it is
// sent; when it is not, the kept state is removed.
bool closeDrive(std::shared_ptr<Statistics> record, float averageFrameRate, float averageAlgTime,
                bool sendStatistics, std::unique_ptr<ServerConnection> connection = nullptr);

// While the drive goes on: when the interval of the record's keeper has
// passed, keeps the record as it would be if the drive ended now. True when
// a state was written.
bool keepDriveSoFar(Statistics& record);

// The end of a drive that is not its own (the display gone): the record
// taken out of the slot, its time measurements closed with the averages it
// holds, and its closing state written where its kept state is, for the
// next start to send; nothing is posted. False when the record is not kept
// that way (none, or "SendStatistics" off: `keeping` says which) or could
// not be written.
bool closeDriveOnDisk(bool* keeping = nullptr);

#endif
