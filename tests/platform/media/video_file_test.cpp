#include "platform/media/video_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

extern "C" {
#include <libavutil/log.h>
}

#include "platform/log.h"
#include "tests/platform/media/capture_test_dir.h"
#include "tests/platform/media/capture_test_video.h"

namespace velmora {
namespace {

using VideoFileTest = TempDirTest;
using Clock = std::chrono::steady_clock;

// `frames` frames of noise, 640x360 in Motion JPEG at one frame a second:
// some 3 MB, far more than the reader's buffer holds, so reading goes back
// to the file for every frame.
bool writeSlowNoiseVideo(const std::string& path, int frames) {
  cv::VideoWriter w(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 1.0, cv::Size(640, 360));
  if (!w.isOpened()) return false;
  cv::RNG rng(7);
  cv::Mat m(360, 640, CV_8UC3);
  for (int i = 0; i < frames; ++i) {
    rng.fill(m, cv::RNG::UNIFORM, 0, 256);
    w.write(m);
  }
  return true;
}

// The opening is timed, the reading is not: a 30-second clip read as it
// plays (the clock the video is opened with moves on with each frame's time)
// gives all its frames, long after the opening's 20 seconds.
TEST_F(VideoFileTest, AVideoLongerThanTheOpeningsLimitIsReadWhole) {
  ASSERT_TRUE(writeSlowNoiseVideo(path("half-minute.avi"), 30));
  const Clock::time_point start = Clock::now();
  Clock::time_point now = start;
  std::string error;
  auto src = openVideoStream(path("half-minute.avi"), 64.0, error, [&now] { return now; });
  ASSERT_TRUE(src) << error;
  EXPECT_EQ(src->frameCount(), 30);
  CaptureFrame f;
  long read = 0;
  while (src->next(f)) {
    ++read;
    now = start + std::chrono::microseconds(f.timeMicros) + std::chrono::seconds(1);
  }
  EXPECT_GT(now - start, std::chrono::seconds(kVideoOpeningSeconds));
  EXPECT_EQ(read, 30);
  EXPECT_EQ(src->unreadableFrames(), 0);
  EXPECT_TRUE(src->error().empty()) << src->error();

  // The opening itself is given up once its time is up.
  error.clear();
  long asked = 0;
  EXPECT_FALSE(openVideoStream(path("half-minute.avi"), 64.0, error, [&] {
    return start + std::chrono::seconds(asked++ == 0 ? 0 : kVideoOpeningSeconds + 1);
  }));
  EXPECT_EQ(error, "cannot read video " + path("half-minute.avi") + ": not open after 20 s");
}

// `frames` flat frames of `width` x `height` in ProRes (10-bit 4:2:2),
// each a shade lighter than the one before.
bool encodeProRes(int width, int height, int frames, CodedVideo& out) {
  return encodeFrames(
      avcodec_find_encoder_by_name("prores_ks"), AV_PIX_FMT_YUV422P10, width, height, frames, out,
      [](AVCodecContext* c) { av_opt_set(c->priv_data, "profile", "standard", 0); },
      [&](AVFrame* f, int i) {
        for (int plane = 0; plane < 3; ++plane) {
          const int cols = plane ? (width + 1) / 2 : width;
          for (int y = 0; y < height; ++y) {
            auto* row =
                reinterpret_cast<uint16_t*>(f->data[plane] + size_t(y) * f->linesize[plane]);
            for (int x = 0; x < cols; ++x) row[x] = uint16_t(plane ? 512 : 160 + 80 * i);
          }
        }
      });
}

// `frames` flat grey frames of 640x360 in PNG, each lighter than the one
// before.
bool encodePng(int frames, CodedVideo& out) {
  return encodeFrames(
      avcodec_find_encoder(AV_CODEC_ID_PNG), AV_PIX_FMT_RGB24, 640, 360, frames, out,
      [](AVCodecContext*) {},
      [](AVFrame* f, int i) {
        for (int y = 0; y < f->height; ++y)
          std::memset(f->data[0] + size_t(y) * f->linesize[0], 30 + 60 * i, size_t(f->width) * 3);
      });
}

// A coded frame whose header tells `width` x `height` (its picture data left
// as it was coded, for a smaller frame): ProRes keeps them after its frame
// size, "icpf", header size, version and creator; PNG in its IHDR chunk.
std::vector<uint8_t> claiming(AVCodecID codec, std::vector<uint8_t> frame, int width,
                              int height) {
  auto put = [&frame](size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) frame.at(at + size_t(i)) = uint8_t(v >> 8 * (bytes - 1 - i));
  };
  const bool png = codec == AV_CODEC_ID_PNG;
  put(png ? 16 : 16, uint32_t(width), png ? 4 : 2);
  put(png ? 20 : 18, uint32_t(height), png ? 4 : 2);
  return frame;
}

// A stream whose frames tell their size in their own header, which no
// FFmpeg parser reads (ProRes: FFmpeg has none; PNG: its parser only splits
// the stream), and whose frames grow past the limit mid-way, is stopped
// before its larger frame is decoded, in one line naming the frame: the
// frames before it were read. So is one whose frames grow by less than the
// decoder's own bound allows (room for the coded size's alignment), and one
// that is too large from its first frame is refused at the opening.
TEST_F(VideoFileTest, StreamWithoutAParserGrowingPastTheLimitIsRefusedSayingWhere) {
  CodedVideo proRes, png;
  if (!encodeProRes(640, 360, 3, proRes)) GTEST_SKIP() << "no ProRes encoder in this FFmpeg";
  ASSERT_TRUE(encodePng(3, png));
  const struct {
    const CodedVideo* coded;
    int width, height;
    int at;  // the first frame of the larger size
  } cases[] = {
      {&proRes, 5120, 2880, 2}, {&proRes, 4128, 2176, 2}, {&proRes, 4100, 2200, 1},
      {&proRes, 16000, 16000, 1}, {&proRes, 4100, 2200, 0}, {&png, 5120, 2880, 2},
      {&png, 4100, 2200, 0},
  };
  for (const auto& c : cases) {
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    SCOPED_TRACE(std::string(avcodec_get_name(c.coded->codec)) + " " + size + " from frame " +
                 std::to_string(c.at));
    CodedVideo grows = *c.coded;
    for (size_t i = size_t(c.at); i < grows.packets.size(); ++i)
      grows.packets[i] = claiming(grows.codec, grows.packets[i], c.width, c.height);
    ASSERT_TRUE(muxVideo(path("grows.mov"), "mov", grows, 640, 360));
    std::string error;
    auto src = openVideoStream(path("grows.mov"), 0.0, error);
    const std::string tooLarge = "video too large: " + path("grows.mov") + " has frames of " +
                                 size + " pixels";
    const std::string more = ", more than the 8.8 million (4096x2160) a video frame may have";
    if (c.at == 0) {
      EXPECT_FALSE(src);
      EXPECT_EQ(error, tooLarge + more);
      continue;
    }
    ASSERT_TRUE(src) << error;
    CaptureFrame f;
    long read = 0;
    int lastGrey = 0;
    while (src->next(f)) {
      const int grey = f.bgra[(270 * 960 + 480) * 4];
      EXPECT_GT(grey, lastGrey + 10) << "frame " << read << " is not the one coded there";
      lastGrey = grey;
      ++read;
    }
    EXPECT_EQ(read, c.at);
    EXPECT_EQ(src->unreadableFrames(), 0);
    EXPECT_EQ(src->error(), tooLarge + " from frame " + std::to_string(c.at) + " on" + more);
  }
}

// A stream of 10-bit frames larger than 1080p is decoded one frame at a
// time, its two threads sharing the frame (as the opened decoder took them,
// in the debug log); at 1080p it gets frame threading.
TEST_F(VideoFileTest, LargeTenBitFramesAreDecodedOneFrameAtATime) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core: no decoding threads";
  const struct {
    int width, height;
    const char* threading;
  } cases[] = {{2048, 1088, "2 threads, one frame at a time"},
               {1920, 1080, "frame threading"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    CodedVideo video;
    if (!encodeProRes(c.width, c.height, 1, video))
      GTEST_SKIP() << "no ProRes encoder in this FFmpeg";
    ASSERT_TRUE(muxVideo(path("deep.mov"), "mov", video, c.width, c.height));
    std::vector<std::string> logged;
    platform::setDebugLogging(true);
    platform::setLogSink([&logged](const std::string& line) { logged.push_back(line); });
    std::string error;
    auto src = openVideoStream(path("deep.mov"), 0.0, error);
    platform::setLogSink({});
    platform::setDebugLogging(false);
    ASSERT_TRUE(src) << error;
    long told = 0;
    for (const std::string& line : logged)
      if (line.find(path("deep.mov") + ": prores decoder") != std::string::npos) {
        ++told;
        EXPECT_NE(line.find(c.threading), std::string::npos) << line;
      }
    EXPECT_EQ(told, 1);
  }
}

// What this process writes to file descriptor 2 while one lives, whichever
// thread writes it.
class ErrorOutputCapture {
 public:
  explicit ErrorOutputCapture(const std::string& file) : file_(file) {
    std::fflush(stderr);
    saved_ = ::dup(2);
    std::FILE* f = std::fopen(file.c_str(), "w");
    if (f) {
      ::dup2(::fileno(f), 2);
      std::fclose(f);
    }
  }
  ~ErrorOutputCapture() { end(); }
  std::string end() {
    if (saved_ >= 0) {
      std::fflush(stderr);
      ::dup2(saved_, 2);
      ::close(saved_);
      saved_ = -1;
    }
    return fileText(file_);
  }

