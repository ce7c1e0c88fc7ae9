// The platform's Qt backends: the resource sound player with its compiled-in
// sounds (one distinct sound per name, the keypad's tones at their DTMF
// frequencies) and the position update read as a fix.

#include <gtest/gtest.h>

#include <cstdlib>

#include <QFile>
#include <QGeoPositionInfo>
#include <QAudioDevice>
#include <QMediaDevices>
#include <cmath>
#include <map>
#include <set>

#include "platform/log.h"
#include "platform/qt/location_fix_qt.h"
#include "platform/sound_player.h"
#include "tests/platform/qt/test_child.h"

namespace {

const char* const kScreenSounds[] = {"tooclose", "careful", "warning", "speeding", "snapshot",
                                     "idle",     "active",  "ldw",     "record",   "recordEnd"};
const char* const kKeypadSounds[] = {"dtmf-0", "dtmf-1", "dtmf-2", "dtmf-3", "dtmf-4", "dtmf-5",
                                     "dtmf-6", "dtmf-7", "dtmf-8", "dtmf-9", "dtmf-#", "dtmf-s"};

// 16-bit mono samples of a compiled-in WAV (the data after the 44-byte
// header the project's script writes).
std::vector<int16_t> samples(const char* name) {
  QFile f(QString(":/sounds/%1.wav").arg(name));
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = f.readAll();
  std::vector<int16_t> out;
  for (int i = 44; i + 1 < bytes.size(); i += 2)
    out.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) |
                                       (static_cast<uint8_t>(bytes[i + 1]) << 8)));
  return out;
}

// Relative power of one frequency in the samples (Goertzel).
double power(const std::vector<int16_t>& s, double hz, double rate = 22050.0) {
  const double k = 2.0 * std::cos(2.0 * M_PI * hz / rate);
  double a = 0, b = 0;
  for (int16_t v : s) {
    const double c = v + k * a - b;
    b = a;
    a = c;
  }
  return (a * a + b * b - k * a * b) / (static_cast<double>(s.size()) * s.size());
}

TEST(ResourceSoundPlayer, EverySoundLoadsAndPlays) {
  std::vector<std::string> logged;
  platform::setLogSink([&](const std::string& line) { logged.push_back(line); });
  std::unique_ptr<platform::SoundPlayer> sounds = platform::makeResourceSoundPlayer();
  // Its streams are ambient: the role is in the sound library's client
  // properties before it first connects.
  ASSERT_NE(std::getenv("PULSE_PROP"), nullptr);
  EXPECT_NE(std::string(std::getenv("PULSE_PROP")).find("media.role=event"), std::string::npos);
  for (const char* const* list : {kScreenSounds, kKeypadSounds})
    for (size_t i = 0; i < (list == kScreenSounds ? 10u : 12u); ++i) {
      SCOPED_TRACE(list[i]);
      EXPECT_TRUE(sounds->load(list[i]));
      EXPECT_TRUE(sounds->play(list[i]));  // silent without an audio output, all the same
    }
  EXPECT_FALSE(sounds->load("nosuch"));
  EXPECT_FALSE(sounds->play("nosuch"));
  EXPECT_FALSE(sounds->play("dtmf-%23"));
  sounds->unloadAll();
  EXPECT_FALSE(sounds->play("warning"));
  // At most one line about the missing audio output, however much is played.
  EXPECT_LE(logged.size(), 1u);
  platform::setLogSink({});
}

// A window drive makes a player for the driving screen and one for each
// screen with sounds: a desktop without an audio output is told so once in
// the process, not once a player. (In a fresh process: the line is the
// process's.)
TEST(ResourceSoundPlayer, AMissingAudioOutputIsSaidOncePerProcess) {
  if (!inTestChild()) return runThisTestInChild({}, 60000);
  std::vector<std::string> logged;
  platform::setLogSink([&](const std::string& line) {
    if (line.find("no audio output") != std::string::npos) logged.push_back(line);
  });
  std::vector<std::unique_ptr<platform::SoundPlayer>> players;
  for (int i = 0; i < 6; ++i) {
    players.push_back(platform::makeResourceSoundPlayer());
    players.back()->load("warning");
    players.back()->play("warning");
    if (i % 2) players.pop_back();  // screens come and go
  }
  const bool silent = QMediaDevices::audioOutputs().isEmpty();
  EXPECT_EQ(logged, silent ? std::vector<std::string>{"no audio output: sounds stay silent"}
                           : std::vector<std::string>{});
  platform::setLogSink({});
}

