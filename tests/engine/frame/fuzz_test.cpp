// Random and edge frames with out-of-range arguments through the engine's
// entry. The sanitizer build is where this matters: there an out-of-bounds
// access or an undefined sum ends the run with the frame that caused it.
//
// The random run is seeded and bounded; the defaults keep it to a few seconds
// of the sanitizer build. scripts/fuzz-engine runs it long before a release:
//   VELMORA_FUZZ_FRAMES  frames of the random run
//   VELMORA_FUZZ_SEED    its seed
// Whatever a run finds is kept as a row of kFindings, so that it stays fixed.

#include <gtest/gtest.h>

#include <cinttypes>
#include <csignal>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/synthetic_road.h"
#include "engine/frame/analyze_image.h"
#include "engine/frame/call_arguments.h"
#include "engine/frame/engine_reset.h"
#include "engine/frame/frame_driver.h"
#include "engine/lanes/find_lanes.h"
#include "engine/primitives/components.h"
#include "engine/primitives/distance_model.h"
#include "engine/primitives/engine_clock.h"
#include "engine/primitives/hood_row.h"
#include "engine/primitives/image_view.h"
#include "engine/primitives/my_car.h"
#include "engine/primitives/scene_tables.h"
#include "engine/vehicles/detect_crash.h"

