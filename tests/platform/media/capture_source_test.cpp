#include "platform/media/capture_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <fstream>
#include <thread>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include "platform/log.h"
#include "platform/media/capture_convert.h"
#include "platform/media/capture_opencv.h"
#include "platform/media/frame_reader.h"
#include "platform/media/movie_writer.h"
#include "platform/media/video_file.h"
#include "platform/termination_signals.h"
#include "tests/platform/media/capture_test_dir.h"
#include "tests/platform/media/capture_test_video.h"
#include "tests/platform/media/picture_bombs.h"
#include "tests/platform/media/repeated_scan_jpeg.h"
#include "tests/footage.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

using CaptureSourceTest = TempDirTest;

// The headers of a one-component JPEG 2000 codestream announcing a picture
// of `width` x `height`, with no picture data behind them.
std::vector<uint8_t> jpeg2000Claiming(uint32_t width, uint32_t height) {
  std::vector<uint8_t> b = {0xFF, 0x4F, 0xFF, 0x51, 0x00, 41, 0x00, 0x00};
  auto u32 = [&b](uint32_t v) {
    for (int shift : {24, 16, 8, 0}) b.push_back(uint8_t(v >> shift));
  };
  for (uint32_t v : {width, height, 0u, 0u, width, height, 0u, 0u}) u32(v);
  for (uint8_t v : {0x00, 0x01, 0x07, 0x01, 0x01, 0xFF, 0xD9}) b.push_back(v);
  return b;
}

// A VP9 key frame's uncompressed header (profile 0, shown) announcing
// `width` x `height`, with nothing behind it but zeros.
std::vector<uint8_t> vp9KeyFrameClaiming(uint32_t width, uint32_t height) {
  std::vector<uint8_t> b(32, 0);
  size_t bit = 0;
  auto put = [&](uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i, ++bit)
      if (v >> i & 1) b[bit / 8] |= uint8_t(0x80 >> bit % 8);
  };
  put(0x82, 8);        // frame marker, profile 0, a shown key frame
  put(0x498342, 24);   // sync code
  put(0, 4);           // colour space and range
  put(width - 1, 16);
  put(height - 1, 16);
  return b;
}

std::unique_ptr<CaptureSource> open(const std::string& where, std::string& error,
                                    double fps = 30.0, CaptureKind kind = CaptureKind::Auto) {
  CaptureOptions o;
  o.location = where;
  o.framesPerSecond = fps;
  o.kind = kind;
  return openCaptureSource(o, error);
}

TEST_F(CaptureSourceTest, UnusableInputsGiveOneLineReasons) {
  writeText("empty.mp4", "");
  writeText("garbage.mp4", std::string(4096, 'x'));
  writeText("fake.png", "not a png at all");
  fs::create_directories(path("nothing"));
  writeText("nothing/notes.txt", "hello");
  const std::string cases[] = {
      "",
      path("missing.mp4"),
      path("empty.mp4"),
      path("garbage.mp4"),
      path("fake.png"),
      path("nothing"),
      "scene:no-such-scene",
      "camera:abc",
      "/dev/video-1",
  };
  for (const std::string& where : cases) {
    std::string error;
    auto src = open(where, error);
    // A garbage file may open as a video yet deliver nothing; then the first
    // read must fail cleanly.
    if (src) {
      CaptureFrame f;
      EXPECT_FALSE(src->next(f)) << where;
      continue;
    }
    EXPECT_FALSE(error.empty()) << where;
    EXPECT_EQ(error.find('\n'), std::string::npos) << where;
  }
}

TEST_F(CaptureSourceTest, FolderGivesItsPicturesInNameOrder) {
  for (int i : {2, 0, 1}) {
    cv::Mat m(540 + i, 960, CV_8UC3, cv::Scalar(10 * i, 20, 30));
    cv::imwrite(path("f" + std::to_string(i) + ".png"), m);
  }
  writeText("readme.txt", "not a picture");
  std::string error;
  auto src = open(dir_.string(), error, 12.5);
  ASSERT_TRUE(src) << error;
  EXPECT_EQ(src->frameCount(), 3);
  EXPECT_DOUBLE_EQ(src->framesPerSecond(), 12.5);
  CaptureFrame f;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(src->next(f)) << src->error();
    EXPECT_EQ(f.index, i);
    EXPECT_EQ(f.timeMicros, i * 80000);
    EXPECT_EQ(f.width, kCameraWidth);
    EXPECT_EQ(f.height, kCameraHeight);
    EXPECT_EQ(f.bgra[(270 * 960 + 480) * 4], 10 * i);  // blue of picture i
  }
  EXPECT_FALSE(src->next(f));
  EXPECT_TRUE(src->error().empty());
}

TEST_F(CaptureSourceTest, PictureThatTurnsUnreadableIsAnErrorNotACrash) {
  cv::imwrite(path("a.png"), cv::Mat(540, 960, CV_8UC3, cv::Scalar(1, 2, 3)));
  cv::imwrite(path("b.png"), cv::Mat(540, 960, CV_8UC3, cv::Scalar(1, 2, 3)));
  std::string error;
  auto src = open(dir_.string(), error);
  ASSERT_TRUE(src) << error;
  // Truncate the second picture after the folder was listed.
  std::ofstream(path("b.png"), std::ios::binary | std::ios::trunc) << "\x89PNG";
  CaptureFrame f;
  EXPECT_TRUE(src->next(f));
  EXPECT_FALSE(src->next(f));
  EXPECT_NE(src->error().find("b.png"), std::string::npos) << src->error();
}