 private:
  std::string file_;
  int saved_ = -1;
};

// A file that cannot be opened as a video says why in one line naming it:
// an empty file, one FFmpeg knows no format of by its contents (a name
// ending in .mp4 notwithstanding), an MP4 cut before its index was written
// (a recording whose camera lost power). Every frame of a file that opens
// is counted as read or unreadable: one cut inside its last frame, or cut
// before its key frame (the frames the decoder drops without a word).
TEST_F(VideoFileTest, AVideoThatCannotBeReadSaysWhyAndCountsEveryFrame) {
  CodedVideo video;
  if (!encodeGreyH264(960, 540, 6, video, false, true))
    GTEST_SKIP() << "no H.264 encoder (libx264) in this FFmpeg";
  ASSERT_TRUE(muxVideo(path("whole.mp4"), "mp4", video, 960, 540));
  ASSERT_TRUE(muxStreams(path("indexed.mp4"), "mp4", {{AVMEDIA_TYPE_VIDEO, &video, 960, 540}},
                         {{"movflags", "faststart"}}));
  ASSERT_TRUE(muxVideo(path("whole.ts"), "mpegts", video, 960, 540));
  CodedVideo keyless = video;  // its start cut off, key frame and all
  keyless.packets.erase(keyless.packets.begin());
  ASSERT_TRUE(muxVideo(path("keyless.ts"), "mpegts", keyless, 960, 540));
  const std::string whole = fileText(path("whole.mp4"));
  const std::string indexed = fileText(path("indexed.mp4"));
  const std::string ts = fileText(path("whole.ts"));
  ASSERT_NE(whole.find("moov"), std::string::npos);
  const struct {
    const char* name;
    std::string bytes;
    const char* error;  // %s: the file's path
    long frames;        // read and unreadable, when it opens
  } cases[] = {
      {"empty.mp4", "", "cannot read video %s: the file is empty", 0},
      {"notes.mp4", std::string(300, 'x') + "\n", "not a video: %s is in no format FFmpeg reads",
       0},
      {"cut.mp4", whole.substr(0, whole.find("moov") - 4),
       "cannot read video %s: it has no index (moov atom): the recording was cut before its "
       "index was written",
       0},
      {"last.mp4", indexed.substr(0, indexed.size() - video.packets.back().size() / 2), "", 6},
      {"last.ts", ts.substr(0, ts.size() - 188), "", 6},
      {"start.ts", fileText(path("keyless.ts")), "", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeText(c.name, c.bytes);
    std::string error;
    auto src = openVideoStream(path(c.name), 0.0, error);
    if (!*c.error) {
      ASSERT_TRUE(src) << error;
      CaptureFrame f;
      long read = 0;
      while (src->next(f)) ++read;
      EXPECT_EQ(read + src->unreadableFrames(), c.frames) << read << " read";
      EXPECT_EQ(src->error(), "");
      continue;
    }
    EXPECT_FALSE(src);
    char expected[512];
    std::snprintf(expected, sizeof expected, c.error, path(c.name).c_str());
    EXPECT_EQ(error, expected);
  }
}

// A container that keeps no count of a stream's frames (Matroska, a
// fragmented MP4, one written live) has its frames counted by the video's
// own span, never by the sound running on past the last picture (a cut
// that copies the streams ends each at its own packet): every frame is read,
// none is unreadable. Where even the span is unknown (a live Matroska keeps
// none), the count is a guess, and fewer frames than guessed are no
// unreadable frames.
TEST_F(VideoFileTest, SoundRunningOnPastTheVideoIsNoUnreadableFrame) {
  CodedVideo video;
  if (!encodeGreyH264(640, 360, 6, video))
    GTEST_SKIP() << "no H.264 encoder (libx264) in this FFmpeg";
  // Eight packets of sound, 25 a second as the pictures: the sound ends
  // 80 ms after the sixth picture.
  const CodedVideo sound = silentMp3(8);
  const std::vector<MuxedStream> streams = {{AVMEDIA_TYPE_VIDEO, &video, 640, 360},
                                            {AVMEDIA_TYPE_AUDIO, &sound}};
  const struct {
    const char* name;
    const char* format;
    std::vector<std::pair<const char*, const char*>> options;
    long count;  // -1: not known
  } cases[] = {
      {"cut.mkv", "matroska", {}, 6},
      {"fragments.mp4", "mp4", {{"movflags", "frag_keyframe+empty_moov"}}, 6},
      {"live.mkv", "matroska", {{"live", "1"}}, -1},
      {"cut.flv", "flv", {}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(muxStreams(path(c.name), c.format, streams, c.options));
    std::string error;
    auto src = openVideoStream(path(c.name), 0.0, error);
    ASSERT_TRUE(src) << error;
    if (c.count >= 0) {
      EXPECT_EQ(src->frameCount(), c.count);
    }
    CaptureFrame f;
    long read = 0;
    while (src->next(f)) ++read;
    EXPECT_EQ(read, 6);
    EXPECT_EQ(src->unreadableFrames(), 0);
    EXPECT_EQ(src->error(), "");
  }
}

// One entry of an MP4's edit list, in frames of its track: `frames` shown
// from frame `from` on, or a pause as long as `frames` when `from` is -1.
struct Edit {
  uint32_t frames;
  int32_t from;
};

uint32_t bigEndian32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v = (v << 8) | uint8_t(s[at + i]);
  return v;
}

std::string bigEndian32(uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// Where the box `type` starts among the boxes from `begin` to `end` of
// `file`; npos when none is there.
size_t findBox(const std::string& file, size_t begin, size_t end, const char* type) {
  for (size_t at = begin; at + 8 <= end;) {
    const uint32_t size = bigEndian32(file, at);
    if (size < 8 || at + size > end) return std::string::npos;
    if (file.compare(at + 4, 4, type) == 0) return at;
    at += size;
  }
  return std::string::npos;
}

// `mp4`, whose one track's edit list (as the muxer wrote it) shows `shown`
// frames from frame `trimmed` on, with `edits` in its place; empty when its
// edit list is not found as such.
std::string withEdits(std::string mp4, const std::vector<Edit>& edits, int trimmed, int shown) {
  std::vector<size_t> boxes;  // moov, trak, edts, elst
  size_t begin = 0, end = mp4.size();
  for (const char* type : {"moov", "trak", "edts", "elst"}) {
    const size_t at = findBox(mp4, begin, end, type);
    if (at == std::string::npos) return "";
    boxes.push_back(at);
    begin = at + 8;
    end = at + bigEndian32(mp4, at);
  }
  const size_t elst = boxes.back();
  // Version 0: 32-bit durations and times, one entry.
  if (mp4[elst + 8] != 0 || bigEndian32(mp4, elst + 12) != 1) return "";
  const uint32_t movieTicks = bigEndian32(mp4, elst + 16) / shown;
  const uint32_t trackTicks = bigEndian32(mp4, elst + 20) / trimmed;
  std::string entries = bigEndian32(uint32_t(edits.size()));
  for (const Edit& e : edits)
    entries += bigEndian32(e.frames * movieTicks) +
               bigEndian32(e.from < 0 ? 0xFFFFFFFFu : uint32_t(e.from) * trackTicks) +
               bigEndian32(0x00010000);  // rate 1
  const size_t old = bigEndian32(mp4, elst) - 12;
  mp4.replace(elst + 12, old, entries);
  for (size_t box : boxes)
    mp4.replace(box, 4, bigEndian32(uint32_t(bigEndian32(mp4, box) + entries.size() - old)));
  return mp4;
}

// The green of each frame's middle pixel, frame after frame, its time beside.
std::vector<std::pair<int, int64_t>> shadesAndTimes(CaptureSource& src) {
  std::vector<std::pair<int, int64_t>> read;
  CaptureFrame f;
  while (src.next(f))
    read.emplace_back(f.bgra[(size_t(f.height / 2) * f.width + f.width / 2) * 4 + 1],
                      f.timeMicros);
  return read;
}

// A clip trimmed on a phone keeps the frames from the key frame before the
// cut, and its edit list starts the clip at the cut: the demuxer hands those
// frames on to be decoded for the ones after, and the decoder drops them.
// None of them is the clip's, read or unreadable, and the clip's frames come
// from 0 at the cut. An edit list may also leave out a middle part or the
// end, or start with a pause: the frames are the ones it shows, at the times
// FFmpeg gives them, a frame apart. A stream with no edit list is counted
// as before, whatever its container's index lists.
TEST_F(VideoFileTest, AClipTrimmedOnAPhoneIsTheFramesItsEditListShows) {
  CodedVideo video;  // ten frames, a key frame first and none after
  if (!encodeGreyH264(640, 360, 10, video))
    GTEST_SKIP() << "no H.264 encoder (libx264) in this FFmpeg";
  ASSERT_TRUE(muxVideo(path("whole.mp4"), "mp4", video, 640, 360));
  MuxedStream trim{AVMEDIA_TYPE_VIDEO, &video, 640, 360};
  trim.trimmed = 3;
  ASSERT_TRUE(muxStreams(path("trimmed.mp4"), "mp4", {trim}));
  std::string error;
  auto whole = openVideoStream(path("whole.mp4"), 0.0, error);
  ASSERT_TRUE(whole) << error;
  const std::vector<std::pair<int, int64_t>> frames = shadesAndTimes(*whole);
  ASSERT_EQ(frames.size(), 10u);
  // Matroska has no edit list: the same trim keeps every frame from the key
  // frame on, and its index, which lists key frames alone, counts nothing.
  ASSERT_TRUE(muxStreams(path("trimmed.mkv"), "matroska", {trim}));
  const std::string trimmed = fileText(path("trimmed.mp4"));
  const struct {
    const char* name;
    std::vector<Edit> edits;  // none: as the muxer wrote them
    std::vector<int> shown;   // of the whole's frames
  } cases[] = {
      {"trimmed.mp4", {}, {3, 4, 5, 6, 7, 8, 9}},
      {"middle.mp4", {{2, 3}, {3, 7}}, {3, 4, 7, 8, 9}},
      {"end.mp4", {{4, 3}}, {3, 4, 5, 6}},
      {"head.mp4", {{4, 0}}, {0, 1, 2, 3}},
      {"one-off.mp4", {{9, 1}}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},  // the key frame alone dropped
      {"pause.mp4", {{2, -1}, {7, 3}}, {3, 4, 5, 6, 7, 8, 9}},
      {"trimmed.mkv", {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.edits.empty()) {
      const std::string edited = withEdits(trimmed, c.edits, 3, 7);
      ASSERT_FALSE(edited.empty()) << "no edit list of one entry in the muxer's file";
      writeText(c.name, edited);
    }
    auto src = openVideoStream(path(c.name), 0.0, error);
    ASSERT_TRUE(src) << error;
    EXPECT_EQ(src->frameCount(), long(c.shown.size()));
    std::vector<std::pair<int, int64_t>> expected;
    for (size_t k = 0; k < c.shown.size(); ++k)
      expected.emplace_back(frames[c.shown[k]].first, frames[k].second);
    EXPECT_EQ(shadesAndTimes(*src), expected);
    EXPECT_EQ(src->unreadableFrames(), 0);
    EXPECT_EQ(src->error(), "");
  }
}

// FFmpeg's decoders log from their own threads (frame threading decodes
// each frame on a thread of the decoder's): what they say goes to our debug
// log, never to the terminal. A damaged H.264 stream, decoded with frame
// threading, makes them complain (FFmpeg's log level is raised to its most
// verbose here, as the decoder's complaints are lowered below what is
// printed).
TEST_F(VideoFileTest, FfmpegLinesFromDecodingThreadsGoToOurLogNotTheTerminal) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core: no decoding threads";
  CodedVideo video;
  if (!encodeGreyH264(640, 360, 8, video, true))
    GTEST_SKIP() << "no H.264 encoder (libx264) in this FFmpeg";
  for (size_t i = 0; i < video.packets.size(); ++i) {
    std::vector<uint8_t>& p = video.packets[i];
    for (size_t k = p.size() / 2; k < p.size(); ++k) p[k] = uint8_t(0x5A ^ k ^ i);
  }
  ASSERT_TRUE(muxVideo(path("damaged.mp4"), "mp4", video, 640, 360));

  std::mutex lock;
  std::vector<std::string> logged;
  std::vector<std::thread::id> loggedBy;
  const std::thread::id reader = std::this_thread::get_id();
  platform::setDebugLogging(true);
  platform::setLogSink([&](const std::string& line) {
    const std::lock_guard<std::mutex> hold(lock);
    logged.push_back(line);
    loggedBy.push_back(std::this_thread::get_id());
  });
  const int level = av_log_get_level();
  av_log_set_level(AV_LOG_DEBUG + AV_LOG_TRACE);
  ErrorOutputCapture terminal(path("stderr.txt"));
  {
    std::string error;
    auto src = openVideoStream(path("damaged.mp4"), 0.0, error);
    CaptureFrame f;
    while (src && src->next(f)) {
    }
    EXPECT_TRUE(src) << error;
  }
  const std::string printed = terminal.end();
  av_log_set_level(level);
  platform::setLogSink({});
  platform::setDebugLogging(false);

  long fromDecodingThreads = 0;
  for (size_t i = 0; i < logged.size(); ++i)
    if (loggedBy[i] != reader && logged[i].rfind("ffmpeg: ", 0) == 0) ++fromDecodingThreads;
  EXPECT_GT(fromDecodingThreads, 0) << "no FFmpeg line from a decoding thread reached our log";
  EXPECT_EQ(printed, "");
}

}  // namespace
}  // namespace velmora
