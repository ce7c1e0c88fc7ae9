#include "platform/media/capture_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace velmora {
namespace {

struct Picture {
  int w, h, ch;
  std::vector<uint8_t> px;
  Picture(int w_, int h_, int ch_, uint8_t fill = 0)
      : w(w_), h(h_), ch(ch_), px(static_cast<size_t>(w_) * h_ * ch_, fill) {}
  void set(int x, int y, uint8_t b, uint8_t g, uint8_t r) {
    uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * ch];
    p[0] = b;
    if (ch >= 3) {
      p[1] = g;
      p[2] = r;
    }
    if (ch == 4) p[3] = 0;  // alpha must come out opaque whatever it was
  }
  // A filled block of colour; the conversion blurs edges, so tests look at
  // the block's middle.
  void block(int x0, int y0, int x1, int y1, uint8_t b, uint8_t g, uint8_t r) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) set(x, y, b, g, r);
  }
};

const uint8_t* pixel(const CaptureFrame& f, int x, int y) {
  return &f.bgra[(static_cast<size_t>(y) * f.width + x) * 4];
}

CaptureFrame convert(const Picture& p, double fov = 0.0) {
  CaptureFrame f;
  std::string error;
  EXPECT_TRUE(convertToCameraFrame(p.px.data(), p.w, p.h, p.ch, static_cast<size_t>(p.w) * p.ch,
                                   fov, f, error))
      << error;
  return f;
}

TEST(CaptureConvert, CameraSizedBgraPassesThroughExceptAlpha) {
  Picture p(960, 540, 4, 90);
  p.set(0, 0, 1, 2, 3);
  p.set(959, 539, 200, 100, 50);
  const CaptureFrame f = convert(p);
  ASSERT_EQ(f.width, 960);
  ASSERT_EQ(f.height, 540);
  const uint8_t* a = pixel(f, 0, 0);
  EXPECT_EQ(a[0], 1);
  EXPECT_EQ(a[1], 2);
  EXPECT_EQ(a[2], 3);
  EXPECT_EQ(a[3], 255);
  const uint8_t* b = pixel(f, 959, 539);
  EXPECT_EQ(b[0], 200);
  EXPECT_EQ(b[2], 50);
  EXPECT_EQ(pixel(f, 500, 300)[3], 255);
}

// Where a spot at relative position (u, v) of the input lands, for inputs of
// odd sizes and shapes: scaled to 960 wide, then centred in 540 rows.
TEST(CaptureConvert, OddSizesAndPortraitAreScaledToTheWidthAndCentred) {
  struct Case {
    int w, h;
  };
  const Case cases[] = {{641, 359}, {1281, 721}, {480, 271}, {540, 960}, {333, 777}, {1920, 500}};
  for (const Case& c : cases) {
    Picture p(c.w, c.h, 3, 100);
    const double s = 960.0 / c.w;
    // A red block around the input's centre and a green one a little off it.
    const int bx = c.w / 2, by = c.h / 2, r = std::max(6, c.w / 40);
    p.block(bx - r, by - r, bx + r, by + r, 0, 0, 250);
    const int gx = c.w / 4, gy = c.h / 2 + c.h / 8;
    p.block(gx - r, gy - r, gx + r, gy + r, 0, 250, 0);
    const CaptureFrame f = convert(p);
    ASSERT_EQ(f.width, 960) << c.w << "x" << c.h;
    ASSERT_EQ(f.height, 540);
    const double rowShift = (540.0 - std::lround(c.h * s)) / 2.0;
    auto where = [&](int x, int y) {
      return std::pair<int, int>(static_cast<int>(std::lround((x + 0.5) * s - 0.5)),
                                 static_cast<int>(std::lround((y + 0.5) * s - 0.5 + rowShift)));
    };
    const auto red = where(bx, by);
    const uint8_t* pr = pixel(f, red.first, red.second);
    EXPECT_GT(pr[2], 200) << c.w << "x" << c.h;
    EXPECT_LT(pr[1], 50) << c.w << "x" << c.h;
    const auto green = where(gx, gy);
    if (green.second >= 0 && green.second < 540) {
      const uint8_t* pg = pixel(f, green.first, green.second);
      EXPECT_GT(pg[1], 200) << c.w << "x" << c.h;
    }
    if (rowShift >= 1.0) {  // padded above and below with black
      EXPECT_EQ(pixel(f, 480, 0)[0], 0);
      EXPECT_EQ(pixel(f, 480, 539)[1], 0);
      EXPECT_EQ(pixel(f, 480, 539)[3], 255);
    } else {  // cropped: the picture reaches the edges
      EXPECT_EQ(pixel(f, 480, 0)[0], 100);
      EXPECT_EQ(pixel(f, 480, 539)[0], 100);
    }
  }
}

