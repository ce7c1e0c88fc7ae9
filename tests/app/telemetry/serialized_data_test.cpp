/*
 * Tests how a statistics record is written out as XML, starting with the single-element writers
 * and then the whole document. The document checks cover its fixed shape and order, its number and
 * date formats, and a match against a stored golden file, and xmllint parses it when that tool is
 * installed. smallDriveDocument builds a drive on a manual clock and must switch back to the
 * system clock before returning. Tests that set TZ to UTC leave it set for the rest of the
 * process.
 */
#include "app/telemetry/serialized_data.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <limits>
#include <string>

#include "app/telemetry/statistics.h"
#include "platform/clock.h"
#include "tests/platform/decimal_comma_locale.h"
#include "tests/platform/temp_folder.h"

namespace {

using S = SerializedData;

// A small drive with one event of each kind the system creates, on a fixed
// clock in UTC.
std::string smallDriveDocument() {
  // UTC makes the local dates in the document the same on every machine, so the document can be
  // compared byte for byte with the golden file.
  setenv("TZ", "UTC", 1);
  tzset();
  // A fixed manual clock makes every timestamp and duration in the document repeatable; the
  // advances below are the only way time moves.
  platform::setManualTime(1700000000, 250000);
  Statistics r;
  r.mUserId = "A4:5E:60:01:0B:FF";
  r.mAppVersion = "2.1i";
  r.mModel = "iPhone 5";
  r.mFirmwareVersion = "6.1";
  r.mCarInfoType = "Time";
  r.mSpeedUnits = "KPH";
  r.mTempUnits = "Celsius";
  r.mNavApp = std::nullopt;
  r.mSpeedLimit = 110;
  r.mAccountType = "Facebook-iOS";
  r.mWeather = "light rain";
  r.StartTimeMeasurements();
  r.StartDriving(false, false, true);
  platform::advanceManualTimeMillis(1000);
  r.SetAlgorithmActive(true);
  r.SetDayOrNight(false);
  r.SetSpeed(50.0f);
  auto alert = r.CreateAlert();
  alert->mRedAlert = true;
  alert->mDistance = 12.5f;
  alert->mImpactTime = 1.25f;
  alert->mLongitude = 10.5;
  alert->mLatitude = 45.25;
  alert->mAltitude = 15;
  alert->mSnapshot = "QUJD";
  platform::advanceManualTimeMillis(11345);
  auto point = r.CreateLocation();
  point->mSpeed = 50.0f;
  point->mBearing = 90.0f;
  point->mLongitude = 10.5;
  point->mLatitude = 45.25;
  point->mAltitude = 15;
  point->mGpsAccuracy = 10.0f;
  auto ldw = r.CreateLDWAlert();
  ldw->mStartValue = ldw->mEndValue = -4;
  r.AddBatteryInfo(80.0f, 0.0f, false);
  platform::advanceManualTimeMillis(3000);
  r.mAverageFrameRate = 9.5f;
  r.mAverageAlgTime = 31.25f;
  r.EndTimeMeasurements();
  // The document is serialized while the manual clock still runs, and system time is restored only
  // afterwards, so later tests see a real clock.
  const std::string doc = r.Serialize();
  platform::useSystemTime();
  return doc;
}

// Strings escape only &, < and >; quotes, apostrophes and UTF-8 bytes pass through unchanged.
// nullopt writes "(null)", which differs from an empty string. Floats and doubles get six
// decimals, infinities become 0.000000, and -1e-7 keeps its sign as -0.000000.
TEST(SerializedData, ElementWriters) {
  EXPECT_EQ(S::StartXML(), "<?xml version=\"1.0\" encoding=\"utf-8\"?>");
  EXPECT_EQ(S::StartElement("Run"), "<Run>");
  EXPECT_EQ(S::EndElement("Run"), "</Run>");
  struct Case { std::string got, want; };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {S::AddElement("A", std::string("plain text")), "<A>plain text</A>"},
      {S::AddElement("A", std::nullopt), "<A>(null)</A>"},
      {S::AddElement("A", std::string("")), "<A></A>"},
      {S::AddElement("A", std::string("R&D <b>x</b>")), "<A>R&amp;D &lt;b&gt;x&lt;/b&gt;</A>"},
      {S::AddElement("A", std::string("caf\xc3\xa9 \"q\" 'a'")), "<A>caf\xc3\xa9 \"q\" 'a'</A>"},
      {S::AddElementInt("I", -42), "<I>-42</I>"},
      {S::AddElementFloat("F", 2.5f), "<F>2.500000</F>"},
      {S::AddElementFloat("F", 0.7f), "<F>0.700000</F>"},
      {S::AddElementFloat("F", inf), "<F>0.000000</F>"},
      {S::AddElementFloat("F", -inf), "<F>0.000000</F>"},
      {S::AddElementFloat("F", -1.0e-7f), "<F>-0.000000</F>"},
      {S::AddElementDouble("D", 45.123456789), "<D>45.123457</D>"},
      {S::AddElementDouble("D", -std::numeric_limits<double>::infinity()), "<D>0.000000</D>"},
      {S::AddElementBool("B", true), "<B>1</B>"},
      {S::AddElementBool("B", false), "<B>0</B>"},
  };
  // EXPECT rather than ASSERT, so every failing case in the table is reported, not just the first.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(SerializedData, NumbersIgnoreTheProcessLocale) {
  TempFolder dir;
  // Skips rather than fails when no decimal-comma locale can be switched to.
  if (!useDecimalCommaLocale(dir.path())) GTEST_SKIP() << "no decimal-comma locale available";
  EXPECT_EQ(S::AddElementFloat("F", 2.5f), "<F>2.500000</F>");
  EXPECT_EQ(S::AddElementDouble("D", -0.125), "<D>-0.125000</D>");
  EXPECT_EQ(S::FixedText(45.25, 2), "45.25");
  Statistics r;
  auto point = r.CreateLocation();
  point->mTimestamp = 0;
  point->mLongitude = 10.5;
  // The route line separates its fields with commas, so a decimal comma from the locale would also
  // change how many fields it appears to have.
  EXPECT_NE(r.Serialize().find("<L>0,0.00,0.00,10.500000,0.000000,0,0.00,0.00</L>"),
            std::string::npos);
  // Puts the process back on the C locale so later tests format numbers as usual.
  std::setlocale(LC_ALL, "C");
}