// A few hundred bytes whose header announces a huge picture are refused
// from the header, with one line naming the file, before anything is decoded:
// given alone (never passed on to the video reader, which decodes pictures
// too) or found in a folder after a picture that is read. Each format has
// its own limit, by what its decoder holds: one row past each.
TEST_F(CaptureSourceTest, PicturesAnnouncingTooManyPixelsAreRefusedUnread) {
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } bombs[] = {
      {"wide.jpg", picture_bombs::jpegClaiming(9000, 9000)},
      {"tall.png", picture_bombs::pngClaiming(8193, 8192)},
      {"photo.png", picture_bombs::pngClaiming(6001, 4000)},
      {"scan.tif", picture_bombs::tiffClaiming(3073, 2048)},
      // A small picture in a tile its decoder sets aside whole.
      {"tiled.tif", picture_bombs::tiffClaiming(1280, 720, 4096, 4096)},
      {"square.bmp", picture_bombs::bmpClaiming(4097, 4096)},
  };
  for (const auto& b : bombs) {
    SCOPED_TRACE(b.name);
    ASSERT_FALSE(b.bytes.empty());
    const std::string folder = std::string("in-") + b.name;
    fs::create_directories(path(folder));
    cv::imwrite(path(folder + "/a.png"), cv::Mat(540, 960, CV_8UC3, cv::Scalar(1, 2, 3)));
    const std::string bomb = folder + "/b-" + b.name;
    writeText(bomb, picture_bombs::text(b.bytes));

    std::string error;
    EXPECT_FALSE(open(path(bomb), error));
    EXPECT_EQ(error.rfind("picture too large: " + path(bomb), 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;

    auto src = open(path(folder), error);
    ASSERT_TRUE(src) << error;
    CaptureFrame f;
    EXPECT_TRUE(src->next(f)) << src->error();
    EXPECT_FALSE(src->next(f));
    EXPECT_NE(src->error().find("picture too large: " + path(bomb)), std::string::npos)
        << src->error();
  }
}

// Pictures the video reader (FFmpeg) would decode, which OpenCV does not
// read, are sized from their header before it sees them: 35 bytes of GIF
// or 38 of QOI announcing 16000x16000 are refused, and so is a picture it
// would read whose size cannot be read, or any picture past the video
// reader's own limit when a file is opened as a video. What it would decode
// after the first picture counts too. Pictures of a format not read are
// refused as pictures, never reported as videos that cannot be read. One
// within the limit still plays.
TEST_F(CaptureSourceTest, PicturesTheVideoReaderWouldDecodeAreSizedFirst) {
  const std::vector<uint8_t> png = picture_bombs::greyPng(16, 9);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    CaptureKind kind;
    const char* says;
    const char* why = "";
  } cases[] = {
      {"bomb.gif", picture_bombs::gifClaiming(16000, 16000), CaptureKind::Auto,
       "picture too large: "},
      {"bomb.qoi", picture_bombs::qoiClaiming(16000, 16000), CaptureKind::Auto,
       "picture too large: "},
      {"still.png", picture_bombs::pngClaiming(2561, 1440), CaptureKind::VideoFile,
       "picture too large: "},
      // Taken for a picture by its name; no size is read from a Targa.
      {"frame.tga", std::vector<uint8_t>(64, 1), CaptureKind::Auto, "cannot read picture "},
      // A second GIF two bytes after the first one's end.
      {"joined.gif",
       picture_bombs::joined(picture_bombs::gifClaiming(1280, 720), "xx",
                             picture_bombs::gifClaiming(16000, 16000)),
       CaptureKind::Auto, "picture too large: ", "is 16000x16000 pixels"},
      // A header without a signature after a QOI's end marker.
      {"followed.qoi",
       picture_bombs::joined(picture_bombs::qoiClaiming(1280, 720), "junk",
                             {0, 0, 0x3E, 0x80, 0, 0, 0x3E, 0x80, 3, 0, 0xFD, 0xFD, 0xFD, 0xFD,
                              0, 0, 0, 0, 0, 0, 0, 1}),
       CaptureKind::Auto, "picture too large: ", "is 16000x16000 pixels"},
      {"pointer.cur", picture_bombs::iconHolding(png, 2), CaptureKind::Auto,
       "cannot read picture ", "CUR (Windows cursor) pictures are not read"},
      {"logo.ico", picture_bombs::iconHolding(png), CaptureKind::Auto, "cannot read picture ",
       "ICO (Windows icon) pictures are not read"},
      {"photo.avif", picture_bombs::isoMediaStart("avif", "mif1"), CaptureKind::Auto,
       "cannot read picture ", "AVIF pictures are not read"},
      {"photo.heic", picture_bombs::isoMediaStart("heic", "mif1"), CaptureKind::VideoFile,
       "cannot read picture ", "HEIF pictures are not read"},
      {"photo.jxl", picture_bombs::jpegXlCodestream(), CaptureKind::Auto, "cannot read picture ",
       "JPEG XL pictures are not read"},
      {"boxed.jxl", picture_bombs::jpegXlInBoxes(), CaptureKind::VideoFile,
       "cannot read picture ", "JPEG XL pictures are not read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeText(c.name, picture_bombs::text(c.bytes));
    std::string error;
    EXPECT_FALSE(open(path(c.name), error, 30.0, c.kind));
    EXPECT_EQ(error.rfind(c.says + path(c.name), 0), 0u) << error;
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
  // A folder of such pictures, which its reader passes over, says what it
  // holds.
  fs::create_directories(path("unread"));
  writeText("unread/a.jxl", picture_bombs::text(picture_bombs::jpegXlCodestream()));
  writeText("unread/b.heic", picture_bombs::text(picture_bombs::isoMediaStart("heic", "mif1")));
  writeText("unread/c.jxl", picture_bombs::text(picture_bombs::jpegXlInBoxes()));
  writeText("unread/notes.txt", "not a picture");
  std::string error;
  EXPECT_FALSE(open(path("unread"), error));
  EXPECT_EQ(error, "no pictures in folder " + path("unread") +
                       " (its HEIF and JPEG XL pictures are not read)");

  writeText("still.gif", picture_bombs::text(picture_bombs::gifClaiming(1280, 720)));
  auto src = open(path("still.gif"), error);
  ASSERT_TRUE(src) << error;
  CaptureFrame f;
  EXPECT_TRUE(src->next(f)) << src->error();
}

// A JPEG of a process libjpeg does not decode is refused naming the process,
// given alone or found in a folder after a picture that is read; never
// called damaged.
TEST_F(CaptureSourceTest, JpegProcessesNotDecodedAreNamedNotCalledDamaged) {
  const struct {
    uint8_t marker;
    const char* process;
  } cases[] = {
      {0xC3, "a lossless JPEG"},
      {0xCB, "a lossless JPEG of arithmetic codes"},
      {0xDE, "a hierarchical JPEG"},
      {0xF7, "a JPEG-LS picture"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.process);
    const std::string folder = "in-" + std::to_string(c.marker);
    fs::create_directories(path(folder));
    cv::imwrite(path(folder + "/a.png"), cv::Mat(540, 960, CV_8UC3, cv::Scalar(1, 2, 3)));
    const std::string jpeg = path(folder + "/b.jpg");
    writeText(folder + "/b.jpg",
              picture_bombs::text(picture_bombs::jpegOfProcess(c.marker, 1280, 720)));
    const std::string says = "cannot read picture " + jpeg + ": " + c.process +
                             ", which is not supported (baseline, extended and progressive JPEGs "
                             "are read)";
    std::string error;
    EXPECT_FALSE(open(jpeg, error));
    EXPECT_EQ(error, says);
    auto src = open(path(folder), error);
    ASSERT_TRUE(src) << error;
    CaptureFrame f;
    EXPECT_TRUE(src->next(f)) << src->error();
    EXPECT_FALSE(src->next(f));
    EXPECT_EQ(src->error(), says);
  }
}

// A picture OpenCV would decode but whose size the header reader cannot read
// (Radiance HDR here) is refused before it is decoded, given alone or in a
// folder.
TEST_F(CaptureSourceTest, PictureWithoutAReadableSizeIsRefusedUndecoded) {
  fs::create_directories(path("in"));
  cv::Mat hdr(720, 1280, CV_32FC3, cv::Scalar(0.2, 0.4, 0.6));
  ASSERT_TRUE(cv::imwrite(path("in/b.hdr"), hdr));
  // OpenCV would hand it on as a usable picture.
  ASSERT_EQ(cv::imread(path("in/b.hdr")).size(), cv::Size(1280, 720));
  cv::imwrite(path("in/a.png"), cv::Mat(540, 960, CV_8UC3, cv::Scalar(1, 2, 3)));
  const std::string says = "cannot read picture " + path("in/b.hdr") + ": its header gives no size";
  std::string error;
  EXPECT_FALSE(open(path("in/b.hdr"), error));
  EXPECT_EQ(error.rfind(says, 0), 0u) << error;
  auto src = open(path("in"), error);
  ASSERT_TRUE(src) << error;
  CaptureFrame f;
  EXPECT_TRUE(src->next(f)) << src->error();
  EXPECT_FALSE(src->next(f));
  EXPECT_EQ(src->error().rfind(says, 0), 0u) << src->error();
}

// A file larger than any picture under the limits can be is refused from its
// size alone, not read, in the words of the picture's limit: here a small
// PNG followed by 2 GB of nothing, and a GIF (read by the video reader) of
// 144 MB.
TEST_F(CaptureSourceTest, FileLargerThanAnyPictureIsRefusedUnread) {
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    uintmax_t size;
    const char* says;
  } cases[] = {
      {"huge.png", picture_bombs::greyPng(16, 90), uintmax_t(2) << 30,
       " is a picture of 2048 MB, over the 64 MB a picture may be"},
      {"long.gif", picture_bombs::gifClaiming(1280, 720), uintmax_t(144) << 20,
       " is a picture of 144 MB, over the 64 MB a picture may be"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeText(c.name, picture_bombs::text(c.bytes));
    fs::resize_file(path(c.name), c.size);  // sparse: nothing written
    std::string error;
    EXPECT_FALSE(open(path(c.name), error));
    EXPECT_EQ(error, "picture too large: " + path(c.name) + c.says);
  }
}

// A progressive JPEG holds all its coefficients while it decodes: one whose
// header claims 8000x8000 is refused before that is set aside (it would cost
// half a gigabyte and then turn out cut short).
TEST_F(CaptureSourceTest, ProgressiveJpegNeedingTooMuchMemoryIsRefused) {
  writeText("big.jpg", picture_bombs::text(picture_bombs::progressiveJpegClaiming(8000, 8000)));
  std::string error;
  auto src = open(path("big.jpg"), error);
  ASSERT_TRUE(src) << error;
  CaptureFrame f;
  EXPECT_FALSE(src->next(f));
  EXPECT_EQ(src->error().rfind("picture too large: " + path("big.jpg"), 0), 0u) << src->error();
}

// A progressive JPEG whose scan is sent again and again decodes cleanly for
// as long as it has copies: it is refused as the scan past the limit begins,
// saying why, and the one of the same picture as an encoder sends it reads.
TEST_F(CaptureSourceTest, AJpegOfEndlessScansIsRefusedSayingWhy) {
  writeText("plain.jpg", picture_bombs::text(picture_bombs::repeatedScanJpeg(1280, 720, 0)));
  writeText("endless.jpg", picture_bombs::text(picture_bombs::repeatedScanJpeg(1280, 720, 20000)));
  std::string error;
  CaptureFrame f;
  auto plain = open(path("plain.jpg"), error);
  ASSERT_TRUE(plain) << error;
  EXPECT_TRUE(plain->next(f)) << plain->error();
  auto endless = open(path("endless.jpg"), error);
  ASSERT_TRUE(endless) << error;
  EXPECT_FALSE(endless->next(f));
  EXPECT_EQ(endless->error(), "damaged picture " + path("endless.jpg") +
                                  ": a progressive JPEG of more than 500 scans, each decoded over "
                                  "the whole picture (a real one has a few dozen at most)");
}

// A JPEG is turned upright as its EXIF orientation asks, whatever scale it is
// decoded at and in either byte order of the EXIF block: a picture stored
// with its quarters red, green (top), blue and yellow (bottom) shows them
// where the orientation puts them, each of the eight telling itself apart.
TEST_F(CaptureSourceTest, JpegTurnedAsItsExifAsks) {
  const int side = 1200;  // decoded at 7/8
  // R, G, B of the quarters: top left, top right, bottom left, bottom right.
  const uint8_t quarters[4][3] = {{220, 20, 20}, {20, 220, 20}, {20, 20, 220}, {220, 220, 20}};
  std::vector<uint8_t> rgb;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const uint8_t* q = quarters[(y >= side / 2 ? 2 : 0) + (x >= side / 2 ? 1 : 0)];
      rgb.insert(rgb.end(), q, q + 3);
    }
  }
  std::vector<uint8_t> jpeg;
  ASSERT_TRUE(platform::encodeJpegRgb(rgb.data(), side, side, 90, jpeg));
  // The quarters as shown: top left, top right, bottom left, bottom right.
  const struct {
    int orientation;
    const char* shown;
  } cases[] = {{1, "rgby"}, {2, "gryb"}, {3, "ybgr"}, {4, "byrg"},
               {5, "rbgy"}, {6, "bryg"}, {7, "ygbr"}, {8, "gyrb"}};
  for (const auto order : {picture_bombs::ByteOrder::Big, picture_bombs::ByteOrder::Little}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.orientation) +
                   (order == picture_bombs::ByteOrder::Big ? " MM" : " II"));
      writeText("turned.jpg", picture_bombs::text(
                                  picture_bombs::withExifOrientation(jpeg, c.orientation, order)));
      std::string error;
      auto src = open(path("turned.jpg"), error);
      ASSERT_TRUE(src) << error;
      CaptureFrame f;
      ASSERT_TRUE(src->next(f)) << src->error();
      auto colour = [&](int x, int y) {
        const uint8_t* p = &f.bgra[(size_t(y) * kCameraWidth + x) * 4];
        const bool b = p[0] > 150, g = p[1] > 150, r = p[2] > 150;
        if (b) return r || g ? '?' : 'b';
        return r && g ? 'y' : r ? 'r' : g ? 'g' : '?';
      };
      const std::string seen = {colour(240, 135), colour(720, 135), colour(240, 405),
                                colour(720, 405)};
      EXPECT_EQ(seen, c.shown);
    }
  }
}

