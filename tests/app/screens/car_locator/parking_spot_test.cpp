// The parking-spot file both the driving screen and the car locator write:
// what text is a spot, how it is written whatever the locale, and that the
// spot itself never reaches the console unless debugging.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <limits>

#include "tests/platform/decimal_comma_locale.h"
#include "app/screens/car_locator/parking_spot.h"
#include "tests/app/screens/phone_test_support.h"

namespace {

TEST(ParkingSpotText, OnlyTwoFiniteInRangeNumbersMakeASpot) {
  const struct {
    const char* text;
    bool spot;
    double longitude, latitude;
  } cases[] = {
      {"-122.406417,37.785834", true, -122.406417, 37.785834},
      {"34.000000,32.000000", true, 34.0, 32.0},
      {"0.000000,0.000000", true, 0, 0},
      {"180.000000,-90.000000", true, 180, -90},
      {" 34.5,32.25\n", true, 34.5, 32.25},  // blanks and a line end around it
      {"1e1,2", true, 10, 2},
      {"", false, 0, 0},
      {"garbage", false, 0, 0},             // once read as a spot at (0, 0)
      {"34.000000", false, 0, 0},           // no comma
      {"34.0,", false, 0, 0},
      {",32.0", false, 0, 0},
      {"34.0,32.0,1.0", false, 0, 0},
      {"34,5,32,25", false, 0, 0},          // decimal commas
      {"34.0;32.0", false, 0, 0},
      {"34.0 ,32.0", false, 0, 0},
      {"+34.0,32.0", false, 0, 0},
      {"34.0abc,32.0", false, 0, 0},
      {"nan,32.0", false, 0, 0},
      {"34.0,inf", false, 0, 0},
      {"180.000001,0", false, 0, 0},
      {"0,90.5", false, 0, 0},
      {"1e999,0", false, 0, 0},
      {"\xff\xfe,1", false, 0, 0},          // not text at all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<ParkingSpot> spot = parseParkingSpot(c.text);
    ASSERT_EQ(spot.has_value(), c.spot);
    if (!c.spot) continue;
    EXPECT_DOUBLE_EQ(spot->longitude, c.longitude);
    EXPECT_DOUBLE_EQ(spot->latitude, c.latitude);
  }
}

TEST(ParkingSpotText, SixDecimalsLongitudeFirst) {
  EXPECT_EQ(formatParkingSpot(-122.406417, 37.785834), "-122.406417,37.785834");
  EXPECT_EQ(formatParkingSpot(34, 32.0000004), "34.000000,32.000000");
  EXPECT_EQ(formatParkingSpot(0.0000126, -0.25), "0.000013,-0.250000");
}

class ParkingSpotFile : public PhoneScreenTest {};

TEST_F(ParkingSpotFile, WrittenWholeAndReadBack) {
  EXPECT_FALSE(readParkingSpot());  // no file: no spot, and nothing said
  EXPECT_TRUE(logged.empty());
  ASSERT_TRUE(writeParkingSpot(-122.406417, 37.785834));
  EXPECT_EQ(fileText(dir.file("parking.dat")), "-122.406417,37.785834");
  ASSERT_TRUE(writeParkingSpot(34, 32));
  EXPECT_EQ(fileText(dir.file("parking.dat")), "34.000000,32.000000");
  const std::optional<ParkingSpot> spot = readParkingSpot();
  ASSERT_TRUE(spot);
  EXPECT_EQ(spot->longitude, 34);
  EXPECT_EQ(spot->latitude, 32);
  // Written through a temporary file that is renamed over the old one.
  EXPECT_EQ(dir.names(), std::vector<std::string>{"parking.dat"});
}

TEST_F(ParkingSpotFile, NoSpotIsNeverWritten) {
  ASSERT_TRUE(writeParkingSpot(1, 2));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (auto [lon, lat] : {std::pair{nan, 1.0}, {1.0, inf}, {181.0, 0.0}, {0.0, -91.0}}) {
    EXPECT_FALSE(writeParkingSpot(lon, lat));
    EXPECT_EQ(fileText(dir.file("parking.dat")), "1.000000,2.000000");
  }
}

TEST_F(ParkingSpotFile, AFileThatHoldsNoSpotIsLeftAsItIs) {
  dir.writeText("parking.dat", "Paris");
  EXPECT_FALSE(readParkingSpot());
  EXPECT_EQ(fileText(dir.file("parking.dat")), "Paris");
  ASSERT_TRUE(platform::makeFolders(dir.file("sub/parking.dat")));
  platform::setDocumentsFolder(dir.file("sub"));
  EXPECT_FALSE(readParkingSpot());  // a folder in its place
}

TEST_F(ParkingSpotFile, TheSpotReachesTheConsoleOnlyAtDebugLevel) {
  ASSERT_TRUE(writeParkingSpot(-122.406417, 37.785834));
  ASSERT_TRUE(readParkingSpot());
  for (const std::string& line : logged) EXPECT_EQ(line.find("122.4"), std::string::npos) << line;
  platform::setDebugLogging(true);
  ASSERT_TRUE(readParkingSpot());
  platform::setDebugLogging(false);
  bool shown = false;
  for (const std::string& line : logged) shown |= line.find("-122.406417,37.785834") != std::string::npos;
  EXPECT_TRUE(shown);
}

TEST_F(ParkingSpotFile, DecimalCommaLocaleStillWritesAndReadsPoints) {
  if (!useDecimalCommaLocale(dir.path())) GTEST_SKIP() << "no decimal-comma locale here";
  ASSERT_TRUE(writeParkingSpot(2.5, 48.75));
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(fileText(dir.file("parking.dat")), "2.500000,48.750000");
  ASSERT_TRUE(useDecimalCommaLocale(dir.path()));
  const std::optional<ParkingSpot> spot = readParkingSpot();
  std::setlocale(LC_ALL, "C");
  ASSERT_TRUE(spot);
  EXPECT_EQ(spot->longitude, 2.5);
  EXPECT_EQ(spot->latitude, 48.75);
}

}  // namespace
