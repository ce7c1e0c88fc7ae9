// The QuickTime/H.264 writer: a movie written from BGRA frames on their own
// time stamps reads back with the frames, size, duration, codec and key-frame
// spacing it was given; wrong input is refused without a crash.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include "tests/platform/media/movie_probe.h"
#include "platform/files.h"
#include "platform/media/movie_writer.h"
#include "tests/platform/temp_folder.h"

namespace {

std::vector<uint8_t> bgraFrame(int w, int h, uint8_t b, uint8_t g, uint8_t r) {
  std::vector<uint8_t> f(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < f.size(); i += 4) {
    f[i] = b;
    f[i + 1] = g;
    f[i + 2] = r;
    f[i + 3] = 255;
  }
  return f;
}

platform::VideoOutputSettings settingsFor(int w, int h, int keyInterval) {
  platform::VideoOutputSettings s;
  s.width = w;
  s.height = h;
  s.averageBitRate = static_cast<long>(w * h * 2.0f);
  s.maxKeyFrameInterval = keyInterval;
  return s;
}

TEST(QuickTimeMovieWriter, WritesFramesThatReadBack) {
  TempFolder dir;
  const std::string path = dir.file("Movie.MOV");
  std::string error;
  auto w = platform::makeQuickTimeMovieWriter(path, error);
  ASSERT_TRUE(w) << error;
  const int W = 960, H = 540;
  ASSERT_TRUE(w->canApplyOutputSettings(settingsFor(W, H, 8)));
  ASSERT_TRUE(w->addVideoInput(settingsFor(W, H, 8)));
  ASSERT_TRUE(w->startWriting()) << w->error();
  // The camera's clock does not start at zero; the movie starts at its
  // first frame.
  const int64_t t0 = 5000000;
  w->startSessionAtSourceTime(t0);
  const std::vector<uint8_t> frame = bgraFrame(W, H, 40, 120, 200);
  for (int i = 0; i < 30; ++i)
    ASSERT_TRUE(w->appendVideo(frame.data(), W * 4, W, H, t0 + i * 100000)) << i << w->error();
  ASSERT_TRUE(w->finishWriting()) << w->error();
  EXPECT_EQ(w->status(), platform::MovieWriter::Status::Completed);

  const MovieProbe p = probeMovie(path);
  ASSERT_TRUE(p.opened);
  EXPECT_NE(p.container.find("mov"), std::string::npos);
  EXPECT_EQ(p.codec, "h264");
  EXPECT_EQ(p.width, W);
  EXPECT_EQ(p.height, H);
  EXPECT_EQ(p.packets, 30);
  EXPECT_EQ(p.decodedFrames, 30);
  EXPECT_NEAR(p.durationSeconds, 3.0, 0.01);
  // A key frame every 8 frames: 0, 8, 16, 24.
  EXPECT_EQ(p.keyFrames, 4);
  // The colour survives the 4:2:0 conversion and the encoding.
  EXPECT_NEAR(p.firstFrameMean[0], 40, 6);
  EXPECT_NEAR(p.firstFrameMean[1], 120, 6);
  EXPECT_NEAR(p.firstFrameMean[2], 200, 6);
}

TEST(QuickTimeMovieWriter, FramesKeepTheirOwnTimes) {
  TempFolder dir;
  const std::string path = dir.file("uneven.mov");
  std::string error;
  auto w = platform::makeQuickTimeMovieWriter(path, error);
  ASSERT_TRUE(w) << error;
  ASSERT_TRUE(w->addVideoInput(settingsFor(64, 48, 8)));
  ASSERT_TRUE(w->startWriting());
  w->startSessionAtSourceTime(0);
  const std::vector<uint8_t> frame = bgraFrame(64, 48, 10, 10, 10);
  // A gap of a second in the middle lengthens the movie by it; a frame whose
  // time is not after the previous one is dropped, the writer goes on.
  const int64_t times[] = {0, 100000, 200000, 1200000, 1300000};
  for (int64_t t : times) ASSERT_TRUE(w->appendVideo(frame.data(), 64 * 4, 64, 48, t));
  EXPECT_FALSE(w->appendVideo(frame.data(), 64 * 4, 64, 48, 1300000));
  EXPECT_EQ(w->status(), platform::MovieWriter::Status::Writing);
  ASSERT_TRUE(w->finishWriting()) << w->error();
  const MovieProbe p = probeMovie(path);
  EXPECT_EQ(p.packets, 5);
  EXPECT_NEAR(p.durationSeconds, 1.4, 0.01);
}

TEST(QuickTimeMovieWriter, RefusesWhatItCannotWrite) {
  TempFolder dir;
  std::string error;
  auto w = platform::makeQuickTimeMovieWriter(dir.file("a.mov"), error);
  ASSERT_TRUE(w) << error;
  // 4:2:0 needs even sizes; a rate and key-frame interval are required.
  EXPECT_FALSE(w->canApplyOutputSettings(settingsFor(961, 540, 8)));
  EXPECT_FALSE(w->canApplyOutputSettings(settingsFor(960, 540, 0)));
  EXPECT_FALSE(w->addVideoInput(settingsFor(0, 0, 8)));
  // Nothing to write without a track.
  EXPECT_FALSE(w->startWriting());
  EXPECT_FALSE(w->error().empty());

  // A folder that does not exist: the start fails and says where.
  auto lost = platform::makeQuickTimeMovieWriter(dir.file("missing/b.mov"), error);
  ASSERT_TRUE(lost);
  ASSERT_TRUE(lost->addVideoInput(settingsFor(64, 48, 8)));
  EXPECT_FALSE(lost->startWriting());
  EXPECT_EQ(lost->status(), platform::MovieWriter::Status::Failed);
  EXPECT_NE(lost->error().find("missing/b.mov"), std::string::npos);

  // A frame of another size fails the writer instead of reading past it.
  auto sized = platform::makeQuickTimeMovieWriter(dir.file("c.mov"), error);
  ASSERT_TRUE(sized->addVideoInput(settingsFor(64, 48, 8)));
  ASSERT_TRUE(sized->startWriting());
  sized->startSessionAtSourceTime(0);
  const std::vector<uint8_t> small = bgraFrame(32, 24, 0, 0, 0);
  EXPECT_FALSE(sized->appendVideo(small.data(), 32 * 4, 32, 24, 0));
  EXPECT_EQ(sized->status(), platform::MovieWriter::Status::Failed);
  EXPECT_FALSE(sized->finishWriting());

  // A disk that fills as the movie is written (here the file size limit,
  // with SIGXFSZ let pass: EFBIG): the frames and the index held in the
  // buffer fail as it is flushed at the finish, which says so and why.
  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  void (*xfsz)(int) = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited {256, before.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  auto full = platform::makeQuickTimeMovieWriter(dir.file("full.mov"), error);
  bool started = false, finished = true;
  std::string why;
  if (full && full->addVideoInput(settingsFor(64, 48, 8)) && (started = full->startWriting())) {
    full->startSessionAtSourceTime(0);
    for (int i = 0; i < 8; ++i) {
      const std::vector<uint8_t> frame = bgraFrame(64, 48, 30 * i, 255 - 30 * i, 7 * i);
      full->appendVideo(frame.data(), 64 * 4, 64, 48, i * 100000);
    }
    finished = full->finishWriting();
    why = full->error();
  }
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, xfsz);
  ASSERT_TRUE(started) << (full ? full->error() : error);
  EXPECT_FALSE(finished);
  EXPECT_EQ(full->status(), platform::MovieWriter::Status::Failed);
  EXPECT_EQ(why, std::string("cannot write the movie index: ") + std::strerror(EFBIG));
}

}  // namespace