// A portrait picture a phone stores on its side is decoded at the scale its
// width as shown needs, not its width as stored: 1920x720 turned a quarter is
// 720 wide, which the frame enlarges, so it is decoded whole. Rows of
// alternate black and white, columns once turned, show it: at the 4/8 the
// stored width would ask for, the decoder leaves an even grey.
TEST_F(CaptureSourceTest, PortraitJpegDecodedAtTheScaleOfItsTurnedWidth) {
  const int width = 1920, height = 720;
  std::vector<uint8_t> rgb;
  for (int y = 0; y < height; ++y)
    rgb.insert(rgb.end(), size_t(width) * 3, uint8_t(y % 2 ? 0 : 255));
  std::vector<uint8_t> jpeg;
  ASSERT_TRUE(platform::encodeJpegRgb(rgb.data(), width, height, 95, jpeg));
  for (const int orientation : {6, 8}) {
    SCOPED_TRACE(orientation);
    const auto order =
        orientation == 6 ? picture_bombs::ByteOrder::Big : picture_bombs::ByteOrder::Little;
    writeText("portrait.jpg", picture_bombs::text(
                                  picture_bombs::withExifOrientation(jpeg, orientation, order)));
    std::string error;
    auto src = open(path("portrait.jpg"), error);
    ASSERT_TRUE(src) << error;
    CaptureFrame f;
    ASSERT_TRUE(src->next(f)) << src->error();
    int darkest = 255, lightest = 0;
    for (int x = 300; x < 660; ++x) {
      const int green = f.bgra[(size_t(270) * kCameraWidth + x) * 4 + 1];
      darkest = std::min(darkest, green);
      lightest = std::max(lightest, green);
    }
    EXPECT_GT(lightest - darkest, 150) << darkest << ".." << lightest;
  }
}