TEST(CaptureConvert, GrayPictureBecomesEqualChannels) {
  Picture p(480, 270, 1, 77);
  for (int y = 100; y < 170; ++y)
    for (int x = 200; x < 280; ++x) p.px[static_cast<size_t>(y) * 480 + x] = 200;
  const CaptureFrame f = convert(p);
  const uint8_t* flat = pixel(f, 40, 40);
  EXPECT_EQ(flat[0], 77);
  EXPECT_EQ(flat[1], 77);
  EXPECT_EQ(flat[2], 77);
  EXPECT_EQ(flat[3], 255);
  const uint8_t* bright = pixel(f, 480, 270);
  EXPECT_EQ(bright[0], 200);
  EXPECT_EQ(bright[2], 200);
}

TEST(CaptureConvert, PaddedRowsAreHonoured) {
  // 10 pixels a row plus 6 bytes of padding that must never show.
  const int w = 10, h = 6;
  const size_t stride = w * 3 + 6;
  std::vector<uint8_t> buf(stride * h, 255);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * 3; ++x) buf[y * stride + x] = 40;
  CaptureFrame f;
  std::string error;
  ASSERT_TRUE(convertToCameraFrame(buf.data(), w, h, 3, stride, 0.0, f, error)) << error;
  for (int x : {0, 100, 480, 959}) EXPECT_EQ(pixel(f, x, 270)[0], 40) << x;
}

// With the camera's field of view given, the picture is scaled so that its
// focal length becomes the model's: a camera twice as wide in view keeps
// about its middle part.
TEST(CaptureConvert, FieldOfViewCropsToTheModelView) {
  const double model = modelFieldOfViewDegrees();
  const double half = std::tan(model * 0.5 * M_PI / 180.0);
  struct Case {
    int w;
    double fov;
  };
  for (const Case& c : {Case{1280, model}, Case{1280, 2.0 * std::atan(2.0 * half) * 180.0 / M_PI},
                        Case{960, 2.0 * std::atan(1.5 * half) * 180.0 / M_PI}}) {
    const int h = c.w * 9 / 16;
    Picture p(c.w, h, 3, 60);
    // A column that sits at a known angle: tan = 0.5 of the model half view.
    const double focalIn = c.w * 0.5 / std::tan(c.fov * 0.5 * M_PI / 180.0);
    const int col = static_cast<int>(std::lround((c.w - 1) * 0.5 + focalIn * 0.5 * half));
    p.block(col - 3, 0, col + 4, h, 250, 250, 250);
    const CaptureFrame f = convert(p, c.fov);
    const double expected = 479.5 + kModelFocalPx * 0.5 * half;
    const int ex = static_cast<int>(std::lround(expected));
    EXPECT_GT(pixel(f, ex, 270)[0], 200) << c.w << " " << c.fov;
    EXPECT_LT(pixel(f, ex - 25, 270)[0], 100) << c.w << " " << c.fov;
  }
}

