/*
 * Tests the frame record made from camera buffers: the gray rule, the cut of a 960 x 540 frame to
 * 720 x 404, the whole copy of a 640 x 480 frame, refusal of buffers the record cannot hold,
 * base64 text and the JPEG snapshot. Each test allocates a record with allocVLMImage, fills it
 * with createVLMImage from a padded B,G,R,A buffer and reads pixels or the gray plane back. A
 * local base64 decoder turns the snapshot text back into JPEG bytes so the picture can be decoded
 * and checked.
 */
#include "app/driving/frame_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/media/jpeg.h"

namespace {

// Frees records through destroyVLMImage, so a record is released even when an ASSERT leaves the
// test early.
struct RecordDeleter {
  void operator()(VLMImage* r) const { destroyVLMImage(r); }
};
using Record = std::unique_ptr<VLMImage, RecordDeleter>;

// A camera buffer of B,G,R,A pixels with `pad` extra bytes after each row.
struct CameraFrame {
  int width, height;
  size_t bytesPerRow;
  std::vector<uint8_t> bytes;
  // Every byte starts as 0xEE, so row padding and untouched pixels hold a known non-zero value.
  CameraFrame(int w, int h, size_t pad)
      : width(w), height(h), bytesPerRow(static_cast<size_t>(w) * 4 + pad),
        bytes(bytesPerRow * h, 0xEE) {}
  // The offset steps by the padded stride, not width * 4: with w 960 and pad 64 each row is 3904
  // bytes.
  uint8_t* px(int x, int y) { return &bytes[y * bytesPerRow + static_cast<size_t>(x) * 4]; }
  void fill(uint8_t b, uint8_t g, uint8_t r) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        uint8_t* p = px(x, y);
        p[0] = b, p[1] = g, p[2] = r, p[3] = 255;
      }
  }
};

// Record pixels are one 32-bit value each with no row padding, indexed y * width + x.
uint32_t pixelAt(const VLMImage& r, int x, int y) { return r.pixels[y * r.width + x]; }