// A container rate no camera has (here a frame every five seconds) gives
// frame times to match: its frames come at the standard 30 per second.
TEST_F(CaptureSourceTest, VideoFramesCarryTheirStreamTime) {
  const struct {
    double written, rate;
    int64_t interval;
  } cases[] = {{25.0, 25.0, 40000}, {0.2, 30.0, 33333}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    const std::string file = path("clip.avi");
    cv::VideoWriter w(file, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), c.written,
                      cv::Size(960, 540));
    ASSERT_TRUE(w.isOpened());
    for (int i = 0; i < 5; ++i) w.write(cv::Mat(540, 960, CV_8UC3, cv::Scalar(40 * i, 40 * i, 40 * i)));
    w.release();
    std::string error;
    auto src = open(file, error);
    ASSERT_TRUE(src) << error;
    EXPECT_NEAR(src->framesPerSecond(), c.rate, 1e-6);
    CaptureFrame f;
    long n = 0;
    while (src->next(f)) {
      EXPECT_EQ(f.index, n);
      EXPECT_NEAR(f.timeMicros, n * c.interval, 1);
      EXPECT_NEAR(f.bgra[(270 * 960 + 480) * 4], 40 * n, 6);
      ++n;
    }
    EXPECT_EQ(n, 5);
    EXPECT_TRUE(src->error().empty()) << src->error();
  }
}

// A movie at an uneven rate (as the screen's own recorder writes one when it
// drops frames) gives each frame its own time, not its place at the average
// rate: frames 100 ms apart stay 100 ms apart, and a gap stays a gap.
TEST_F(CaptureSourceTest, UnevenMovieFramesCarryTheirOwnTimes) {
  const std::string file = path("uneven.mov");
  std::string error;
  auto w = platform::makeQuickTimeMovieWriter(file, error);
  ASSERT_TRUE(w) << error;
  platform::VideoOutputSettings s;
  s.width = 960;
  s.height = 540;
  s.averageBitRate = 1000000;
  s.maxKeyFrameInterval = 8;
  ASSERT_TRUE(w->addVideoInput(s));
  ASSERT_TRUE(w->startWriting()) << w->error();
  w->startSessionAtSourceTime(0);
  // Two seconds of frames, a gap of two seconds, two seconds more.
  std::vector<int64_t> times;
  for (int i = 0; i < 40; ++i) times.push_back(i * 100000 + (i < 20 ? 0 : 2100000));
  const std::vector<uint8_t> grey(960 * 540 * 4, 90);
  for (int64_t t : times) ASSERT_TRUE(w->appendVideo(grey.data(), 960 * 4, 960, 540, t));
  ASSERT_TRUE(w->finishWriting()) << w->error();

  auto src = open(file, error);
  ASSERT_TRUE(src) << error;
  CaptureFrame f;
  std::vector<int64_t> read;
  while (src->next(f)) read.push_back(f.timeMicros);
  ASSERT_EQ(read.size(), times.size());
  // The decoder hands its last few frames out without their times: those
  // only keep coming after the ones before.
  EXPECT_EQ(std::vector<int64_t>(read.begin(), read.begin() + 22),
            std::vector<int64_t>(times.begin(), times.begin() + 22));
  for (size_t i = 22; i < read.size(); ++i) EXPECT_GT(read[i], read[i - 1]) << i;
}

