// The JPEG decoder's limits, its row-by-row damage check and its scaling.

#include "platform/media/jpeg.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <vector>

#include <jpeglib.h>

#include "tests/platform/media/picture_bombs.h"
#include "tests/platform/media/repeated_scan_jpeg.h"

namespace {

using platform::JpegDecode;

// A progressive JPEG of one colour, as a web page or an editor saves one.
std::vector<uint8_t> progressiveJpeg(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> row;
  for (int x = 0; x < width; ++x) row.insert(row.end(), {r, g, b});
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buf, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&cinfo, &p, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<uint8_t> out(buf, buf + size);
  std::free(buf);
  return out;
}

// The limit is checked against the header before anything of the picture's
// size is allocated: a picture of exactly the limit decodes, one pixel
// fewer allowed refuses it. The damage check reads every row, so a cut
// stream fails.
TEST(JpegLimits, HeaderAboveTheLimitIsRefusedAndDamageFoundRowByRow) {
  const std::vector<uint8_t> rgb(16 * 16 * 3, 90);
  std::vector<uint8_t> jpeg;
  ASSERT_TRUE(platform::encodeJpegRgb(rgb.data(), 16, 16, 80, jpeg));
  std::vector<uint8_t> out;
  int w = 0, h = 0;
  EXPECT_TRUE(platform::decodeJpegRgb(jpeg.data(), jpeg.size(), out, w, h, 256));
  EXPECT_EQ(out.size(), 16u * 16 * 3);
  EXPECT_FALSE(platform::decodeJpegRgb(jpeg.data(), jpeg.size(), out, w, h, 255));
  EXPECT_TRUE(out.empty());

  platform::JpegLimits limits;
  limits.maxPixels = 256;
  EXPECT_EQ(platform::decodeJpegBgr(jpeg.data(), jpeg.size(), 8, limits, out, w, h),
            JpegDecode::Done);
  limits.maxPixels = 255;
  EXPECT_EQ(platform::decodeJpegBgr(jpeg.data(), jpeg.size(), 8, limits, out, w, h),
            JpegDecode::TooLarge);
  EXPECT_TRUE(out.empty());
  limits.maxPixels = 256;
  EXPECT_EQ(platform::decodeJpegBgr(jpeg.data(), jpeg.size() - 40, 8, limits, out, w, h),
            JpegDecode::Damaged);
  EXPECT_EQ(platform::decodeJpegBgr(jpeg.data(), 0, 8, limits, out, w, h), JpegDecode::Damaged);
}

// libjpeg decodes the baseline, extended and progressive processes, of
// Huffman or arithmetic codes; a picture of any other (lossless,
// hierarchical, JPEG-LS) is named by its process and is not supported, never
// taken for a damaged one.
TEST(JpegLimits, ProcessesTheDecoderDoesNotReadAreNamedNotDamaged) {
  const struct {
    int marker;
    const char* name;  // null: decoded
  } cases[] = {
      {0xC0, nullptr},
      {0xC1, nullptr},
      {0xC2, nullptr},
      {0xC9, nullptr},
      {0xCA, nullptr},
      {0xC3, "a lossless JPEG"},
      {0xC5, "a hierarchical JPEG"},
      {0xC6, "a hierarchical progressive JPEG"},
      {0xC7, "a hierarchical lossless JPEG"},
      {0xCB, "a lossless JPEG of arithmetic codes"},
      {0xCD, "a hierarchical JPEG of arithmetic codes"},
      {0xCE, "a hierarchical progressive JPEG of arithmetic codes"},
      {0xCF, "a hierarchical lossless JPEG of arithmetic codes"},
      {0xDE, "a hierarchical JPEG"},  // its DHP segment before the frames
      {0xF7, "a JPEG-LS picture"},
      // Markers among the frame headers' that are none.
      {0xC4, nullptr},
      {0xC8, nullptr},
      {0xCC, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.marker);
    EXPECT_STREQ(platform::jpegProcessNotDecoded(c.marker), c.name);
    if (!c.name) continue;
    const std::vector<uint8_t> jpeg = picture_bombs::jpegOfProcess(static_cast<uint8_t>(c.marker));
    ASSERT_FALSE(jpeg.empty());
    std::vector<uint8_t> out;
    int w = 0, h = 0;
    EXPECT_EQ(platform::decodeJpegBgr(jpeg.data(), jpeg.size(), 8, platform::JpegLimits(), out, w,
                                      h),
              JpegDecode::Unsupported);
    EXPECT_TRUE(out.empty());
  }
  // The same headers marked baseline or extended decode.
  for (const uint8_t marker : {0xC0, 0xC1}) {
    const std::vector<uint8_t> jpeg = picture_bombs::jpegOfProcess(marker);
    std::vector<uint8_t> out;
    int w = 0, h = 0;
    EXPECT_EQ(platform::decodeJpegBgr(jpeg.data(), jpeg.size(), 8, platform::JpegLimits(), out, w,
                                      h),
              JpegDecode::Done);
  }
}

// libjpeg scales while it decodes: at M/8 the picture comes out M/8 of its
// size (rounded up), in B, G, R order, and the limit on the decoded picture
// goes by that size.
TEST(JpegLimits, DecodedAtTheScaleAskedFor) {
  const int width = 96, height = 40;
  std::vector<uint8_t> rgb;
  for (int i = 0; i < width * height; ++i) rgb.insert(rgb.end(), {200, 120, 40});
  std::vector<uint8_t> jpeg;
  ASSERT_TRUE(platform::encodeJpegRgb(rgb.data(), width, height, 95, jpeg));
  const struct {
    int eighths;
    int width, height;
  } cases[] = {{8, 96, 40}, {5, 60, 25}, {3, 36, 15}, {1, 12, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.eighths);
    platform::JpegLimits limits;
    limits.maxDecodedPixels = int64_t(c.width) * c.height;
    std::vector<uint8_t> bgr;
    int w = 0, h = 0;
    ASSERT_EQ(platform::decodeJpegBgr(jpeg.data(), jpeg.size(), c.eighths, limits, bgr, w, h),
              JpegDecode::Done);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    ASSERT_EQ(bgr.size(), size_t(w) * h * 3);
    const size_t mid = (size_t(h / 2) * w + w / 2) * 3;
    EXPECT_NEAR(bgr[mid], 40, 3);
    EXPECT_NEAR(bgr[mid + 1], 120, 3);
    EXPECT_NEAR(bgr[mid + 2], 200, 3);
    limits.maxDecodedPixels -= 1;
    EXPECT_EQ(platform::decodeJpegBgr(jpeg.data(), jpeg.size(), c.eighths, limits, bgr, w, h),
              JpegDecode::TooLarge);
  }
}

// A progressive JPEG holds every coefficient of the picture until its last
// scan, whatever the scale: past the memory allowed it is refused before
// that is set aside, and one cut short after a huge header costs nothing.
// A baseline JPEG needs a few rows, so its damage is found as before.
TEST(JpegLimits, ProgressiveDecodingStaysWithinItsMemory) {
  const std::vector<uint8_t> progressive = progressiveJpeg(256, 256, 30, 160, 220);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    size_t maxMemory;
    JpegDecode result;
  } cases[] = {
      {"progressive", progressive, 8u << 20, JpegDecode::Done},
      {"progressive-short-of-memory", progressive, 64u << 10, JpegDecode::TooMuchMemory},
      {"progressive-claiming-4096", picture_bombs::progressiveJpegClaiming(4096, 4096), 8u << 20,
       JpegDecode::TooMuchMemory},
      {"baseline-claiming-4096", picture_bombs::jpegClaiming(4096, 4096), 8u << 20,
       JpegDecode::Damaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.empty());
    platform::JpegLimits limits;
    limits.maxMemory = c.maxMemory;
    std::vector<uint8_t> bgr;
    int w = 0, h = 0;
    EXPECT_EQ(platform::decodeJpegBgr(c.bytes.data(), c.bytes.size(), 2, limits, bgr, w, h),
              c.result);
    if (c.result == JpegDecode::Done) {
      EXPECT_EQ(w, 64);
      EXPECT_NEAR(bgr[(32 * 64 + 32) * 3], 220, 3);
    } else {
      EXPECT_TRUE(bgr.empty());
    }
  }
}