// A JPEG is decoded at the smallest M/8 that keeps it as wide as the camera
// frame takes it, never smaller: 1/8 of 8192 columns is still 1024 of the
// 960 the frame needs, 1280 columns go to 960 exactly at 6/8, one column
// fewer needs 7/8. A picture narrower than its place in the frame, or one
// that a wide view enlarges, is decoded whole.
TEST(CaptureConvert, JpegDecodedAtTheScaleTheFrameNeeds) {
  const double model = modelFieldOfViewDegrees();
  const double wide = 2.0 * std::atan(2.0 * std::tan(model * 0.5 * M_PI / 180.0)) * 180.0 / M_PI;
  const struct {
    int width;
    double fov;
    int eighths;
  } cases[] = {{8192, 0.0, 1},  {7680, 0.0, 1},  {7679, 0.0, 2}, {4000, 0.0, 2},
               {1920, 0.0, 4},  {1280, 0.0, 6},  {1279, 0.0, 7}, {960, 0.0, 8},
               {640, 0.0, 8},   {1280, model, 6}, {5120, model, 2}, {1280, wide, 8}};
  for (const auto& c : cases)
    EXPECT_EQ(decodeEighths(c.width, c.fov), c.eighths) << c.width << " " << c.fov;
}

TEST(CaptureConvert, BadInputIsRefusedWithAReason) {
  std::vector<uint8_t> buf(64 * 64 * 4, 0);
  struct Case {
    const uint8_t* data;
    int w, h, ch;
    size_t stride;
    double fov;
  };
  const Case cases[] = {
      {nullptr, 64, 64, 3, 192, 0},    {buf.data(), 0, 64, 3, 192, 0},
      {buf.data(), 64, -1, 3, 192, 0}, {buf.data(), 64, 64, 2, 128, 0},
      {buf.data(), 64, 64, 3, 100, 0}, {buf.data(), 64, 64, 3, 192, 180},
      {buf.data(), 64, 64, 3, 192, -5}, {buf.data(), 64, 64, 3, 192, std::nan("")},
      {buf.data(), 1, 64, 3, 3, 0.001},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const Case& c = cases[i];
    CaptureFrame f;
    std::string error;
    EXPECT_FALSE(convertToCameraFrame(c.data, c.w, c.h, c.ch, c.stride, c.fov, f, error)) << i;
    EXPECT_FALSE(error.empty()) << i;
    EXPECT_EQ(error.find('\n'), std::string::npos) << i;
  }
}

// A picture must be at least the engine's 720x404 frame, before and after the
// scaling to the camera's view; a field of view narrower than the model's
// shrinks the picture.
TEST(CaptureConvert, PictureMustFillTheEngineFrame) {
  struct Case {
    int w, h;
    double fov;
    bool fills;
  };
  const Case cases[] = {
      {720, 404, 0.0, true},    // exactly the engine's frame
      {960, 540, 0.0, true},    // the camera's own frame
      {1280, 720, 60.0, true},  // a wider camera, cropped
      {1280, 720, 120.0, true}, // a fisheye, enlarged from enough pixels
      {719, 404, 0.0, true},    // enlarged a little to the camera's view
      {720, 403, 0.0, true},
      {1, 1, 0.0, false},
      {640, 480, 0.0, true},    // a VGA camera, enlarged by half
      {640, 360, 0.0, true},    // 360p, enlarged by half to the camera's view
      {479, 360, 0.0, false},   // would need more than half again its width
      {640, 269, 0.0, false},   // would need more than half again its height
      {960, 540, 30.0, false},  // narrower than the model: 508 columns left
      {3000, 1000, 0.0, false}, // a panorama: 960x320 after scaling
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " fov " + std::to_string(c.fov));
    std::string error;
    EXPECT_EQ(pictureFillsEngineFrame(c.w, c.h, c.fov, error), c.fills);
    EXPECT_EQ(error.empty(), c.fills) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

}  // namespace
}  // namespace velmora
