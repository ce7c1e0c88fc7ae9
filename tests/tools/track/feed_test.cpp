// A recorded track handed to the driving screen as position fixes and
// accelerometer readings at the frames' times.

#include "tools/track/feed.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/clock.h"

namespace velmora {
namespace {

SpeedTrack csv(const char* text) {
  SpeedTrack t;
  std::string error;
  EXPECT_TRUE(t.parseCsv(text, error)) << error;
  return t;
}

struct Heard {
  std::vector<platform::LocationFix> fixes;
  std::vector<double> readings;
};

void listen(TrackFeed& feed, Heard& heard) {
  feed.location().setHandlers([&](const platform::LocationFix& f) { heard.fixes.push_back(f); },
                              {});
  feed.accelerometer().setHandler(
      [&](const platform::Acceleration& a) { heard.readings.push_back(a.z); });
}

class Feed : public ::testing::Test {
 protected:
  void TearDown() override { platform::useSystemTime(); }
};

TEST_F(Feed, OneFixASecondOfFrameTime) {
  TrackFeed feed(
      csv("time,speed_kmh,lat,lon,ele,course\n0,36,48,11,500,90\n10,72,48,11.01,510,90\n"));
  Heard heard;
  listen(feed, heard);
  feed.feed(0.0);  // not started: nothing
  EXPECT_TRUE(heard.fixes.empty());
  feed.location().startUpdates();
  // Frames at 30 a second for 3.5 s.
  for (int frame = 0; frame <= 105; ++frame) {
    platform::setManualTime(1500000000 + frame / 30, (frame % 30) * 33333);
    feed.feed(frame / 30.0);
  }
  ASSERT_EQ(heard.fixes.size(), 4u);  // 0, 1, 2 and 3 s
  const platform::LocationFix& f = heard.fixes[1];
  EXPECT_NEAR(f.speed, (36 + 3.6) / 3.6, 1e-9);
  EXPECT_TRUE(f.hasCoordinate);
  EXPECT_NEAR(f.longitude, 11.001, 1e-9);
  EXPECT_NEAR(f.altitude, 501.0, 1e-9);
  EXPECT_DOUBLE_EQ(f.course, 90.0);
  EXPECT_EQ(f.timeMicros, 1500000001LL * 1000000);
  EXPECT_TRUE(heard.readings.empty());  // the track has no acceleration
}

TEST_F(Feed, SparseFramesStillGiveOneFixEach) {
  TrackFeed feed(csv("0,50\n"));
  Heard heard;
  listen(feed, heard);
  feed.location().startUpdates();
  for (double t : {0.0, 0.4, 3.7, 3.8, 4.0}) feed.feed(t);
  ASSERT_EQ(heard.fixes.size(), 3u);  // at 0, 3.7 and 4.0
  for (const auto& f : heard.fixes) {
    EXPECT_FALSE(f.hasCoordinate);
    EXPECT_LT(f.course, 0.0);
  }
}

TEST_F(Feed, AccelerometerReadingsOnlyFromAnAccelerationColumn) {
  TrackFeed feed(csv("time,speed,acc_z\n0,50,0.0\n1,50,-0.5\n"));
  Heard heard;
  listen(feed, heard);
  for (int i = 0; i <= 3; ++i) feed.feed(i / 30.0);
  EXPECT_TRUE(heard.readings.empty());  // not started
  feed.accelerometer().startUpdates(0.1);
  for (int i = 0; i <= 30; ++i) feed.feed(i / 30.0);
  // Every 0.1 s of frame time from the start: 0.0, 0.1, ..., 1.0.
  ASSERT_EQ(heard.readings.size(), 11u);
  EXPECT_NEAR(heard.readings[0], 0.0, 1e-9);
  EXPECT_NEAR(heard.readings[10], -0.5, 1e-9);
}

// A track that starts after the input or ends before it is said in one
// line, with the seconds its end values hold, as is one that runs on past
// its end; one within a fix interval of either end, or an input of no
// known length, says nothing.
TEST(TrackCoverage, AnInputTheTrackDoesNotCoverIsSaid) {
  const struct {
    const char* track;
    long frames;
    double fps;
    const char* line;
  } cases[] = {
      {"0,50\n2,60\n", 360, 30.0,
       "track T.csv covers only 0.0-2.0 s of the input's 12.0 s: its last speed (60 km/h) "
       "holds for the last 10.0 s"},
      {"5,50\n12,60\n", 360, 30.0,
       "track T.csv covers only 5.0-12.0 s of the input's 12.0 s: its first speed (50 km/h) "
       "holds for the first 5.0 s"},
      {"3,50\n8,60\n", 360, 30.0,
       "track T.csv covers only 3.0-8.0 s of the input's 12.0 s: its first speed (50 km/h) "
       "holds for the first 3.0 s, and its last (60 km/h) for the last 4.0 s"},
      // Past the input's end: a longer drive's track, or one in other units.
      {"0,50\n1000,60\n", 360, 30.0,
       "track T.csv runs to 1000.0 s, past the input's 12.0 s: its last 988.0 s lie past the "
       "input's end and are not used"},
      {"5,50\n100,60\n", 360, 30.0,
       "track T.csv covers only 5.0-12.0 s of the input's 12.0 s: its first speed (50 km/h) "
       "holds for the first 5.0 s, and its last 88.0 s lie past the input's end and are not "
       "used"},
      {"20,50\n30,60\n", 360, 30.0,
       "track T.csv covers none of the input's 12.0 s (its points lie at 20.0 to 30.0 s): its "
       "first speed (50 km/h) holds throughout"},
      {"-30,50\n-20,60\n", 360, 30.0,
       "track T.csv covers none of the input's 12.0 s (its points lie at -30.0 to -20.0 s): its "
       "last speed (60 km/h) holds throughout"},
      // A moment since 1970 counts from the first point.
      {"timestamp,speed\n1714557600000,50\n1714557602000,60\n", 240, 20.0,
       "track T.csv covers only 0.0-2.0 s of the input's 12.0 s: its last speed (60 km/h) "
       "holds for the last 10.0 s"},
      {"0,50\n", 360, 30.0,
       "track T.csv covers only 0.0-0.0 s of the input's 12.0 s: its last speed (50 km/h) "
       "holds for the last 12.0 s"},
      {"0,50\n11,60\n", 360, 30.0, ""},    // a fix a second: within one of the end
      {"1,50\n12,60\n", 360, 30.0, ""},
      {"-5,50\n13,60\n", 360, 30.0, ""},   // before the input, and within a fix of its end
      {"0,50\n2,60\n", -1, 30.0, ""},      // a camera: no length
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.track);
    EXPECT_EQ(trackCoverage(csv(c.track), "T.csv", c.frames, c.fps), c.line);
  }
}

}  // namespace
}  // namespace velmora