// Bits gather six at a time and a byte comes out whenever eight are held; the first character
// outside the alphabet, such as '=', ends decoding. For "YQ==", Y (24) and Q (16) give 12 bits,
// one byte 0x61, then '=' stops it.
std::vector<uint8_t> decodeBase64(const std::string& text) {
  auto val = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::vector<uint8_t> out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    const int v = val(c);
    if (v < 0) break;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

TEST(FrameRecord, GrayRuleOnPrimaryColours) {
  // Expected gray is (28 b + 151 g + 77 r) >> 8: blue 28 * 255 >> 8 = 27, green 150, red 76, and
  // white 256 * 255 >> 8 = 255.
  struct Case { uint8_t b, g, r, gray; };
  const Case cases[] = {
      {255, 255, 255, 255}, {255, 0, 0, 27}, {0, 255, 0, 150},
      {0, 0, 255, 76},      {128, 128, 128, 128}, {0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Nine pixels so both the eight-wide path and the tail see the colour.
    std::vector<uint8_t> bgra(9 * 4);
    for (int i = 0; i < 9; ++i) {
      // Alpha is set to 7 to show it plays no part in the gray value.
      bgra[i * 4] = c.b, bgra[i * 4 + 1] = c.g, bgra[i * 4 + 2] = c.r, bgra[i * 4 + 3] = 7;
    }
    // Prefilled with 0xAB so a pixel the conversion skips would show up.
    std::vector<uint8_t> gray(9, 0xAB);
    grayFromBgra(bgra.data(), gray.data(), 9);
    for (int i = 0; i < 9; ++i)
      EXPECT_EQ(gray[i], c.gray) << "b" << int(c.b) << " g" << int(c.g) << " r" << int(c.r)
                                 << " pixel " << i;
  }
}

TEST(FrameRecord, GrayPlaneMatchesScalarRuleOnRandomPixels) {
  // A fixed seed keeps the pixels repeatable; 1003 is 125 eights plus a tail of 3.
  std::mt19937 rng(7);
  std::vector<uint8_t> bgra(1003 * 4);
  for (auto& b : bgra) b = static_cast<uint8_t>(rng());
  std::vector<uint8_t> gray(1003);
  grayFromBgra(bgra.data(), gray.data(), gray.size());
  for (size_t i = 0; i < gray.size(); ++i) {
    const uint8_t* p = &bgra[i * 4];
    ASSERT_EQ(gray[i], (28u * p[0] + 151u * p[1] + 77u * p[2]) >> 8) << i;
  }
}

TEST(FrameRecord, PaddedWideFrameKeepsRows136To539AndLeft720Columns) {
  Record rec(allocVLMImage(false));
  ASSERT_TRUE(rec);
  ASSERT_EQ(rec->width, 720);
  ASSERT_EQ(rec->height, 404);
  CameraFrame cam(960, 540, 64);
  for (int y = 0; y < cam.height; ++y)
    for (int x = 0; x < cam.width; ++x) {
      uint8_t* p = cam.px(x, y);
      // Each pixel carries its own x in B and G and its y in R and A, so a record pixel read back
      // tells which camera pixel it came from.
      p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(x >> 8);
      p[2] = static_cast<uint8_t>(y), p[3] = static_cast<uint8_t>(y >> 8);
    }
  ASSERT_TRUE(createVLMImage(cam.bytes.data(), cam.bytesPerRow, 960, 540, rec.get(), false));
  for (int y = 0; y < 404; ++y)
    for (int x = 0; x < 720; ++x) {
      const uint32_t v = pixelAt(*rec, x, y);
      const int cx = static_cast<int>(v & 0xFF) | static_cast<int>((v >> 8) & 0xFF) << 8;
      const int cy = static_cast<int>((v >> 16) & 0xFF) | static_cast<int>(v >> 24) << 8;
      ASSERT_EQ(cx, x) << "row " << y;
      // The record keeps the bottom 404 of 540 rows, so record row 0 is camera row 136, and the
      // left 720 columns.
      ASSERT_EQ(cy, y + 136) << "column " << x;
    }
}

TEST(FrameRecord, SmallFrameIsCopiedWholeWithItsGrayPlane) {
  Record rec(allocVLMImage(true));
  ASSERT_TRUE(rec);
  CameraFrame cam(640, 480, 32);
  cam.fill(0, 255, 0);
  // Adding full blue and red to the green pixel makes it white, gray 255.
  cam.px(639, 479)[0] = 255;  // last pixel white
  cam.px(639, 479)[2] = 255;
  ASSERT_TRUE(createVLMImage(cam.bytes.data(), cam.bytesPerRow, 640, 480, rec.get(), true));
  EXPECT_EQ(rec->gray[0], 150);
  EXPECT_EQ(rec->gray[640 * 480 - 1], 255);
  // A green pixel with alpha 255 packs, lowest byte first, as B 0, G FF, R 0, A FF.
  EXPECT_EQ(pixelAt(*rec, 5, 5), 0xFF00FF00u);
}

TEST(FrameRecord, UndersizedCameraBufferIsRefusedAndRecordKept) {
  Record rec(allocVLMImage(false));
  ASSERT_TRUE(rec);
  CameraFrame good(960, 540, 0);
  // Red gives gray 76, so gray[0] still being 76 after each refused call shows the record was left
  // unchanged.
  good.fill(0, 0, 255);
  ASSERT_TRUE(createVLMImage(good.bytes.data(), good.bytesPerRow, 960, 540, rec.get(), false));
  struct Case { int w, h; size_t stride; const char* what; };
  const Case cases[] = {
      {640, 480, 640 * 4, "small frame into the wide record"},
      {960, 500, 960 * 4, "too few rows"},
      {960, 540, 700 * 4, "row stride shorter than the cut"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes(c.stride * c.h, 0x11);
    EXPECT_FALSE(createVLMImage(bytes.data(), c.stride, c.w, c.h, rec.get(), false)) << c.what;
    EXPECT_EQ(rec->gray[0], 76) << c.what;
  }
  // A null buffer or a null record is refused too.
  EXPECT_FALSE(createVLMImage(nullptr, 3840, 960, 540, rec.get(), false));
  EXPECT_FALSE(createVLMImage(good.bytes.data(), 3840, 960, 540, nullptr, false));
}

TEST(FrameRecord, Base64ByStandardVectors) {
  struct Case { const char* in; const char* out; };
  const Case cases[] = {
      {"", ""},         {"a", "YQ=="},         {"ab", "YWI="},         {"abc", "YWJj"},
      {"f", "Zg=="},    {"fo", "Zm8="},        {"foo", "Zm9v"},        {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(base64forData(reinterpret_cast<const uint8_t*>(c.in), std::strlen(c.in)), c.out)
        << c.in;
  // These bits split into the indices 62, 63, 62, 63, so both '+' and '/' appear.
  const uint8_t high[] = {0xFB, 0xFF, 0xBF};
  EXPECT_EQ(base64forData(high, 3), "+/+/");
  EXPECT_EQ(base64forData(nullptr, 5), "");
}

TEST(FrameRecord, SnapshotDecodesAsJpegOfTheRightSizeAndColours) {
  struct Case { bool b640; int camW, camH, snapH; };
  // The snapshot is 320 wide: 640 x 480 gives 240 rows and the 720 x 404 record gives 180.
  const Case cases[] = {{true, 640, 480, 240}, {false, 960, 540, 180}};
  for (const Case& c : cases) {
    Record rec(allocVLMImage(c.b640));
    ASSERT_TRUE(rec);
    CameraFrame cam(c.camW, c.camH, 0);
    // Left half red, right half blue (of the record's own width).
    for (int y = 0; y < c.camH; ++y)
      for (int x = 0; x < c.camW; ++x) {
        uint8_t* p = cam.px(x, y);
        // The split is at half the record's width; camera columns past 720 are cut off in the wide
        // case.
        const bool left = x < rec->width / 2;
        p[0] = left ? 0 : 255, p[1] = 0, p[2] = left ? 255 : 0, p[3] = 255;
      }
    ASSERT_TRUE(createVLMImage(cam.bytes.data(), cam.bytesPerRow, c.camW, c.camH, rec.get(),
                               c.b640));
    const std::string text = createSnapshotBase64(rec.get());
    ASSERT_FALSE(text.empty());
    // Padded base64 always has a length that is a multiple of four.
    EXPECT_EQ(text.size() % 4, 0u);
    const std::vector<uint8_t> jpeg = decodeBase64(text);
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    ASSERT_TRUE(platform::decodeJpegRgb(jpeg.data(), jpeg.size(), rgb, w, h));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, c.snapH);
    auto at = [&](int x, int y) { return &rgb[(static_cast<size_t>(y) * w + x) * 3]; };
    // Samples sit well away from the colour edge at x 160, and the thresholds leave room for JPEG
    // loss.
    const uint8_t* left = at(40, h / 2);
    const uint8_t* right = at(280, h / 2);
    EXPECT_GT(left[0], 230);
    EXPECT_LT(left[2], 25);
    EXPECT_LT(right[0], 25);
    EXPECT_GT(right[2], 230);
  }
  EXPECT_EQ(createSnapshotBase64(nullptr), "");
}

TEST(Jpeg, MalformedInputIsAnErrorNotACrash) {
  std::vector<uint8_t> rgb(16 * 8 * 3, 200);
  std::vector<uint8_t> jpeg;
  ASSERT_TRUE(platform::encodeJpegRgb(rgb.data(), 16, 8, 90, jpeg));
  std::vector<uint8_t> out;
  int w = 0, h = 0;
  const std::vector<uint8_t> junk = {1, 2, 3, 4, 5};
  EXPECT_FALSE(platform::decodeJpegRgb(junk.data(), junk.size(), out, w, h));
  // Both a 20-byte head and a JPEG missing its last 40 bytes must fail.
  EXPECT_FALSE(platform::decodeJpegRgb(jpeg.data(), 20, out, w, h));
  EXPECT_FALSE(platform::decodeJpegRgb(jpeg.data(), jpeg.size() - 40, out, w, h));
  EXPECT_TRUE(platform::decodeJpegRgb(jpeg.data(), jpeg.size(), out, w, h));
  // A zero width is refused by the encoder.
  EXPECT_FALSE(platform::encodeJpegRgb(rgb.data(), 0, 8, 90, jpeg));
}

}  // namespace