// A frame the decoder cannot read is counted and skipped; the frames after it
// keep their own index and time. A video cut short counts the frames its
// container announced and did not give.
TEST_F(CaptureSourceTest, VideoCountsFramesThatCouldNotBeRead) {
  const std::string damaged = path("damaged.avi");
  ASSERT_TRUE(writeGreyVideo(damaged, 12));
  {
    const std::string bytes = fileText(damaged);
    std::ofstream(path("cut.avi"), std::ios::binary) << bytes.substr(0, bytes.size() * 2 / 3);
  }
  ASSERT_TRUE(damageVideoFrame(damaged, 5));

  std::string error;
  auto src = open(damaged, error);
  ASSERT_TRUE(src) << error;
  CaptureFrame f;
  std::vector<long> indices;
  while (src->next(f)) {
    indices.push_back(f.index);
    EXPECT_EQ(f.timeMicros, f.index * 40000);
    EXPECT_NEAR(f.bgra[(270 * 960 + 480) * 4], 20 * f.index, 6) << f.index;
  }
  EXPECT_EQ(indices, (std::vector<long>{0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(src->unreadableFrames(), 1);
  EXPECT_TRUE(src->error().empty()) << src->error();

  auto cut = open(path("cut.avi"), error);
  ASSERT_TRUE(cut) << error;
  long read = 0;
  while (cut->next(f)) ++read;
  EXPECT_GE(cut->unreadableFrames(), 3);
  EXPECT_EQ(read + cut->unreadableFrames(), 12);
}

// A source behind the road passes over frames without making them: the
// frame after a skip is the one after the skipped ones (its index, time and
// pixels, as reading every frame gives them), and a skip never passes over
// the last frame, which is still read.
TEST_F(CaptureSourceTest, AFrameAfterASkipIsTheOneAfterTheSkippedOnes) {
  fs::create_directories(path("pictures"));
  for (int i = 0; i < 5; ++i)
    cv::imwrite(path("pictures/f" + std::to_string(i) + ".png"),
                cv::Mat(540, 960, CV_8UC3, cv::Scalar::all(20 * i)));
  ASSERT_TRUE(writeGreyVideo(path("clip.avi"), 6));
  for (const std::string& where : {std::string("scene:empty"), path("pictures"), path("clip.avi")}) {
    SCOPED_TRACE(where);
    std::string error;
    auto reading = open(where, error);
    auto skipping = open(where, error);
    ASSERT_TRUE(reading && skipping) << error;
    CaptureFrame read, after;
    for (int n = 0; n < 4; ++n) ASSERT_TRUE(reading->next(read)) << reading->error();
    ASSERT_TRUE(skipping->next(after));
    ASSERT_TRUE(skipping->skip());
    ASSERT_TRUE(skipping->skip());
    ASSERT_TRUE(skipping->next(after)) << skipping->error();
    EXPECT_EQ(after.index, 3);
    EXPECT_EQ(after.timeMicros, read.timeMicros);
    EXPECT_TRUE(after.bgra == read.bgra);
    long skips = 0;
    while (skips <= skipping->frameCount() && skipping->skip()) ++skips;
    ASSERT_TRUE(skipping->next(after)) << skipping->error();
    EXPECT_EQ(after.index, skipping->frameCount() - 1);
    EXPECT_EQ(skips, skipping->frameCount() - 5);
    EXPECT_FALSE(skipping->next(after));
  }
}

// A caller looking at one frame in three has only those made: the others
// come with their index and time, as reading every frame gives them, but
// without pixels. A damaged frame counted on the way does not shift which
// frames are made: it is always those whose index is a multiple of three.
TEST_F(CaptureSourceTest, VideoMakesOnlyTheFramesItsCallerLooksAt) {
  const std::string file = path("damaged.avi");
  ASSERT_TRUE(writeGreyVideo(file, 12));
  ASSERT_TRUE(damageVideoFrame(file, 5));
  std::string error;
  auto reading = open(file, error);
  auto choosing = open(file, error);
  ASSERT_TRUE(reading && choosing) << error;
  CaptureFrame read, chosen;
  std::vector<long> madeFrames;
  bool made = false;
  while (reading->next(read)) {
    SCOPED_TRACE(read.index);
    const std::vector<uint8_t> before = chosen.bgra;
    ASSERT_TRUE(choosing->nextOneIn(3, chosen, made)) << choosing->error();
    EXPECT_EQ(chosen.index, read.index);
    EXPECT_EQ(chosen.timeMicros, read.timeMicros);
    if (made) {
      madeFrames.push_back(chosen.index);
      EXPECT_TRUE(chosen.bgra == read.bgra);
    } else {
      EXPECT_TRUE(chosen.bgra == before);
    }
  }
  EXPECT_FALSE(choosing->nextOneIn(3, chosen, made));
  EXPECT_EQ(madeFrames, (std::vector<long>{0, 3, 6, 9}));
  EXPECT_EQ(choosing->unreadableFrames(), 1);
  EXPECT_TRUE(choosing->error().empty()) << choosing->error();
}

// A video is sized by its stream, what the decoder would decode, before a
// frame is decoded: a container declaring 640x360 over a larger stream does
// not let it through, nor does a Motion JPEG frame header announcing
// 16000x16000, in any of the containers Motion JPEG comes in, nor a VP9 key
// frame announcing 8K. Refused in one
// line naming the size; a stream of the largest size still plays, scaled
// down to the camera's width.
TEST_F(CaptureSourceTest, VideosAreSizedByTheirStreamNotTheirContainer) {
  CodedVideo big, atLimit;
  if (!encodeGreyH264(4100, 2200, 2, big) || !encodeGreyH264(4096, 2160, 2, atLimit))
    GTEST_SKIP() << "no H.264 encoder (libx264) in this FFmpeg";
  CodedVideo mjpeg{AV_CODEC_ID_MJPEG, {}, {}};
  for (int i = 0; i < 2; ++i) mjpeg.packets.push_back(picture_bombs::jpegClaiming(16000, 16000));
  // JPEG 2000 decodes at a second or more a 4K frame: 4K is too large for it.
  CodedVideo j2k{AV_CODEC_ID_JPEG2000, {}, {}};
  for (int i = 0; i < 2; ++i) j2k.packets.push_back(jpeg2000Claiming(3840, 2160));
  // VP9 says its size only in its key frames' headers.
  CodedVideo vp9{AV_CODEC_ID_VP9, {vp9KeyFrameClaiming(7680, 4320)}, {}};
  const std::string anyVideo = "8.8 million (4096x2160) a video frame may have";
  const std::string slowVideo =
      "2.1 million (1920x1080) a jpeg2000 frame may have (it takes a second or more to decode)";
  const struct {
    const char* name;
    const char* format;
    const CodedVideo& video;
    const char* size;
    const std::string& limit;
  } cases[] = {
      {"lying.mp4", "mp4", big, "4100x2200", anyVideo},
      {"lying.mkv", "matroska", big, "4100x2200", anyVideo},
      {"bomb.avi", "avi", mjpeg, "16000x16000", anyVideo},
      {"bomb.mkv", "matroska", mjpeg, "16000x16000", anyVideo},
      {"bomb.mjpeg", "mpjpeg", mjpeg, "16000x16000", anyVideo},
      {"8k.webm", "webm", vp9, "7680x4320", anyVideo},
      {"j2k.mkv", "matroska", j2k, "3840x2160", slowVideo},
      {"j2k.avi", "avi", j2k, "3840x2160", slowVideo},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(muxVideo(path(c.name), c.format, c.video, 640, 360));
    std::string error;
    EXPECT_FALSE(open(path(c.name), error));
    EXPECT_EQ(error, "video too large: " + path(c.name) + " has frames of " + c.size +
                         " pixels, more than the " + c.limit);
  }
  ASSERT_TRUE(muxVideo(path("4k.mp4"), "mp4", atLimit, 640, 360));
  std::string error;
  auto src = open(path("4k.mp4"), error);
  ASSERT_TRUE(src) << error;
  CaptureFrame f;
  ASSERT_TRUE(src->next(f)) << src->error();
  // 4096x2160 at the camera's 960 columns is 506 rows, centred: 17 black
  // rows above. The grey (luma 40) comes out about 28.
  EXPECT_EQ(f.bgra[(10 * 960 + 480) * 4], 0);
  EXPECT_NEAR(f.bgra[(270 * 960 + 480) * 4], 28, 4);
  EXPECT_NEAR(f.bgra[(18 * 960 + 480) * 4], 28, 4);
  EXPECT_EQ(f.bgra[(270 * 960 + 480) * 4 + 3], 255);
  ASSERT_TRUE(src->next(f)) << src->error();
  EXPECT_NEAR(f.bgra[(270 * 960 + 480) * 4], 51, 4);  // luma 60
  EXPECT_FALSE(src->next(f));
  EXPECT_TRUE(src->error().empty()) << src->error();

  // 3840x2160 fills the camera frame exactly, opaque to its corners.
  CodedVideo uhd;
  ASSERT_TRUE(encodeGreyH264(3840, 2160, 1, uhd));
  ASSERT_TRUE(muxVideo(path("uhd.mp4"), "mp4", uhd, 3840, 2160));
  src = open(path("uhd.mp4"), error);
  ASSERT_TRUE(src) << error;
  ASSERT_TRUE(src->next(f)) << src->error();
  ASSERT_EQ(f.width, 960);
  ASSERT_EQ(f.height, 540);
  ASSERT_EQ(f.bgra.size(), size_t(960) * 540 * 4);
  for (size_t at : {size_t(0), size_t(270 * 960 + 480), size_t(960 * 540 - 1)}) {
    EXPECT_NEAR(f.bgra[at * 4], 28, 4) << at;
    EXPECT_NEAR(f.bgra[at * 4 + 2], 28, 4) << at;
    EXPECT_EQ(f.bgra[at * 4 + 3], 255) << at;
  }
}

// Frame threading holds a frame more per thread: a large H.264 frame's
// stream that keeps more reference frames than the levels 4K is recorded at
// allow (5) is decoded one frame at a time, as its decoder reads the number
// from the stream's sequence header. The debug log says which.
TEST_F(CaptureSourceTest, LargeH264KeepingManyReferenceFramesIsDecodedOneFrameAtATime) {
  const struct {
    int width, height, refs;
    const char* threading;
  } cases[] = {
      {3840, 2160, 16, "one frame at a time"},
      {3840, 2160, 6, "one frame at a time"},
      {3840, 2160, 5, "frame threading"},
      {1920, 1080, 16, "frame threading"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.height) + "p, " + std::to_string(c.refs) + " reference frames");
    CodedVideo video;
    if (!encodeGreyH264(c.width, c.height, 2, video, false, false, c.refs))
      GTEST_SKIP() << "no H.264 encoder (libx264) in this FFmpeg";
    ASSERT_TRUE(muxVideo(path("refs.mp4"), "mp4", video, c.width, c.height));
    std::vector<std::string> logged;
    platform::setDebugLogging(true);
    platform::setLogSink([&logged](const std::string& line) { logged.push_back(line); });
    std::string error;
    auto src = open(path("refs.mp4"), error);
    CaptureFrame f;
    const bool read = src && src->next(f);
    platform::setLogSink({});
    platform::setDebugLogging(false);
    ASSERT_TRUE(src) << error;
    EXPECT_TRUE(read) << src->error();
    long told = 0;
    for (const std::string& line : logged)
      if (line.find(path("refs.mp4") + ": h264 decoder") != std::string::npos) {
        ++told;
        // One core gives the decoder one thread, which never threads frames.
        const char* expected =
            std::thread::hardware_concurrency() < 2 ? "one frame at a time" : c.threading;
        EXPECT_NE(line.find(expected), std::string::npos) << line;
      }
    EXPECT_EQ(told, 1);
  }
}

// A stream whose frames grow past the limit mid-way (a broadcast stream's
// parameter sets change) is stopped by our check before its larger frame is
// decoded, in one line naming the frame: its first frame was read.
TEST_F(CaptureSourceTest, VideoThatGrowsPastTheLimitMidWayIsStoppedSayingWhere) {
  CodedVideo small, big;
  if (!encodeGreyH264(640, 360, 1, small, false, true) ||
      !encodeGreyH264(4100, 2200, 1, big, false, true))
    GTEST_SKIP() << "no H.264 encoder (libx264) in this FFmpeg";
  small.packets.push_back(big.packets[0]);
  ASSERT_TRUE(muxVideo(path("grows.ts"), "mpegts", small, 640, 360));
  std::string error;
  auto src = open(path("grows.ts"), error);
  ASSERT_TRUE(src) << error;
  CaptureFrame f;
  ASSERT_TRUE(src->next(f)) << src->error();
  EXPECT_FALSE(src->next(f));
  EXPECT_EQ(src->error(), "video too large: " + path("grows.ts") +
                              " has frames of 4100x2200 pixels from frame 1 on, more than the "
                              "8.8 million (4096x2160) a video frame may have");
}

// An MPEG-TS whose program table changes mid-way (a recorder's segments
// joined, a broadcast moving its video to another PID or program) is read on
// with the video stream the new table names, its frames after the old ones.
// The demuxer gives the old stream's last frames only at the end of the file
// (it learns where a frame ends from the next one's start on its PID): out
// of their place, they count as unreadable. A new program that cannot be read
// ends the reading where the old stream ends, in one line saying from which
// frame on and why. Streams the table names side by side are no change. On
// one PID, frames of another size are read on, and so are frames of another
// codec (the demuxer keeps to the codec it first read there; FFmpeg, asked
// anew from where the decoding fails, names the new one).
TEST_F(CaptureSourceTest, MpegTsWhoseProgramChangesIsReadOnOrStopsSayingWhere) {
  CodedVideo first, second, big, hevc;
  if (!encodeGreyH264(960, 540, 4, first, false, true) ||
      !encodeGreyH264(1280, 720, 4, second, true, true) ||
      !encodeGreyH264(4100, 2200, 1, big, false, true))
    GTEST_SKIP() << "no H.264 encoder (libx264) in this FFmpeg";
  const bool haveHevc = encodeGreyHevc(1280, 720, 4, hevc, true);
  const CodedVideo mp3 = silentMp3(4);
  ASSERT_TRUE(muxVideo(path("first.ts"), "mpegts", first, 960, 540));
  using Options = std::vector<std::pair<const char*, const char*>>;
  const Options newProgram = {
      {"mpegts_service_id", "7"}, {"mpegts_pmt_start_pid", "0x1200"}, {"mpegts_start_pid", "0x300"}};
  const struct {
    const char* name;
    MuxedStream then;
    Options options;
    long secondRead;    // frames of the second program read
    const char* error;  // after the file's name
  } cases[] = {
      {"pid.ts", {AVMEDIA_TYPE_VIDEO, &second, 1280, 720},
       {{"mpegts_start_pid", "0x200"}, {"output_ts_offset", "0.16"}}, 4, ""},
      {"program.ts", {AVMEDIA_TYPE_VIDEO, &second, 1280, 720}, newProgram, 4, ""},
      {"large.ts", {AVMEDIA_TYPE_VIDEO, &big, 4100, 2200}, newProgram, 0,
       " has frames of 4100x2200 pixels from frame 4 on, more than the 8.8 million (4096x2160) "
       "a video frame may have"},
      {"sound.ts", {AVMEDIA_TYPE_AUDIO, &mp3}, newProgram, 0,
       " from frame 4 on: its program changed to one with no video stream"},
      {"size.ts", {AVMEDIA_TYPE_VIDEO, &second, 1280, 720}, {}, 4, ""},
      {"codec.ts", {AVMEDIA_TYPE_VIDEO, &hevc, 1280, 720}, {}, 4, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.then.coded == &hevc && !haveHevc) continue;  // no HEVC encoder (libx265)
    ASSERT_TRUE(muxStreams(path("then.ts"), "mpegts", {c.then}, c.options));
    std::ofstream(path(c.name), std::ios::binary)
        << fileText(path("first.ts")) << fileText(path("then.ts"));
    std::string error;
    auto src = open(path(c.name), error);
    ASSERT_TRUE(src) << error;
    CaptureFrame f;
    long firstRead = 0, secondRead = 0;
    int64_t lastTime = -1;
    while (src->next(f)) {
      // The second program's frames are lighter in their top half.
      const bool ofSecond = f.bgra[(135 * 960 + 480) * 4] > f.bgra[(405 * 960 + 480) * 4] + 60;
      if (ofSecond) {
        ++secondRead;
        if (c.options.size() == 2) {
          EXPECT_GE(f.timeMicros, 160000);  // its times go on
        }
      } else {
        EXPECT_EQ(secondRead, 0) << "a frame of the first program after the second's";
        ++firstRead;
      }
      EXPECT_GT(f.timeMicros, lastTime);
      lastTime = f.timeMicros;
    }
    EXPECT_EQ(secondRead, c.secondRead);
    EXPECT_GE(firstRead, 2);
    if (c.secondRead == 0) {
      EXPECT_EQ(firstRead, 4);
    }
    EXPECT_EQ(firstRead + secondRead + src->unreadableFrames(), 4 + c.secondRead);
    const std::string expected =
        !*c.error ? ""
        : c.then.type == AVMEDIA_TYPE_VIDEO ? "video too large: " + path(c.name) + c.error
                                            : "cannot read video " + path(c.name) + c.error;
    EXPECT_EQ(src->error(), expected);
  }

  // Two video streams named by one table from the start are no change: the
  // first is read alone.
  ASSERT_TRUE(muxStreams(path("both.ts"), "mpegts",
                         {{AVMEDIA_TYPE_VIDEO, &first, 960, 540},
                          {AVMEDIA_TYPE_VIDEO, &second, 1280, 720}}));
  std::string error;
  auto src = open(path("both.ts"), error);
  ASSERT_TRUE(src) << error;
  CaptureFrame f;
  long read = 0;
  while (src->next(f)) {
    EXPECT_LT(f.bgra[(135 * 960 + 480) * 4], f.bgra[(405 * 960 + 480) * 4] + 60);
    ++read;
  }
  EXPECT_EQ(read, 4);
  EXPECT_EQ(src->unreadableFrames(), 0);
  EXPECT_TRUE(src->error().empty()) << src->error();
}

// Only the video stream read is demuxed: the file's other streams (another
// camera's, its sound) are never decoded, not even while the streams are
// probed (a second stream of 16000x16000 pictures leaves no word of its size
// in FFmpeg's log, which goes to our debug log). A file whose only picture
// is a cover shown with its sound holds no video, and is refused as such.
TEST_F(CaptureSourceTest, VideoReadsOnlyItsOwnStreamAndACoverIsNoVideo) {
  CodedVideo video;
  if (!encodeGreyH264(960, 540, 2, video)) GTEST_SKIP() << "no H.264 encoder (libx264) in this FFmpeg";
  CodedVideo other{AV_CODEC_ID_JPEG2000, {}, {}};
  for (int i = 0; i < 2; ++i) other.packets.push_back(jpeg2000Claiming(3840, 2160));
  CodedVideo sound{AV_CODEC_ID_PCM_S16LE, {std::vector<uint8_t>(640, 0), std::vector<uint8_t>(640, 0)}, {}};
  const CodedVideo mp3 = silentMp3(3);
  std::vector<uchar> jpeg;
  cv::imencode(".jpg", cv::Mat(64, 64, CV_8UC3, cv::Scalar::all(128)), jpeg);
  CodedVideo cover{AV_CODEC_ID_MJPEG, {std::vector<uint8_t>(jpeg.begin(), jpeg.end())}, {}};

  std::vector<std::string> logged;
  platform::setDebugLogging(true);
  platform::setLogSink([&logged](const std::string& line) { logged.push_back(line); });
  ASSERT_TRUE(muxStreams(path("angles.mkv"), "matroska",
                         {{AVMEDIA_TYPE_VIDEO, &video, 960, 540},
                          {AVMEDIA_TYPE_VIDEO, &other, 640, 360},
                          {AVMEDIA_TYPE_AUDIO, &sound}}));
  std::string error;
  auto src = open(path("angles.mkv"), error);
  ASSERT_TRUE(src) << error;
  CaptureFrame f;
  long frames = 0;
  while (src->next(f)) ++frames;
  platform::setLogSink({});
  platform::setDebugLogging(false);
  EXPECT_EQ(frames, 2) << src->error();
  for (const std::string& line : logged) EXPECT_EQ(line.find("3840x2160"), std::string::npos) << line;

  const struct {
    const char* name;
    const char* format;
    std::vector<MuxedStream> streams;
  } sounds[] = {
      {"sound.mov", "mov", {{AVMEDIA_TYPE_AUDIO, &sound}}},
      {"song.mp3", "mp3",
       {{AVMEDIA_TYPE_AUDIO, &mp3}, {AVMEDIA_TYPE_VIDEO, &cover, 64, 64, 0.0, true}}},
  };
  for (const auto& c : sounds) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(muxStreams(path(c.name), c.format, c.streams));
    EXPECT_FALSE(open(path(c.name), error));
    EXPECT_EQ(error, "not a video: " + path(c.name) + " holds sound but no video stream");
  }
}

// A signal while a video opens gives the opening up (the streams' probing
// asks between its steps), in one line; a fault of the file itself is still
// told as that fault.
TEST_F(CaptureSourceTest, VideoOpeningStopsOnATerminationSignal) {
  ASSERT_TRUE(writeGreyVideo(path("grey.avi"), 3));
  {
    const platform::TerminationSignalCatch caught;
    std::raise(SIGTERM);
    std::string error;
    EXPECT_FALSE(open(path("grey.avi"), error));
    EXPECT_EQ(error, "stopped by a signal while opening " + path("grey.avi"));
    // A file gone before the reader opens it (after the opener saw it) is
    // not the signal's doing: its own fault is told.
    EXPECT_FALSE(velmora::openVideoStream(path("gone.avi"), 0.0, error));
    EXPECT_EQ(error, "cannot read video " + path("gone.avi") + ": No such file or directory");
  }
  // The signal stays heard after its catch, as a process that is ending
  // needs; a catch begun afresh forgets it, so the tests this process runs
  // next (run whole) open their videos.
  const platform::TerminationSignalCatch forgets;
}

// Under a signal that has come, each failure says whose doing it was: the
// reading it stopped (a video's opening, with its line; a picture's
// decoding, with none) is the signal's, and a fault found meanwhile (a file
// gone, a picture too small to use) is the input's own, with its line. The
// pictures' kinds are read where a command reads them, past the frame
// reader.
TEST_F(CaptureSourceTest, FailureUnderASignalSaysWhoseDoingItWas) {
  using Kind = platform::Failure::Kind;
  ASSERT_TRUE(writeGreyVideo(path("grey.avi"), 3));
  ASSERT_TRUE(cv::imwrite(path("road.jpg"), cv::Mat(540, 960, CV_8UC3, cv::Scalar(90, 90, 90))));
  ASSERT_TRUE(cv::imwrite(path("thumb.jpg"), cv::Mat(64, 64, CV_8UC3, cv::Scalar(90, 90, 90))));
  auto opening = [this](const std::string& name) {
    CaptureOptions o;
    o.location = path(name);
    platform::Failure failure;
    EXPECT_FALSE(openCaptureSource(o, failure));
    return failure;
  };
  auto reading = [this](const std::string& name) {
    CaptureOptions o;
    o.location = path(name);
    platform::Failure failure;
    FrameReader reader(openCaptureSource(o, failure));
    EXPECT_FALSE(failure.failed()) << failure.line;
    EXPECT_TRUE(reader.start(false));
    CaptureFrame frame;
    int64_t startMicros = 0;
    EXPECT_EQ(reader.take(frame, startMicros), FrameReader::Taken::End);
    return reader.failure();
  };
  const struct {
    const char* name;
    std::function<platform::Failure()> fail;
    Kind kind;
    std::string line;
  } cases[] = {
      {"a video's opening", [&] { return opening("grey.avi"); }, Kind::Signal,
       "stopped by a signal while opening " + path("grey.avi")},
      {"a video gone before its reader opens it",
       [&] {
         platform::Failure failure;
         EXPECT_FALSE(velmora::openVideoStream(path("gone.avi"), 0.0, failure));
         return failure;
       },
       Kind::Fault, "cannot read video " + path("gone.avi") + ": No such file or directory"},
      {"a picture's decoding", [&] { return reading("road.jpg"); }, Kind::Signal, ""},
      {"a picture too small to use", [&] { return reading("thumb.jpg"); }, Kind::Fault,
       path("thumb.jpg") + ": picture 64x64 is too small to enlarge to the engine's " +
           std::to_string(kEngineFrameWidth) + "x" + std::to_string(kEngineFrameHeight) +
           " frame"},
  };
  {
    const platform::TerminationSignalCatch caught;
    std::raise(SIGTERM);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const platform::Failure failure = c.fail();
      EXPECT_EQ(failure.kind, c.kind);
      EXPECT_EQ(failure.line, c.line);
    }
  }
  // A catch begun afresh forgets the signal, so the tests this process
  // runs next (run whole) read their inputs.
  const platform::TerminationSignalCatch forgets;
}