TEST(ResourceSoundPlayer, EachNameHasASoundOfItsOwn) {
  std::map<std::vector<int16_t>, std::string> seen;
  for (const char* const* list : {kScreenSounds, kKeypadSounds})
    for (size_t i = 0; i < (list == kScreenSounds ? 10u : 12u); ++i) {
      const std::vector<int16_t> s = samples(list[i]);
      ASSERT_GT(s.size(), 1000u) << list[i];
      const auto [at, fresh] = seen.emplace(s, list[i]);
      EXPECT_TRUE(fresh) << list[i] << " sounds like " << at->second;
    }
}

TEST(ResourceSoundPlayer, KeypadTonesAreTheStandardPairs) {
  const double rows[] = {697, 770, 852, 941};
  const double columns[] = {1209, 1336, 1477};
  // The keypad's keys row by row, three to a row, as the tone files name
  // them ("s" is the star).
  const std::string keypadKeys = "123456789s0#";
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) {
      const std::string name = std::string("dtmf-") + keypadKeys[static_cast<size_t>(r * 3 + c)];
      SCOPED_TRACE(name);
      const std::vector<int16_t> s = samples(name.c_str());
      const double row = power(s, rows[r]), column = power(s, columns[c]);
      for (int other = 0; other < 4; ++other) {
        if (other != r) {
          EXPECT_GT(row, 100 * power(s, rows[other]));
        }
      }
      for (int other = 0; other < 3; ++other) {
        if (other != c) {
          EXPECT_GT(column, 100 * power(s, columns[other]));
        }
      }
    }
}

TEST(SystemLocationSource, APositionUpdateReadsAsAFix) {
  QGeoPositionInfo info(QGeoCoordinate(48.137, 11.575, 519.5),
                        QDateTime::fromMSecsSinceEpoch(1500000000123LL, Qt::UTC));
  info.setAttribute(QGeoPositionInfo::GroundSpeed, 13.5);
  info.setAttribute(QGeoPositionInfo::Direction, 271.0);
  info.setAttribute(QGeoPositionInfo::HorizontalAccuracy, 4.0);
  platform::LocationFix f = platform::fixFromPositionInfo(info);
  EXPECT_TRUE(f.hasCoordinate);
  EXPECT_DOUBLE_EQ(f.latitude, 48.137);
  EXPECT_DOUBLE_EQ(f.longitude, 11.575);
  EXPECT_DOUBLE_EQ(f.altitude, 519.5);
  EXPECT_DOUBLE_EQ(f.speed, 13.5);
  EXPECT_DOUBLE_EQ(f.course, 271.0);
  EXPECT_DOUBLE_EQ(f.horizontalAccuracy, 4.0);
  EXPECT_DOUBLE_EQ(f.verticalAccuracy, -1.0);  // not reported: unknown
  EXPECT_EQ(f.timeMicros, 1500000000123000LL);

  // What an update leaves out reads as unknown; a 2D coordinate has no
  // altitude.
  f = platform::fixFromPositionInfo(
      QGeoPositionInfo(QGeoCoordinate(1.0, 2.0), QDateTime::fromSecsSinceEpoch(5, Qt::UTC)));
  EXPECT_TRUE(f.hasCoordinate);
  EXPECT_DOUBLE_EQ(f.altitude, 0.0);
  EXPECT_DOUBLE_EQ(f.speed, -1.0);
  EXPECT_DOUBLE_EQ(f.course, -1.0);
  f = platform::fixFromPositionInfo(QGeoPositionInfo());
  EXPECT_FALSE(f.hasCoordinate);
  EXPECT_DOUBLE_EQ(f.latitude, 0.0);
}

}  // namespace