// A bare SerializedData keeps its class name but contributes no text.
TEST(SerializedData, BaseRecordSerializesToNothing) {
  SerializedData base("Plain");
  EXPECT_EQ(base.mClassName, "Plain");
  EXPECT_EQ(base.Serialize(), "");
}

// Even with nothing recorded, all seven lists and the snapshot are written, in a fixed order after
// General. A few General fields have non-zero defaults.
TEST(StatisticsDocument, EmptyRecordHasSevenEmptyListsAndAnEmptySnapshot) {
  Statistics r;
  const std::string doc = r.Serialize();
  const std::string tail =
      "</General><Alerts></Alerts><LDWAlerts></LDWAlerts><AccEvents></AccEvents><Stops></Stops>"
      "<Route></Route><Battery></Battery><SnapshotList></SnapshotList><Snapshot></Snapshot></Run>";
  // Guards the substr below, which would throw if the document were shorter than the tail.
  ASSERT_GE(doc.size(), tail.size());
  EXPECT_EQ(doc.substr(doc.size() - tail.size()), tail);
  // rfind starting at 0 can only match at position 0, so this checks the prefix.
  EXPECT_EQ(doc.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?><Run><General><UserId>", 0), 0u);
  EXPECT_NE(doc.find("<YellowAlert>2.500000</YellowAlert>"), std::string::npos);
  EXPECT_NE(doc.find("<BubbleAlertTime>0.700000</BubbleAlertTime>"), std::string::npos);
  EXPECT_NE(doc.find("<Gender>NotSet</Gender>"), std::string::npos);
}

// The route line is timestamp, speed, bearing, longitude, latitude, altitude, accuracy, then a
// last field left unset (0.00). Speed and bearing get two decimals, coordinates six, and altitude
// is an integer. SafetyPoints 7.9 is written as 7, truncated rather than rounded.
TEST(StatisticsDocument, RoutePointAndInfiniteAverage) {
  Statistics r;
  auto p = r.CreateLocation();
  p->mTimestamp = 12345;
  p->mSpeed = 50.0f;
  p->mBearing = 90.0f;
  p->mLongitude = 10.5;
  p->mLatitude = 45.25;
  p->mAltitude = 15;
  p->mGpsAccuracy = 10.0f;
  r.mAverageSpeed = std::numeric_limits<float>::infinity();
  r.mSafetyPoints = 7.9f;
  const std::string doc = r.Serialize();
  EXPECT_NE(doc.find("<Route><L>12345,50.00,90.00,10.500000,45.250000,15,10.00,0.00</L></Route>"),
            std::string::npos);
  EXPECT_NE(doc.find("<AverageSpeed>0.000000</AverageSpeed>"), std::string::npos);
  EXPECT_NE(doc.find("<SafetyPoints>7</SafetyPoints>"), std::string::npos);
}

TEST(StatisticsDocument, DatesAreLocalWholeSeconds) {
  setenv("TZ", "UTC", 1);
  tzset();
  Statistics r;
  // The .999 s is dropped, not rounded, so the second stays 20 and does not become 21.
  r.mStartTime = 1700000000999;  // 2023-11-14 22:13:20.999 UTC
  r.mEndTime = 1700000059000;
  r.mDriveStartTime = 0;
  const std::string doc = r.Serialize();
  EXPECT_NE(doc.find("<StartTime>20231114 221320</StartTime>"), std::string::npos);
  EXPECT_NE(doc.find("<EndTime>20231114 221419</EndTime>"), std::string::npos);
  // A zero time is the epoch, written in local time, which is UTC here.
  EXPECT_NE(doc.find("<DriveStartTime>19700101 000000</DriveStartTime>"), std::string::npos);
}

TEST(StatisticsDocument, MatchesTheGoldenDocument) {
  const std::string golden =
      fileText(std::string(VELMORA_SOURCE_DIR) + "/tests/app/telemetry/golden_run.xml");
  // Stops on an empty or missing fixture so the comparison below cannot pass or fail for the wrong
  // reason.
  ASSERT_FALSE(golden.empty());
  // The fixture ends with one line break for editors; the document has none.
  EXPECT_EQ(smallDriveDocument() + "\n", golden);
}

// Runs xmllint on a file; empty output when it is not installed.
std::string xpath(const std::string& file, const std::string& expr) {
  // The expression goes inside double quotes, so the expressions the tests pass use only single
  // quotes inside. stderr is discarded, so a missing tool gives empty output.
  const std::string cmd = "xmllint --xpath \"" + expr + "\" '" + file + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return std::string();
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

TEST(StatisticsDocument, ParsesWithARealXmlParser) {
  if (std::system("xmllint --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint missing";
  TempFolder dir;
  Statistics r;
  // Markup characters and multi-byte UTF-8 must survive as text. The account name tries to close
  // its element and open a new one.
  r.mWeather = "Rain & <Fog> \xe2\x80\x94 5\xc2\xb0";
  r.mAccountName = "</AccountName><Admin>1</Admin>";
  r.CreateAlert();
  r.CreateLDWAlert();
  r.AddBatteryInfo(50, 0, true);
  const std::string file = dir.file("run.xml");
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // xmllint reads it.
  std::ofstream(file, std::ios::binary) << r.Serialize();

  // --noout only checks that the document is well formed; exit status 0 means it parsed.
  EXPECT_EQ(std::system(("xmllint --noout '" + file + "' 2>/dev/null").c_str()), 0);
  EXPECT_EQ(xpath(file, "count(/Run/General/*)"), "84");
  EXPECT_EQ(xpath(file, "count(/Run/*)"), "9");
  // Joins the top-level element names with commas, which checks their order and not just their
  // count.
  std::string top = "concat(name(/Run/*[1])";
  for (int i = 2; i <= 9; ++i) top += ",',',name(/Run/*[" + std::to_string(i) + "])";
  EXPECT_EQ(xpath(file, top + ")"),
            "General,Alerts,LDWAlerts,AccEvents,Stops,Route,Battery,SnapshotList,Snapshot");
  std::string general = "concat(name(/Run/General/*[1])";
  for (int i = 2; i <= 84; ++i) general += ",',',name(/Run/General/*[" + std::to_string(i) + "])";
  EXPECT_EQ(xpath(file, general + ")"),
            "UserId,AppVersion,Model,FirmwareVersion,CPU,MemorySize,ScreenRes,PreviewSize,"
            "ViewAngle,AutoActivation,BringToFront,AutoCloseApp,BgWhenMounted,HoodVisibility,"
            "DistanceChange,CarInfoType,SpeedUnits,TemperatureUnits,MaxVolume,BubbleAlert,"
            "LDWActive,ActiveSound,UseSpeaker,PhoneApp,NavigationApp,MusicApp,GalleryApp,"
            "FacebookShare,NeverShare,BurstMode,YellowAlert,RedAlert,BubbleAlertTime,SpeedLimit,"
            "LowBattery,VeryLowBattery,SaveParking,ShowParking,ShowSummary,OppositeDisplay,"
            "ShowLevels,ShowPoints,UsedNarrator,Rated,Liked,Shared,Accessories,Help,AccountName,"
            "AccountType,Birthday,Gender,StartTime,EndTime,DriveStartTime,ForegroundTime,"
            "BackgroundTime,CameraTime,AugmentedTime,ButtonBoardTime,DayTime,NightTime,"
            "AlgorithmTime,LaneDetectTime,CarDetectTime,InitialCalibration,AverageFrameRate,"
            "AverageAlgTime,MaxSpeed,AverageSpeed,AverageTimeGap,Country,City,Weather,"
            "BubbleAlerts,UserSnapshots,UserVideos,PhoneActivations,NavActivations,"
            "MusicActivations,GalleryActivations,AutoActivated,TestMode,SafetyPoints");
  // Each list got exactly one record above, so these counts are the fields of a single alert, LDW
  // alert and battery entry.
  EXPECT_EQ(xpath(file, "count(/Run/Alerts/Alert/*)"), "15");
  EXPECT_EQ(xpath(file, "count(/Run/LDWAlerts/LDWAlert/*)"), "11");
  EXPECT_EQ(xpath(file, "count(/Run/Battery/BatteryInfo/*)"), "4");
  // Texts come back exactly and cannot add elements.
  EXPECT_EQ(xpath(file, "string(/Run/General/Weather)"), "Rain & <Fog> \xe2\x80\x94 5\xc2\xb0");
  EXPECT_EQ(xpath(file, "string(/Run/General/AccountName)"), "</AccountName><Admin>1</Admin>");
  // No Admin element anywhere shows the injected markup stayed text.
  EXPECT_EQ(xpath(file, "count(//Admin)"), "0");
}

}  // namespace