// A video whose display matrix asks for a quarter turn (as a phone held
// upright records) is shown turned: the light top half of its stored frames
// comes out on the right for a clockwise turn, on the left for the other,
// whether the frame is converted whole (960x540) or, above 1080p, scaled in
// its colour conversion (a phone's 4K, shown 2160 wide and 3840 high).
// (FFmpeg's writer gives the matrix the opposite sign of the one it reads.)
TEST_F(CaptureSourceTest, VideoTurnedAsItsDisplayMatrixAsks) {
  CodedVideo video, video4k;
  if (!encodeGreyH264(960, 540, 1, video, true) || !encodeGreyH264(3840, 2160, 1, video4k, true))
    GTEST_SKIP() << "no H.264 encoder (libx264) in this FFmpeg";
  const struct {
    const CodedVideo& video;
    int width, height;
    double degrees;
    bool lightRight;
  } cases[] = {{video, 960, 540, 90.0, true},
               {video, 960, 540, -90.0, false},
               {video4k, 3840, 2160, 90.0, true},
               {video4k, 3840, 2160, -90.0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " " + std::to_string(c.degrees));
    ASSERT_TRUE(muxVideo(path("turned.mp4"), "mp4", c.video, c.width, c.height, c.degrees));
    std::string error;
    auto src = open(path("turned.mp4"), error);
    ASSERT_TRUE(src) << error;
    CaptureFrame f;
    ASSERT_TRUE(src->next(f)) << src->error();
    ASSERT_EQ(f.width, kCameraWidth);
    ASSERT_EQ(f.height, kCameraHeight);
    const int left = f.bgra[(270 * 960 + 10) * 4], right = f.bgra[(270 * 960 + 950) * 4];
    EXPECT_GT(c.lightRight ? right : left, 150);
    EXPECT_LT(c.lightRight ? left : right, 60);
  }
}

TEST_F(CaptureSourceTest, SceneByName) {
  std::string error;
  auto src = open("scene:follow", error);
  ASSERT_TRUE(src) << error;
  EXPECT_DOUBLE_EQ(src->framesPerSecond(), 30.0);
  EXPECT_GT(src->frameCount(), 100);
}

TEST(CaptureRoadData, RecordedClipOpensAsCameraFrames) {
  const std::string clip = std::string(VELMORA_ROAD_DATA) + "/solidWhiteRight.mp4";
  REQUIRE_FOOTAGE(std::filesystem::exists(clip), clip);
  std::string error;
  auto src = open(clip, error);
  ASSERT_TRUE(src) << error;
  EXPECT_NEAR(src->framesPerSecond(), 25.0, 0.01);
  CaptureFrame f;
  ASSERT_TRUE(src->next(f)) << src->error();
  EXPECT_EQ(f.width, kCameraWidth);
  EXPECT_EQ(f.height, kCameraHeight);
}

}  // namespace
}  // namespace velmora