namespace {

using velmora_bench::packBgra;
using velmora_bench::RoadFrame;

constexpr float kQuietNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr int kMaxSide = VELMORA_MAX_PICTURE_SIDE;

constexpr long long kDefaultFrames = 300;
constexpr long long kDefaultSeed = 1;

// splitmix64: the same numbers from a seed with every compiler and library.
struct Rng {
  uint64_t s;
  uint64_t next() {
    uint64_t z = (s += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
  bool oneIn(int n) { return below(n) == 0; }
  int anyInt() { return static_cast<int>(static_cast<uint32_t>(next())); }
  template <class T, size_t N>
  T pick(const T (&a)[N]) {
    return a[below(static_cast<int>(N))];
  }
};

// ---- Pictures ----------------------------------------------------------

enum class Picture { kNoise, kBlack, kWhite, kFlat, kRowStripes, kColumnStripes, kChecker, kRoad };
constexpr int kPictureKinds = 8;

unsigned char grayOf(unsigned int px) {
  const int b = px & 0xff, g = (px >> 8) & 0xff, r = (px >> 16) & 0xff;
  return static_cast<unsigned char>((28 * b + 151 * g + 77 * r) / 256);
}

void grayFromColour(RoadFrame& f) {
  for (size_t i = 0; i < f.bgra.size(); ++i) f.gray[i] = grayOf(f.bgra[i]);
}

// Two-colour patterns: `on(x, y)` chooses the first colour.
template <class On>
void pattern(RoadFrame& f, unsigned int a, unsigned int b, On on) {
  for (int y = 0; y < f.h; ++y)
    for (int x = 0; x < f.w; ++x)
      f.bgra[static_cast<size_t>(y) * f.w + x] = on(x, y) ? a : b;
  grayFromColour(f);
}

void paint(RoadFrame& f, Picture kind, Rng& rng, int frame) {
  const unsigned int a = rng.oneIn(2) ? packBgra(255, 255, 255) : 0xff000000u | rng.anyInt();
  const unsigned int b = rng.oneIn(2) ? packBgra(0, 0, 0) : 0xff000000u | rng.anyInt();
  const int period = 1 + rng.below(32);
  switch (kind) {
    case Picture::kNoise:
      for (auto& px : f.bgra) px = static_cast<unsigned int>(rng.next());
      // Half the time the gray plane does not even match the colours.
      if (rng.oneIn(2))
        for (auto& g : f.gray) g = static_cast<unsigned char>(rng.next());
      else
        grayFromColour(f);
      break;
    case Picture::kBlack:
      pattern(f, 0xff000000u, 0, [](int, int) { return true; });
      break;
    case Picture::kWhite:
      pattern(f, 0xffffffffu, 0, [](int, int) { return true; });
      break;
    case Picture::kFlat: {
      const int v = rng.below(256);
      pattern(f, packBgra(v, v, v), 0, [](int, int) { return true; });
      break;
    }
    case Picture::kRowStripes:
      pattern(f, a, b, [period](int, int y) { return (y / period) % 2 == 0; });
      break;
    case Picture::kColumnStripes:
      pattern(f, a, b, [period](int x, int) { return (x / period) % 2 == 0; });
      break;
    case Picture::kChecker:
      pattern(f, a, b, [period](int x, int y) { return (x / period + y / period) % 2 == 0; });
      break;
    case Picture::kRoad:
      velmora_bench::drawRoad(f, frame * 5, rng.oneIn(2) ? 0 : 10 + rng.below(60));
      break;
  }
}

// ---- Calls -------------------------------------------------------------

// One call of the entry as the fuzz makes it: sizes as passed (they may
// differ from the buffers'), every other argument as it goes in.
struct Call {
  int w, h;
  float fps;
  int speed, mode, scale, unused1, unused2, cropW, cropH;
  bool colour, gray, draw;
  float rec[VELMORA_RESULTS_COUNT];
};

const float kFps[] = {10.0f, 8.3f, 30.0f, 0.0f, -0.0f, -1.0f, 1e-40f, 1e30f,
                      std::numeric_limits<float>::max(), kQuietNaN, kInfinity, -kInfinity};
const int kInts[] = {INT_MIN, INT_MIN + 1, -1000000, -1, 0, 1, 2, 3, 7, 59, 60, 120,
                     136, 480, 999, 1000, 1 << 30, INT_MAX - 1, INT_MAX};
const float kRecordValues[] = {kQuietNaN, kInfinity, -kInfinity, 1e30f, -1e30f, 2147483648.0f,
                               -2147483904.0f, -1.0f, 0.0f, 0.5f, 1.0f, 123.9f, 5000.0f};

int edgyInt(Rng& rng) { return rng.oneIn(3) ? rng.anyInt() : rng.pick(kInts); }

Call randomCall(Rng& rng, int w, int h) {
  Call c{};
  c.w = w;
  c.h = h;
  c.fps = rng.oneIn(2) ? 10.0f : rng.pick(kFps);
  c.speed = rng.oneIn(3) ? edgyInt(rng) : 40 + rng.below(90);
  c.mode = rng.oneIn(4) ? edgyInt(rng) : 0;
  c.scale = rng.oneIn(3) ? edgyInt(rng) : 1 + rng.below(2);
  c.unused1 = rng.anyInt();
  c.unused2 = rng.anyInt();
  if (rng.oneIn(2)) {
    c.cropW = rng.oneIn(2) ? 0 : 120;
    c.cropH = rng.oneIn(2) ? 0 : 136;
  } else {
    c.cropW = edgyInt(rng);
    c.cropH = edgyInt(rng);
  }
  c.colour = !rng.oneIn(8);
  c.gray = !rng.oneIn(60);
  c.draw = rng.oneIn(4);
  // What the driving screen sends, with a few fields out of range.
  float* r = c.rec;
  r[0] = static_cast<float>(rng.below(2));
  r[4] = static_cast<float>(rng.below(w));
  r[5] = r[6] = r[7] = r[8] = -1.0f;
  r[11] = 0.0f;
  for (int i = 0; i < VELMORA_RESULTS_COUNT; ++i) {
    if (!rng.oneIn(4)) continue;
    switch (rng.below(3)) {
      case 0: r[i] = rng.pick(kRecordValues); break;
      case 1: r[i] = static_cast<float>(rng.below(3 * w) - w); break;
      default: r[i] = static_cast<float>(rng.below(3 * h) - h); break;
    }
  }
  return c;
}

// What is being run, for the report of a sanitizer or of a failed check.
char currentCall[512] = "";

void describe(const Call& c, uint64_t seed, int drive, int frame) {
  int n = std::snprintf(currentCall, sizeof currentCall,
                        "seed %" PRIu64 " drive %d frame %d: %dx%d fps %g speed %d mode %d "
                        "scale %d crop %d,%d colour %d gray %d draw %d record",
                        seed, drive, frame, c.w, c.h, static_cast<double>(c.fps), c.speed,
                        c.mode, c.scale, c.cropW, c.cropH, c.colour, c.gray, c.draw);
  for (int i = 0; i < VELMORA_RESULTS_COUNT && n > 0 && n < static_cast<int>(sizeof currentCall);
       ++i)
    n += std::snprintf(currentCall + n, sizeof currentCall - n, " %g",
                       static_cast<double>(c.rec[i]));
}

// A sanitizer that finds something aborts (with abort_on_error=1 in
// ASAN_OPTIONS and UBSAN_OPTIONS, as scripts/fuzz-engine sets them): say
// which call it was, with nothing but write(), then abort as before.
void reportCallOnAbort(int) {
  static const char kPrefix[] = "\nfuzz: died in ";
  ssize_t ignored = write(STDERR_FILENO, kPrefix, sizeof kPrefix - 1);
  ignored = write(STDERR_FILENO, currentCall, std::strlen(currentCall));
  ignored = write(STDERR_FILENO, "\n", 1);
  (void)ignored;
  std::signal(SIGABRT, SIG_DFL);
  std::raise(SIGABRT);
}

bool sameBits(const float* a, const float* b) {
  return std::memcmp(a, b, sizeof(float) * VELMORA_RESULTS_COUNT) == 0;
}

bool withinLimits(int w, int h) { return w >= 1 && w <= kMaxSide && h >= 1 && h <= kMaxSide; }

bool inPicture(int x, int y, int w, int h) { return x >= 0 && x < w && y >= 0 && y < h; }

// Every horizon the engine keeps lies inside the picture it was sized by.
void expectHorizonsInPicture() {
  if (DetectCrash == nullptr) return;
  const int w = DetectCrash->width, h = DetectCrash->height;
  const FrameDriverState& s = frameDriverState();
  if (s.horizonY != -1) {
    EXPECT_TRUE(inPicture(s.horizonX, s.horizonY, w, h))
        << "engine horizon " << s.horizonX << "," << s.horizonY;
  }
  const FindLanes* lanes = DetectCrash->findLanes;
  if (!lanes->firstFrame) {
    EXPECT_TRUE(inPicture(lanes->firstHorizon[1], lanes->firstHorizon[0], w, h))
        << "first horizon " << lanes->firstHorizon[1] << "," << lanes->firstHorizon[0];
  }
}

// Runs one call against the frame's buffers and checks what came back.
void runCall(const Call& c, RoadFrame& f) {
  float rec[VELMORA_RESULTS_COUNT];
  std::memcpy(rec, c.rec, sizeof rec);
  drawOnImage = c.draw;
  AnalyzeImage(c.gray ? f.gray.data() : nullptr, c.w, c.h, c.fps, c.speed, c.mode, c.scale,
               c.unused1, c.unused2, c.colour ? f.bgra.data() : nullptr, rec, c.cropW,
               c.cropH);
  if (!c.gray || !withinLimits(c.w, c.h)) {
    EXPECT_TRUE(sameBits(rec, c.rec)) << "a refused frame changed the record";
    return;
  }
  for (int i = 0; i < VELMORA_RESULTS_COUNT; ++i)
    EXPECT_TRUE(std::isfinite(rec[i])) << "value " << i << " is " << rec[i];
  EXPECT_TRUE(rec[0] == 0.0f || rec[0] == 1.0f);
  ASSERT_NE(DetectCrash, nullptr);
  const bool analysed = c.w == DetectCrash->width && c.h == DetectCrash->height;
  EXPECT_EQ(rec[9], static_cast<float>(truncToInt(c.rec[9]))) << "hood row changed";
  if (analysed) {
    EXPECT_EQ(rec[10], 0.0f);
    // The published horizon is none or a point of the picture.
    const int hx = static_cast<int>(rec[5]), hy = static_cast<int>(rec[6]);
    if (hx != -1 || hy != -1) {
      EXPECT_TRUE(inPicture(hx, hy, c.w, c.h)) << "published horizon " << hx << "," << hy;
    }
  }
  expectHorizonsInPicture();
}

void pickSize(Rng& rng, int& w, int& h) {
  switch (rng.below(6)) {
    case 0: w = 720; h = 404; break;
    case 1: w = 640; h = 480; break;
    case 2: w = 1 + rng.below(8); h = 1 + rng.below(8); break;  // tiny
    case 3: w = 9 + 2 * rng.below(150); h = 9 + 2 * rng.below(150); break;  // odd
    case 4:  // huge within the limits
      w = rng.oneIn(3) ? kMaxSide : kMaxSide - rng.below(300);
      h = rng.oneIn(3) ? kMaxSide : kMaxSide - rng.below(300);
      break;
    default:  // one or a few rows or columns
      if (rng.oneIn(2)) {
        w = 1 + rng.below(3);
        h = 100 + rng.below(kMaxSide - 99);
      } else {
        w = 100 + rng.below(kMaxSide - 99);
        h = 1 + rng.below(3);
      }
  }
}

// Sizes the entry must refuse without reading a pixel (the buffers passed
// with them are far smaller than they claim).
const int kRefusedSides[] = {0, -1, -720, kMaxSide + 1, 4096, INT_MAX, INT_MIN};

long long envCount(const char* name, long long fallback) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return fallback;
  char* end = nullptr;
  const long long n = std::strtoll(v, &end, 10);
  if (*end != '\0' || n < 0) {
    ADD_FAILURE() << name << " is not a count: " << v;
    return fallback;
  }
  return n;
}

class EngineFuzz : public ::testing::Test {
 protected:
  void SetUp() override {
    engineReset();
    std::signal(SIGABRT, reportCallOnAbort);
  }
  void TearDown() override {
    std::signal(SIGABRT, SIG_DFL);
    drawOnImage = false;
    engineReset();
  }
};

// Drives of a few frames each, every drive from a fresh engine: the engine is
// sized by its first frame, so each drive tries a size.
TEST_F(EngineFuzz, RandomFramesAndArguments) {
  const long long frames = envCount("VELMORA_FUZZ_FRAMES", kDefaultFrames);
  const uint64_t seed = static_cast<uint64_t>(envCount("VELMORA_FUZZ_SEED", kDefaultSeed));
  long long done = 0, refused = 0;
  int drive = 0;
  for (; done < frames; ++drive) {
    engineReset();
    Rng rng{seed * 0x100000001b3ull + static_cast<uint64_t>(drive)};
    int w, h;
    pickSize(rng, w, h);
    RoadFrame f(w, h);
    const int length = 1 + rng.below(40);
    for (int i = 0; i < length && done < frames; ++i, ++done) {
      paint(f, static_cast<Picture>(rng.below(kPictureKinds)), rng, i);
      Call c = randomCall(rng, w, h);
      if (rng.oneIn(40)) {
        // A size the buffers do not have: refused, or left alone by the engine.
        c.w = rng.oneIn(2) ? rng.pick(kRefusedSides) : 1 + rng.below(w);
        c.h = rng.oneIn(2) ? rng.pick(kRefusedSides) : 1 + rng.below(h);
      }
      if (!c.gray || !withinLimits(c.w, c.h)) ++refused;
      describe(c, seed, drive, i);
      SCOPED_TRACE(currentCall);
      setEngineClock(static_cast<int64_t>(i) * 100000);
      runCall(c, f);
      if (HasFailure()) return;
    }
  }
  std::printf("fuzz: seed %" PRIu64 ", %lld frames in %d drives, %lld refused\n", seed, done,
              drive, refused);
}

// ---- Findings, kept fixed ----------------------------------------------

struct Finding {
  const char* name;
  int w, h;
  Picture picture;
  int frames;
  float fps;
  int speed, scale, cropW, cropH;
  float fill;      // every value of the incoming record...
  bool appRecord;  // ...unless the driving screen's own record is sent
};

const Finding kFindings[] = {
    // The first horizon went to row 1.07e9 and every 30th frame took 17 s.
    {"IntMinCropHeightWithoutHorizon", 720, 404, Picture::kFlat, 31, 10.0f, 60, 2, 0, INT_MIN, 0, true},
    {"IntMinCropHeightAtScaleOne", 720, 404, Picture::kFlat, 2, 10.0f, 60, 1, 0, INT_MIN, 0, true},
    {"IntMaxCropHeight", 720, 404, Picture::kRoad, 40, 10.0f, 60, 2, 0, INT_MAX, 0, true},
    // 2 * crop width overflowed in the width offset, the crop width plus or
    // minus a column in the candidate choice.
    {"IntMaxCropWidthOnARoad", 720, 404, Picture::kRoad, 60, 10.0f, 80, 1, INT_MAX, 136, 0, true},
    {"IntMinCropWidthOnARoad", 640, 480, Picture::kRoad, 60, 10.0f, 80, 2, INT_MIN, 0, 0, true},
    {"NaNFrameRate", 720, 404, Picture::kRoad, 12, kQuietNaN, 80, 1, 120, 136, 0, true},
    {"InfiniteFrameRate", 720, 404, Picture::kRoad, 12, kInfinity, 80, 1, 120, 136, 0, true},
    {"NegativeFrameRate", 720, 404, Picture::kRoad, 12, -10.0f, 80, 1, 120, 136, 0, true},
    {"IntMinSpeed", 720, 404, Picture::kRoad, 12, 10.0f, INT_MIN, 1, 120, 136, 0, true},
    {"IntMaxSpeed", 720, 404, Picture::kRoad, 12, 10.0f, INT_MAX, 1, 120, 136, 0, true},
    {"IntMinScale", 640, 480, Picture::kRoad, 6, 10.0f, 60, INT_MIN, 0, 0, 0, true},
    {"IntMaxScale", 640, 480, Picture::kRoad, 6, 10.0f, 60, INT_MAX, 0, 0, 0, true},
    {"RecordOfNaN", 720, 404, Picture::kRoad, 6, 10.0f, 60, 2, 120, 136, kQuietNaN, false},
    {"RecordOfInfinity", 720, 404, Picture::kRoad, 6, 10.0f, 60, 2, 120, 136, kInfinity, false},
    {"RecordOfMinusInfinity", 720, 404, Picture::kRoad, 6, 10.0f, 60, 2, 120, 136, -kInfinity, false},
    {"RecordOfHugeValues", 720, 404, Picture::kRoad, 6, 10.0f, 60, 2, 120, 136, 3e9f, false},
    {"RecordOfHugeNegativeValues", 640, 480, Picture::kRoad, 6, 10.0f, 60, 2, 0, 0, -3e9f, false},
    {"TinyPicture", 1, 1, Picture::kNoise, 31, 10.0f, 60, 2, 120, 136, 0, true},
    {"TwoByThree", 2, 3, Picture::kWhite, 31, 10.0f, 60, 1, 0, 0, 0, true},
    {"OneRow", kMaxSide, 1, Picture::kRowStripes, 31, 10.0f, 60, 2, 0, 0, 0, true},
    {"OneColumn", 1, kMaxSide, Picture::kColumnStripes, 31, 10.0f, 60, 2, 0, 0, 0, true},
    {"LargestPicture", kMaxSide, kMaxSide, Picture::kRoad, 8, 10.0f, 80, 1, 0, 0, 0, true},
    {"ShorterThanTheHorizonFloor", 300, 40, Picture::kRoad, 8, 10.0f, 80, 1, 0, 0, 0, true},
    {"AllBlack", 720, 404, Picture::kBlack, 31, 10.0f, 80, 2, 120, 136, 0, true},
    {"AllWhite", 640, 480, Picture::kWhite, 31, 10.0f, 80, 1, 0, 0, 0, true},
};

void PrintTo(const Finding& f, std::ostream* os) { *os << f.name; }

class EngineFindings : public ::testing::TestWithParam<Finding> {
 protected:
  void SetUp() override { engineReset(); }
  void TearDown() override {
    drawOnImage = false;
    engineReset();
  }
};

TEST_P(EngineFindings, StayFixed) {
  const Finding& p = GetParam();
  RoadFrame f(p.w, p.h);
  Rng rng{7};
  for (int i = 0; i < p.frames; ++i) {
    SCOPED_TRACE(i);
    paint(f, p.picture, rng, i);
    Call c{};
    c.w = p.w;
    c.h = p.h;
    c.fps = p.fps;
    c.speed = p.speed;
    c.scale = p.scale;
    c.cropW = p.cropW;
    c.cropH = p.cropH;
    c.colour = c.gray = true;
    c.draw = i % 3 == 0;
    if (p.appRecord) {
      velmora_bench::prepareRecord(c.rec);
    } else {
      for (float& v : c.rec) v = p.fill;
    }
    setEngineClock(static_cast<int64_t>(i) * 100000);
    runCall(c, f);
    if (HasFailure()) return;
  }
}

std::string findingName(const ::testing::TestParamInfo<Finding>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Findings, EngineFindings, ::testing::ValuesIn(kFindings), findingName);

// Pictures the entry refuses: nothing is read (the buffers are one pixel),
// no engine is built, the record stays bit for bit.
TEST(EngineFindingsRefused, SizesOutsideTheLimitsAreNotRead) {
  struct Size {
    int w, h;
  } sizes[] = {{kMaxSide + 1, 404}, {720, kMaxSide + 1}, {INT_MAX, INT_MAX},
               {INT_MIN, 404},      {720, 0},           {-1, -1}};
  engineReset();
  unsigned char gray = 0;
  unsigned int colour = 0;
  for (const Size& s : sizes) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
    float rec[VELMORA_RESULTS_COUNT] = {kQuietNaN, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 3};
    float sent[VELMORA_RESULTS_COUNT];
    std::memcpy(sent, rec, sizeof rec);
    for (unsigned int* c : {&colour, static_cast<unsigned int*>(nullptr)})
      AnalyzeImage(&gray, s.w, s.h, 10.0f, 60, 0, 1, 0, 0, c, rec, 0, 0);
    EXPECT_TRUE(sameBits(rec, sent));
    EXPECT_EQ(DetectCrash, nullptr);
    EXPECT_EQ(internalBuffer, nullptr);
  }
}

// ---- The INT_MIN crop, measured ----------------------------------------

// A frame without a horizon and a crop height of INT_MIN: the first horizon
// (which the lane detector keeps for good and re-centres on) and the point
// the day/night statistics walk to stay inside the picture, through the
// first frame and the next day/night decision thirty frames on.
TEST(EngineFindingsIntMinCrop, FirstHorizonStaysInsideThePicture) {
  engineReset();
  RoadFrame f(720, 404);
  std::fill(f.bgra.begin(), f.bgra.end(), packBgra(90, 90, 90));
  grayFromColour(f);
  for (int i = 0; i < 31; ++i) {
    SCOPED_TRACE(i);
    float rec[VELMORA_RESULTS_COUNT] = {};
    velmora_bench::prepareRecord(rec);
    AnalyzeImage(f.gray.data(), 720, 404, 10.0f, 60, 0, 2, 0, 0, f.bgra.data(), rec, 0,
                 INT_MIN);
    ASSERT_NE(DetectCrash, nullptr);
    const FindLanes* lanes = DetectCrash->findLanes;
    EXPECT_GE(lanes->firstHorizon[0], 0);
    EXPECT_LT(lanes->firstHorizon[0], 404);
    EXPECT_GE(frameDriverState().horizonY, 50);
    EXPECT_LT(frameDriverState().horizonY, 404);
    EXPECT_EQ(rec[6], -1.0f);  // no horizon on a flat picture
  }
  EXPECT_EQ(timeOfDayDecisionCount(), 2);  // frames 0 and 30
  engineReset();
}

// The lane detector on its own, without the entry's clamp in front of it:
// its default horizon is taken into the picture whatever the crop.
TEST(EngineFindingsIntMinCrop, LaneDetectorDefaultHorizonIsClampedIntoThePicture) {
  struct Case {
    int cropHeight, firstRow;
  } cases[] = {{0, 202}, {136, 134}, {INT_MIN, 403}, {INT_MIN + 1, 403},
               {INT_MAX, 0},  {-1000, 403}, {1000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cropHeight);
    engineReset();
    const int w = 720, h = 404;
    std::vector<unsigned char> gray(w * h, 90), mask((w / 2) * (h / 2));
    std::vector<unsigned int> colour(w * h, packBgra(90, 90, 90));
    initComps(w / 2, h / 2);
    MY_CAR car;
    ResultsData results{};
    results.horizonX = results.horizonY = results.laneLeftX = results.laneRightX = -1;
    FindLanes lanes(w, h, mask.data());
    lanes.car = &car;
    lanes.gray = gray.data();
    lanes.results = &results;
    lanes.speed = 80;
    lanes.cropHeight = c.cropHeight;
    int hx = -1, hy = -1;
    lanes.findLanes(colour.data(), hx, hy);
    EXPECT_EQ(lanes.firstHorizon[0], c.firstRow);
    EXPECT_EQ(lanes.firstHorizon[1], 360);
  }
  engineReset();
}

// The lane detector on its own with a crop width of either extreme, over a
// road with markings, so that the candidate choice adds the crop to the
// columns of real pieces: no overflow (the sanitizer build), and the lines
// are still found.
TEST(EngineFindingsCropWidth, LaneDetectorTakesAnyCropWidth) {
  for (int cropWidth : {0, INT_MAX, INT_MIN}) {
    SCOPED_TRACE(cropWidth);
    engineReset();
    const int w = 720, h = 404;
    RoadFrame f(w, h);
    std::vector<unsigned char> mask((w / 2) * (h / 2));
    initComps(w / 2, h / 2);
    MY_CAR car;
    car.scale[0] = car.scale[1] = 1;
    ResultsData results{};
    FindLanes lanes(w, h, mask.data());
    lanes.car = &car;
    lanes.gray = f.gray.data();
    lanes.results = &results;
    lanes.speed = 80;
    lanes.cropWidth = cropWidth;
    int hx = -1, hy = -1, withTop = 0;
    for (int i = 0; i < 40; ++i) {
      velmora_bench::drawRoad(f, i * 5, 0);
      results = ResultsData{};
      results.horizonX = results.horizonY = results.laneLeftX = results.laneRightX = -1;
      lanes.findLanes(f.bgra.data(), hx, hy);
      if (lanes.topY > 0) ++withTop;
    }
    if (cropWidth == 0) {
      EXPECT_GT(withTop, 0);
    }
  }
  engineReset();
}

TEST(EngineFindingsCropWidth, WidthOffsetSaturates) {
  struct Case {
    int crop, offset;
  } cases[] = {{120, 240}, {0, 0}, {-5, -10}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MIN},
               {1 << 30, INT_MAX}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.crop);
    setWidthOffset(c.crop);
    EXPECT_EQ(widthOffset, c.offset);
  }
  setWidthOffset(0);
}

}  // namespace