// A progressive JPEG's scans are counted as they begin: one at the limit
// decodes, one a scan past it is refused as that scan begins, whatever its
// size, and the walk over its segments counts the same scans without
// decoding them.
TEST(JpegLimits, ScansPastTheLimitAreRefused) {
  const int limit = 40;
  const struct {
    long extraScans;
    JpegDecode result;
  } cases[] = {{0, JpegDecode::Done}, {limit - 4, JpegDecode::Done},
               {limit - 3, JpegDecode::TooManyScans}, {5000, JpegDecode::TooManyScans}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extraScans);
    const std::vector<uint8_t> jpeg = picture_bombs::repeatedScanJpeg(48, 32, c.extraScans);
    EXPECT_EQ(platform::countJpegScans(jpeg.data(), jpeg.size(), limit),
              std::min<long>(4 + c.extraScans, limit + 1));
    platform::JpegLimits limits;
    limits.maxScans = limit;
    std::vector<uint8_t> bgr;
    int w = 0, h = 0;
    EXPECT_EQ(platform::decodeJpegBgr(jpeg.data(), jpeg.size(), 8, limits, bgr, w, h), c.result);
    if (c.result == JpegDecode::Done) {
      ASSERT_EQ(bgr.size(), 48u * 32 * 3);
      EXPECT_NEAR(bgr[(16 * 48 + 24) * 3], 160, 3);
    } else {
      EXPECT_TRUE(bgr.empty());
    }
  }
  // The limit that holds unless told otherwise, for a picture that would
  // otherwise decode for minutes.
  const std::vector<uint8_t> endless = picture_bombs::repeatedScanJpeg(48, 32, 20000);
  platform::JpegLimits limits;
  std::vector<uint8_t> bgr;
  int w = 0, h = 0;
  EXPECT_EQ(platform::decodeJpegBgr(endless.data(), endless.size(), 8, limits, bgr, w, h),
            JpegDecode::TooManyScans);
}

