/*
 * Exercises the drive-statistics record against a manual clock. A fixture pins the time, starts
 * measurements and driving, then moves the clock to offsets from the record's internal start, so
 * each test can check accumulated durations at exact millisecond values. Other tests cover running
 * averages and event factories, the size cap on the serialized document, and the process-wide
 * instance that can be detached and replaced while another thread writes under the record's lock.
 * The rest cover initialisation from a settings store and the clock and identifier helpers in the
 * constants. Tests that set a manual clock or log sink restore the system clock or clear the sink
 * before finishing.
 */
#include "app/telemetry/statistics.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/telemetry/constants.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/settings_store.h"
#include "tests/platform/temp_folder.h"

namespace {

// A record started at a known instant on a manual clock; `at(ms)` moves the
// clock to that many ms after the record's internal start.
class DriveClock : public ::testing::Test {
 protected:
  // The manual clock must be set before StartTimeMeasurements so that start, drive start and
  // switch times all equal the pinned instant; start is then read back from the record so offsets
  // match what it stored.
  void SetUp() override {
    platform::setManualTime(1700000000, 0);
    record.StartTimeMeasurements();
    record.StartDriving(false, false, true);
    start = record.mInternalStartTime;
  }
  void TearDown() override { platform::useSystemTime(); }
  // Splits an absolute millisecond instant into seconds and microseconds for the manual clock,
  // e.g. start + 1500 with start 1700000000000 gives 1700000001 s and 500000 us.
  void at(int64_t ms) {
    const int64_t target = start + ms;
    platform::setManualTime(target / 1000, (target % 1000) * 1000);
  }
  Statistics record;
  int64_t start = 0;
};

// The algorithm switch time stays zero because the algorithm has not been reported active, while
// the camera and augmented switch times begin at the drive start.
TEST_F(DriveClock, StartSetsTheTimeBaseAndTheForegroundState) {
  EXPECT_EQ(start, 1700000000000);
  EXPECT_EQ(record.mStartTime, start);
  EXPECT_EQ(record.mDriveStartTime, start);
  EXPECT_FALSE(record.mInBackground);
  EXPECT_TRUE(record.mCameraOn);
  EXPECT_EQ(record.mLastCameraSwitchTime, start);
  EXPECT_EQ(record.mLastAugmentedSwitchTime, start);
  EXPECT_EQ(record.mLastAlgorithmSwitchTime, 0);
}

// Repeating a lane state does not move its switch time; time is credited only when the state
// flips, so the false report at 3500 adds 3500 - 1000 = 2500 ms and the later false at 4000 adds
// nothing.
TEST_F(DriveClock, FirstReportStartsTheIntervalAndRepeatsChangeNothing) {
  at(1000);
  record.SetLaneDetected(true);
  EXPECT_EQ(record.mLastLaneDetectSwitchTime, start + 1000);
  at(2000);
  record.SetLaneDetected(true);
  EXPECT_EQ(record.mLastLaneDetectSwitchTime, start + 1000);
  EXPECT_EQ(record.mLaneDetectTime, 0);
  at(3500);
  record.SetLaneDetected(false);
  EXPECT_EQ(record.mLaneDetectTime, 2500);
  at(4000);
  record.SetLaneDetected(false);
  EXPECT_EQ(record.mLastLaneDetectSwitchTime, start + 3500);
  EXPECT_EQ(record.mLaneDetectTime, 2500);
}

// Stopping the algorithm at 4000 closes every interval opened at 1000, giving 3000 ms each, and
// clears the lane and vehicle flags so they stop accruing.
TEST_F(DriveClock, EngineOffClosesLanesAndVehicleAtTheSameInstant) {
  at(1000);
  record.SetAlgorithmActive(true);
  record.SetDayOrNight(false);
  record.SetLaneDetected(true);
  record.SetCarDetected(true);
  at(4000);
  record.SetAlgorithmActive(false);
  EXPECT_EQ(record.mAlgorithmTime, 3000);
  EXPECT_EQ(record.mLaneDetectTime, 3000);
  EXPECT_EQ(record.mCarDetectTime, 3000);
  EXPECT_EQ(record.mDayTime, 3000);
  EXPECT_FALSE(record.mLaneDetected);
  EXPECT_FALSE(record.mCarDetected);
}

// Trace: day runs 1000 to 3000 (2000 ms); night runs 3000 to 5000, then resumes at 8000 without a
// new report and runs to 10000 (4000 ms); the 5000 to 8000 gap with the algorithm off adds to
// neither; algorithm time is 4000 + 2000 = 6000.
TEST_F(DriveClock, DayAndNightStopWhileTheEngineIsOff) {
  at(1000);
  record.SetAlgorithmActive(true);
  record.SetDayOrNight(false);
  at(3000);
  record.SetDayOrNight(true);
  at(5000);
  record.SetAlgorithmActive(false);
  at(8000);
  record.SetAlgorithmActive(true);
  at(10000);
  record.EndTimeMeasurements();
  EXPECT_EQ(record.mDayTime, 2000);
  EXPECT_EQ(record.mNightTime, 4000);
  EXPECT_EQ(record.mAlgorithmTime, 6000);
  EXPECT_EQ(record.mEndTime, start + 10000);
}

// At EndTimeMeasurements the day interval left open after the stop at 2000 is credited up to 6000,
// so day time is 1000 + 4000 while algorithm time stays 1000.
TEST_F(DriveClock, EngineOffUntilTheEndStillCountsDayOrNightAtTheEnd) {
  at(1000);
  record.SetAlgorithmActive(true);
  record.SetDayOrNight(false);
  at(2000);
  record.SetAlgorithmActive(false);
  at(6000);
  record.EndTimeMeasurements();
  EXPECT_EQ(record.mAlgorithmTime, 1000);
  EXPECT_EQ(record.mDayTime, 1000 + 4000);
}

// Setting the flag directly leaves it with no switch time of its own, and without one the end of
// measurement credits no vehicle time.
TEST_F(DriveClock, VehicleTimeNeedsItsOwnSwitchTime) {
  record.mCarDetected = true;  // flag left on from an earlier drive, never reported
  at(5000);
  record.EndTimeMeasurements();
  EXPECT_EQ(record.mCarDetectTime, 0);
}

// With nothing reported, only the intervals opened by StartDriving accrue, each the full 7000 ms;
// every other total stays zero.
TEST_F(DriveClock, DriveWithoutAnalysedFramesCountsOnlyForegroundCameraAndDisplay) {
  at(7000);
  record.EndTimeMeasurements();
  EXPECT_EQ(record.mForegroundTime, 7000);
  EXPECT_EQ(record.mCameraTime, 7000);
  EXPECT_EQ(record.mAugmentedTime, 7000);
  for (int v : {record.mAlgorithmTime, record.mDayTime, record.mNightTime,
                record.mLaneDetectTime, record.mCarDetectTime, record.mBackgroundTime,
                record.mButtonBoardTime})
    EXPECT_EQ(v, 0);
}

// A drive starting within 500000 ms of the measurement start keeps the earlier start time; one
// millisecond later it is replaced by the drive start, while the drive start always follows the
// clock.
TEST_F(DriveClock, StartDrivingKeepsARecentStartTime) {
  struct Case { int64_t after; bool replaced; };
  for (const Case& c : {Case{500000, false}, Case{500001, true}}) {
    // A separate record per case, since the fixture's record was already started at the pinned
    // instant.
    Statistics r;
    platform::setManualTime(1700000000, 0);
    r.StartTimeMeasurements();
    const int64_t first = r.mStartTime;
    platform::advanceManualTimeMillis(c.after);
    r.StartDriving(false, false, true);
    EXPECT_EQ(r.mStartTime, c.replaced ? first + c.after : first) << c.after;
    EXPECT_EQ(r.mDriveStartTime, first + c.after);
  }
}

// Speed keeps a maximum and a running mean, (10 + 20 + 30) / 3 = 20; the time gap mean is (1 + 2)
// / 2 = 1.5. Event timestamps are milliseconds since the record's internal start, so an alert
// created at offset 1234 carries 1234.
TEST_F(DriveClock, RunningMeansAndEvents) {
  for (float v : {10.0f, 20.0f, 30.0f}) record.SetSpeed(v);
  EXPECT_EQ(record.mMaxSpeed, 30.0f);
  EXPECT_FLOAT_EQ(record.mAverageSpeed, 20.0f);
  record.SetTimeGap(1.0f);
  record.SetTimeGap(2.0f);
  EXPECT_FLOAT_EQ(record.mAverageTimeGap, 1.5f);

  at(1234);
  auto alert = record.CreateAlert();
  at(2000);
  auto ldw = record.CreateLDWAlert();
  auto place = record.CreateLocation();
  record.AddBatteryInfo(55.0f, 0.0f, true);
  EXPECT_EQ(alert->mTimestamp, 1234);
  EXPECT_EQ(alert->mSnapshot, std::string());
  EXPECT_EQ(ldw->mTimestamp, 2000);
  EXPECT_EQ(place->mTimestamp, 2000);
  // Only the plain alert lands in mAlerts; the lane-departure alert created alongside it is not
  // counted there.
  ASSERT_EQ(record.mAlerts.size(), 1u);
  EXPECT_EQ(record.mAlerts[0], alert);
  ASSERT_EQ(record.mBattery.size(), 1u);
  EXPECT_EQ(record.mBattery[0]->mLevel, 55.0f);
  EXPECT_TRUE(record.mBattery[0]->mCharging);
}

// The thresholds match the values checked against the named constants further down;
// AccEventDescription yields nullopt outside its known codes, shown for 7 and -1.
TEST(Statistics, DefaultsComeFromTheReportingConstants) {
  Statistics r;
  EXPECT_EQ(r.mClassName, "Statistics");
  EXPECT_EQ(r.mYellowAlert, 2.5f);
  EXPECT_EQ(r.mRedAlert, 1.5f);
  EXPECT_EQ(r.mBubbleAlertTime, 0.7f);
  EXPECT_EQ(r.mLowBattery, 20);
  EXPECT_EQ(r.mVeryLowBattery, 10);
  EXPECT_TRUE(r.mBringToFront);
  EXPECT_FALSE(r.mAutoActivation);
  EXPECT_EQ(AccEventDescription(2), std::string("HardBrake"));
  EXPECT_EQ(AccEventDescription(7), std::nullopt);
  EXPECT_EQ(AccEventDescription(-1), std::nullopt);
}

// Also counts overlapping matches, because each search resumes one character after a hit rather
// than after the whole match.
size_t occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// 17280 route points and 2160 pictures of about 30 KB exceed kMaxDocumentBytes, so Serialize must
// cut the document: it keeps every element, drops the oldest pictures first, adds a Trimmed note
// before the closing Run tag and logs one line.
TEST_F(DriveClock, ADayLongDriveStaysWithinTheUploadLimitAndSaysWhatItDropped) {
  // A route point every 5 s for 24 h, and a warning with a 30 KB picture
  // every 40 s: some 70 MB of pictures.
  const int points = 24 * 3600 / 5, warnings = 24 * 3600 / 40;
  for (int i = 0; i < points; ++i) {
    at(int64_t(i) * 5000);
    record.CreateLocation()->mSpeed = 80.0f;
  }
  for (int i = 0; i < warnings; ++i) {
    at(int64_t(i) * 40000);
    // The index prefix lets the checks tell the first picture from the last; every fourth warning
    // is a lane-departure alert.
    const std::string picture = "pic" + std::to_string(i) + ":" + std::string(30 * 1024, 'Q');
    if (i % 4 == 0)
      record.CreateLDWAlert()->mSnapshot = picture;
    else
      record.CreateAlert()->mSnapshot = picture;
  }
  std::vector<std::string> lines;
  // The sink is installed only around Serialize, so the single captured line must come from the
  // trimming.
  platform::setLogSink([&](const std::string& line) { lines.push_back(line); });
  const std::string doc = record.Serialize();
  platform::setLogSink(nullptr);
  EXPECT_LE(doc.size(), Statistics::kMaxDocumentBytes);
  // Every event and route point is still there; the oldest pictures went.
  EXPECT_EQ(occurrences(doc, "<L>"), static_cast<size_t>(points));
  EXPECT_EQ(occurrences(doc, "<Alert>") + occurrences(doc, "<LDWAlert>"),
            static_cast<size_t>(warnings));
  EXPECT_EQ(doc.find("pic0:"), std::string::npos);
  EXPECT_NE(doc.find("pic" + std::to_string(warnings - 1) + ":"), std::string::npos);
  const size_t note = doc.find("<Trimmed>");
  ASSERT_NE(note, std::string::npos);
  EXPECT_NE(doc.find("oldest pictures dropped", note), std::string::npos);
  EXPECT_LT(note, doc.find("</Run>"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Drive record cut down"), std::string::npos);
}

// A small record passes through uncut, with its snapshot text embedded verbatim and no Trimmed
// note.
TEST_F(DriveClock, ARecordWithinTheLimitIsSentWhole) {
  record.CreateAlert()->mSnapshot = std::string("picture");
  record.CreateLocation();
  const std::string doc = record.Serialize();
  EXPECT_EQ(doc.find("<Trimmed>"), std::string::npos);
  EXPECT_NE(doc.find("<Snapshot>picture</Snapshot>"), std::string::npos);
}

// NewInstanceIfNone reports through its flag whether it built a record; DetachInstance hands back
// the current record and empties the slot, so the next call builds a distinct one. Records are
// shared pointers, so a detached or dumped record stays valid while anyone holds it.
TEST(Statistics, InstanceLifecycle) {
  EXPECT_EQ(Statistics::GetInstance(), nullptr);
  auto first = Statistics::NewInstance();
  EXPECT_EQ(Statistics::GetInstance(), first);
  bool created = true;
  EXPECT_EQ(Statistics::NewInstanceIfNone(&created), first);
  EXPECT_FALSE(created);

  // The closing work detaches its record: a quick return to the foreground
  // starts a fresh one while the old one is still being sent.
  auto closing = Statistics::DetachInstance();
  EXPECT_EQ(closing, first);
  EXPECT_EQ(Statistics::GetInstance(), nullptr);
  auto next = Statistics::NewInstanceIfNone(&created);
  EXPECT_TRUE(created);
  EXPECT_NE(next, closing);
  closing->mUserVideos = 3;  // still alive and usable by its holder
  EXPECT_EQ(next->mUserVideos, 0);
  Statistics::DumpInstance();
  EXPECT_EQ(Statistics::GetInstance(), nullptr);
  EXPECT_EQ(next->mUserVideos, 0);  // a holder keeps a dropped record alive
}

// The writer fetches whatever record is current on each pass while the main thread detaches,
// finalises, serialises and replaces it 200 times, so writes and serialisation repeatedly overlap.
TEST(Statistics, WritersAndTheDropCanOverlap) {
  Statistics::NewInstance();
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    while (!stop) {
      if (auto r = Statistics::GetInstance()) {
        r->SetSpeed(50.0f);
        std::shared_ptr<Location> point = r->CreateLocation();
        // A field written directly holds the record's lock, as every writer
        // must: the drop below serialises the record meanwhile.
        auto l = r->lock();
        point->mSpeed = 50.0f;
        r->mUserSnapshots++;
      }
    }
  });
  for (int i = 0; i < 200; ++i) {
    if (auto r = Statistics::DetachInstance()) {
      r->EndTimeMeasurements();
      EXPECT_FALSE(r->Serialize().empty());
    }
    // A null flag pointer is accepted when the caller does not need to know whether a record was
    // built.
    Statistics::NewInstanceIfNone(nullptr);
  }
  stop = true;
  writer.join();
  Statistics::DumpInstance();
}

// initStats maps setup and stored settings to reporting fields: the app version gets an i suffix,
// units are renamed (F to Fahrenheit, KmH to KPH), a stored NO string reads as false, and the
// speed limit takes the leading number of its string.
TEST(Statistics, InitStatsFillsANewRecordFromTheSettings) {
  TempFolder dir;
  platform::SettingsStore store(dir.file("settings.plist"));
  store.setBool("HeadwayMonitorAudio", true);
  store.setString("LaneDepartureAudio", "NO");
  store.setString("NavigationSoftware", "waze");
  store.setString("SpeedingAlertAudio", "true");
  store.setString("SpeedAlertValue", "110 km/h");
  DriveSetup setup;
  setup.appVersion = "2.1";
  setup.model = "iPhone 5";
  setup.firmware = "6.1";
  setup.bubbleUnits = "Distance";
  setup.tempratureUnits = "F";
  setup.speedUnits = "KmH";
  setup.yellowAlertThreshold = 3.0f;
  setup.redAlertThreshold = 2.0f;

  platform::setManualTime(1700000000, 0);
  auto record = initStats(setup, store);
  ASSERT_TRUE(record);
  EXPECT_EQ(Statistics::GetInstance(), record);
  EXPECT_EQ(record->mAppVersion, std::string("2.1i"));
  EXPECT_EQ(record->mModel, std::string("iPhone 5"));
  EXPECT_EQ(record->mCarInfoType, std::string("Distance"));
  EXPECT_EQ(record->mTempUnits, std::string("Fahrenheit"));
  EXPECT_EQ(record->mSpeedUnits, std::string("KPH"));
  EXPECT_TRUE(record->mBubbleAlert);
  EXPECT_FALSE(record->mLDWActive);
  EXPECT_EQ(record->mNavApp, std::string("waze"));
  EXPECT_EQ(record->mSpeedLimit, 110);
  EXPECT_EQ(record->mYellowAlert, 3.0f);
  EXPECT_EQ(record->mRedAlert, 2.0f);
  EXPECT_FALSE(record->mUserId->empty());
  EXPECT_EQ(record->mStartTime, 1700000000000);
  EXPECT_FALSE(record->mInBackground);

  // A record that exists goes on untouched.
  record->mUserVideos = 2;
  platform::advanceManualTimeMillis(5000);
  setup.speedUnits = "MPH";
  // A second call returns the existing record unchanged, ignoring the new units and the later
  // clock.
  auto again = initStats(setup, store);
  EXPECT_EQ(again, record);
  EXPECT_EQ(again->mSpeedUnits, std::string("KPH"));
  EXPECT_EQ(again->mUserVideos, 2);
  EXPECT_EQ(again->mStartTime, 1700000000000);
  Statistics::DumpInstance();

  // Missing keys: flags false, the navigation app absent, no speed limit.
  platform::SettingsStore empty(dir.file("empty.plist"));
  // After the dump a new record is built, so the MPH units from the changed setup now apply.
  auto fresh = initStats(setup, empty);
  EXPECT_FALSE(fresh->mBubbleAlert);
  EXPECT_EQ(fresh->mNavApp, std::nullopt);
  EXPECT_EQ(fresh->mSpeedLimit, 0);
  EXPECT_EQ(fresh->mSpeedUnits, std::string("MPH"));
  Statistics::DumpInstance();
  platform::useSystemTime();
}

// Milliseconds are formed by dropping, not rounding, the microseconds: 999999 us gives 999 ms and
// 1500 us gives 1 ms.
TEST(Constants, TimeBaseTruncatesMicroseconds) {
  platform::setManualTime(1700000000, 999999);
  EXPECT_EQ(Constants::GetCurrentTime(), 1700000000999);
  platform::setManualTime(0, 1500);
  EXPECT_EQ(Constants::GetCurrentTime(), 1);
  platform::useSystemTime();
  EXPECT_GT(Constants::GetCurrentTime(), 1700000000000);
  EXPECT_EQ(YellowCrashAlertLimit, 2.5f);
  EXPECT_EQ(RedCrashAlertLimit, 1.5f);
  EXPECT_EQ(RedDistanceAlertLimit, 0.7f);
  EXPECT_EQ(LowBatteryThreshold, 20);
  EXPECT_EQ(VeryLowBatteryThreshold, 10);
}

// MacAddressFrom prefers en0, otherwise a later non-loopback interface (the second case passes
// over an all-zero one), formatted as colon-separated upper-case hex. With no usable interface or
// an unreadable list it returns the error text itself and logs it with an Error prefix.
TEST(Constants, UserIdFromTheLinkLayerAddress) {
  auto iface = [](const char* name, bool loopback, std::array<uint8_t, 6> bytes) {
    platform::LinkAddress a;
    a.name = name;
    a.loopback = loopback;
    a.bytes = bytes;
    return a;
  };
  const auto lo = iface("lo", true, {0, 0, 0, 0, 0, 0});
  const auto eth = iface("eth0", false, {0x02, 0x42, 0xAC, 0x11, 0x00, 0x0F});
  const auto en0 = iface("en0", false, {0xA4, 0x5E, 0x60, 0x01, 0x0B, 0xFF});
  const auto dummy = iface("dummy0", false, {0, 0, 0, 0, 0, 0});
  struct Case { const char* name; bool listed; std::vector<platform::LinkAddress> all; const char* id; };
  const Case cases[] = {
      {"en0 wins", true, {lo, eth, en0}, "A4:5E:60:01:0B:FF"},
      {"first non-loopback otherwise", true, {lo, dummy, eth}, "02:42:AC:11:00:0F"},
      {"only loopback", true, {lo}, "if_nametoindex failure"},
      {"no interfaces", true, {}, "if_nametoindex failure"},
      {"list unreadable", false, {}, "sysctl mgmtInfoBase failure"},
  };
  std::vector<std::string> log;
  platform::setLogSink([&](const std::string& line) { log.push_back(line); });
  for (const Case& c : cases) EXPECT_EQ(Constants::MacAddressFrom(c.listed, c.all), c.id) << c.name;
  platform::setLogSink(nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"Error: if_nametoindex failure",
                                           "Error: if_nametoindex failure",
                                           "Error: sysctl mgmtInfoBase failure"}));
  // The real address depends on the host, so only non-emptiness is checked.
  const std::string real = Constants::GetMacAddress();
  EXPECT_FALSE(real.empty());
}

}  // namespace