// A caller that no longer wants the picture is asked between the decoder's
// steps, and the decoding ends at its first no: after a few steps of a
// picture of many scans, and at once for a baseline one.
int gStepsBeforeStop = 0;
bool stopAfterSomeSteps() { return --gStepsBeforeStop < 0; }

TEST(JpegLimits, DecodingEndsWhenTheCallerStops) {
  std::vector<uint8_t> baseline;
  const std::vector<uint8_t> rgb(64 * 64 * 3, 90);
  ASSERT_TRUE(platform::encodeJpegRgb(rgb.data(), 64, 64, 80, baseline));
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    int steps;
  } cases[] = {{"progressive", picture_bombs::repeatedScanJpeg(256, 256, 300), 50},
               {"baseline", baseline, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::JpegLimits limits;
    limits.stop = stopAfterSomeSteps;
    gStepsBeforeStop = c.steps;
    std::vector<uint8_t> bgr;
    int w = 0, h = 0;
    EXPECT_EQ(platform::decodeJpegBgr(c.bytes.data(), c.bytes.size(), 8, limits, bgr, w, h),
              JpegDecode::Stopped);
    EXPECT_TRUE(bgr.empty());
    EXPECT_EQ(gStepsBeforeStop, -1);  // asked no further once it said stop
  }
}

}  // namespace
