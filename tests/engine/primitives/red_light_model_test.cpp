/*
 * Tests the red-light colour model and the blob tracers built on it. The fixture resets engine
 * state and builds the model's tables before each test, then resets again after it, because the
 * model reads globals that the tests set directly (isNight, RedPic, modeRedLight, BRIGHT_LIMIT).
 * The pixel tests come first: the brightness table, the colour rule and the cube that stores it at
 * even components, and how day, night and mode pick a rule. The tracers then get drawn shapes and
 * a seed, and must return their boxes within a bounded number of steps.
 */
#include "engine/primitives/red_light_model.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/frame/engine_reset.h"
#include "engine/primitives/hood_row.h"

namespace {

constexpr unsigned int rgb(int r, int g, int b) {
  return 0xff000000u | (static_cast<unsigned>(r) << 16) | (static_cast<unsigned>(g) << 8) |
         static_cast<unsigned>(b);
}

class RedLightTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engineReset();
    initRedLightTables();
  }
  void TearDown() override { engineReset(); }
};

// A picture of `fill` words with text rows drawn in `ink` ('#').
struct Picture {
  int width, height;
  std::vector<unsigned int> px;
  Picture(int w, int h, unsigned int fill) : width(w), height(h), px(static_cast<size_t>(w) * h, fill) {}
  // Copies each '#' cell to ink at (x0 + column, y0 + row), and other characters leave the fill.
  // Nothing is clipped, so a drawing must fit inside the picture.
  void draw(int x0, int y0, const std::vector<std::string>& rows, unsigned int ink) {
    for (size_t r = 0; r < rows.size(); ++r)
      for (size_t c = 0; c < rows[r].size(); ++c)
        if (rows[r][c] == '#') px[(y0 + r) * width + x0 + c] = ink;
  }
  void rect(int x0, int y0, int w, int h, unsigned int ink) {
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) px[static_cast<size_t>(y) * width + x] = ink;
  }
};

TEST_F(RedLightTest, BrightnessCurve) {
  // expArray is a non-decreasing 256-entry curve: the darkest 32 inputs all map to 1, and even 255
  // maps below 255.
  for (int i = 0; i <= 31; ++i) EXPECT_EQ(expArray[i], 1) << i;
  EXPECT_EQ(expArray[128], 16);
  EXPECT_EQ(expArray[200], 77);
  EXPECT_EQ(expArray[255], 254);
  for (int i = 1; i < 256; ++i) {
    EXPECT_GE(expArray[i], expArray[i - 1]);
    EXPECT_LT(expArray[i], 255);
  }
}

TEST_F(RedLightTest, ColourRuleCases) {
  struct Case {
    int r, g, b, want;
  };
  for (const Case c : {Case{20, 0, 0, 0}, Case{21, 4, 9, 1}, Case{31, 9, 9, 1},
                       Case{255, 255, 255, 0}, Case{255, 200, 0, 0}, Case{120, 30, 30, 1},
                       Case{60, 45, 45, 0}, Case{30, 4, 4, 1}, Case{30, 8, 8, 0},
                       Case{19, 0, 0, 0}, Case{250, 160, 160, 1}, Case{230, 170, 190, 0}})
    EXPECT_EQ(isRedLightMapInit(c.r, c.g, c.b), c.want) << c.r << "," << c.g << "," << c.b;
}

TEST_F(RedLightTest, ColourRuleAcceptanceCounts) {
  long even = 0, all = 0;
  for (int r = 0; r < 256; ++r)
    for (int g = 0; g < 256; ++g)
      for (int b = 0; b < 256; ++b) {
        const int v = isRedLightMapInit(r, g, b);
        all += v;
        if (r % 2 == 0 && g % 2 == 0 && b % 2 == 0) even += v;
      }
  // The full rule accepts 2454965 of the 256^3 triples. Restricted to triples with all components
  // even, it accepts 307409, which equals the number of bits set in redMap: one set bit for each
  // accepted even triple.
  EXPECT_EQ(all, 2454965);
  EXPECT_EQ(even, 307409);
  long bits = 0;
  for (unsigned char byte : redMap) bits += __builtin_popcount(byte);
  EXPECT_EQ(bits, 307409);
}

TEST_F(RedLightTest, CubeHoldsTheRuleAtEvenComponents) {
  EXPECT_FALSE(inRedCube(31, 9, 9));   // the rule at (30, 8, 8) is 0
  EXPECT_TRUE(inRedCube(30, 5, 5));    // the rule at (30, 4, 4) is 1
  // The cube and the rule part at odd components: (30, 5, 5) is looked up as (30, 4, 4), which the
  // rule accepts, yet the rule rejects (30, 5, 5) itself.
  EXPECT_EQ(isRedLightMapInit(30, 5, 5), 0);
  EXPECT_TRUE(inRedCube(120, 30, 30));
  EXPECT_FALSE(isStrictRedLight(60, 5, 5));  // below the strict red floor 75
  EXPECT_TRUE(isStrictRedLight(120, 30, 30));
}

TEST_F(RedLightTest, CubeIsBuiltOnFirstUse) {
  // After the reset the cube is marked unbuilt, and the first lookup builds it before answering.
  resetRedLightModelState();
  EXPECT_FALSE(redMapInitialized);
  EXPECT_TRUE(inRedCube(120, 30, 30));
  EXPECT_TRUE(redMapInitialized);
}

TEST_F(RedLightTest, DaySwitchesAndNight) {
  const unsigned int dim = rgb(40, 15, 20);
  struct Case {
    bool night, redPic;
    int mode;
    int want;
  };
  // By day, RedPic forces 0 in every mode. Without RedPic, mode 2 takes this dim red through a
  // shortcut, mode 1 refuses it for its low red, and mode 0 asks the cube. At night the cube
  // decides, whatever RedPic and the mode say.
  for (const Case c : {Case{false, true, 0, 0}, Case{false, true, 1, 0}, Case{false, true, 2, 0},
                       Case{false, false, 2, 1}, Case{false, false, 1, 0},
                       Case{false, false, 0, static_cast<int>(inRedCube(40, 15, 20))},
                       Case{true, true, 2, static_cast<int>(inRedCube(40, 15, 20))}}) {
    isNight = c.night;
    RedPic = c.redPic;
    modeRedLight = c.mode;
    EXPECT_EQ(isRedLight(&dim, 1, 1, 0, 0), c.want)
        << "night " << c.night << " redPic " << c.redPic << " mode " << c.mode;
    if (!c.night) {
      // By day, isLight gives the same answer as isRedLight in each case.
      EXPECT_EQ(isLight(&dim, 1, 1, 0, 0), c.want);
    }
  }
  // Mode 1 needs at least 80 of red.
  isNight = false;
  RedPic = false;
  modeRedLight = 1;
  const unsigned int deep = rgb(79, 10, 10), deeper = rgb(80, 10, 10);
  EXPECT_EQ(isRedLight(&deep, 1, 1, 0, 0), 0);
  EXPECT_EQ(isRedLight(&deeper, 1, 1, 0, 0), 1);
}

// By day in mode 2 two shortcuts take dark deep reds that the cube does not
// hold: each pixel here is red by its shortcut alone, and one step past a
// shortcut's bound leaves the cube to decide.
TEST_F(RedLightTest, ModeTwoShortcutsAloneMakeDarkRedsRed) {
  isNight = false;
  RedPic = false;
  struct Case {
    const char* what;
    int r, g, b;
    bool red;  // in mode 2
  };
  for (const Case c : {Case{"first shortcut at its bounds", 40, 19, 24, true},
                       Case{"second shortcut at its bounds", 50, 31, 37, true},
                       Case{"below the first's red", 39, 19, 24, false},
                       Case{"above the first's green", 40, 20, 24, false},
                       Case{"above the first's blue", 40, 19, 25, false},
                       Case{"below the second's red", 49, 31, 37, false},
                       Case{"above the second's green", 50, 32, 37, false},
                       Case{"above the second's blue", 50, 31, 38, false}}) {
    SCOPED_TRACE(c.what);
    const unsigned int px = rgb(c.r, c.g, c.b);
    // Each colour lies outside the cube, so a 1 in mode 2 can come only from a shortcut, and mode
    // 0 must refuse it.
    ASSERT_FALSE(inRedCube(c.r, c.g, c.b));
    modeRedLight = 2;
    EXPECT_EQ(isRedLight(&px, 1, 1, 0, 0), c.red ? 1 : 0);
    modeRedLight = 0;
    EXPECT_EQ(isRedLight(&px, 1, 1, 0, 0), 0);
  }
}

TEST_F(RedLightTest, NightLightIsStrictlyAboveTheLimit) {
  isNight = true;
  BRIGHT_LIMIT = 650;
  // The first colour's components add up to exactly 650, and it is not a light; one more of blue
  // makes it one.
  const unsigned int at = rgb(250, 200, 200), above = rgb(250, 200, 201);
  EXPECT_EQ(isLight(&at, 1, 1, 0, 0), 0);
  EXPECT_EQ(isLight(&above, 1, 1, 0, 0), 1);
}

TEST_F(RedLightTest, CountAroundPoint) {
  isNight = true;
  Picture p(10, 10, rgb(0, 0, 0));
  p.rect(3, 3, 3, 3, rgb(200, 10, 10));
  // The red square covers columns and rows 3..5. A radius of 0 counts the centre alone, 1 the
  // whole 3 x 3 square, and 2 a 5 x 5 window that still holds only those 9; a negative radius
  // counts nothing.
  EXPECT_EQ(RedLightCountAroundPoint(p.px.data(), 10, 10, 4, 4, 0), 1);
  EXPECT_EQ(RedLightCountAroundPoint(p.px.data(), 10, 10, 4, 4, 1), 9);
  EXPECT_EQ(RedLightCountAroundPoint(p.px.data(), 10, 10, 4, 4, 2), 9);
  EXPECT_EQ(RedLightCountAroundPoint(p.px.data(), 10, 10, 4, 4, -1), 0);
  setRedLightCount(25);
  EXPECT_EQ(redCount, 25);
}

struct BlobCase {
  const char* name;
  std::vector<std::string> rows;
  int seedX, seedY;  // relative to the drawing
  int x, y, w, h;    // expected box, relative
};

void PrintTo(const BlobCase& c, std::ostream* os) { *os << c.name; }

class BlobTable : public RedLightTest, public ::testing::WithParamInterface<BlobCase> {};

TEST_P(BlobTable, LightBlobBox) {
  const BlobCase& c = GetParam();
  isNight = true;
  Picture p(40, 60, rgb(10, 10, 10));
  p.draw(10, 5, c.rows, rgb(255, 255, 255));
  // red starts true, so the final check sees FindBindingRect write false rather than leave the
  // flag as it was.
  bool red = true;
  const MyRect r = FindBindingRect(p.px.data(), 40, 60, 10 + c.seedX, 5 + c.seedY, &red, 0);
  EXPECT_EQ(r.x, 10 + c.x);
  EXPECT_EQ(r.y, 5 + c.y);
  EXPECT_EQ(r.width, c.w);
  EXPECT_EQ(r.height, c.h);
  EXPECT_FALSE(red);  // a white core on a dark ground is no rear light
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, BlobTable,
    ::testing::Values(BlobCase{"pixel", {"#"}, 0, 0, 0, 0, 1, 1},
                      BlobCase{"run", {"#####"}, 0, 0, 0, 0, 5, 1},
                      BlobCase{"square", {"###", "###", "###"}, 0, 0, 0, 0, 3, 3},
                      BlobCase{"square from its middle row", {"###", "###", "###"}, 0, 1, 0, 0, 3, 3},
                      BlobCase{"u", {"#...#", "#...#", "#####"}, 0, 0, 0, 0, 5, 3},
                      BlobCase{"column", std::vector<std::string>(45, "#"), 0, 0, 0, 0, 1, 45}),
    [](const ::testing::TestParamInfo<BlobCase>& i) {
      // gtest parameter names may hold only letters, digits and underscores, so spaces in case
      // names become underscores.
      std::string s = i.param.name;
      for (char& ch : s)
        if (ch == ' ') ch = '_';
      return s;
    });

TEST_F(RedLightTest, LightRingedByRedIsARearLight) {
  isNight = true;
  Picture p(30, 30, rgb(10, 10, 10));
  p.rect(8, 8, 9, 9, rgb(200, 20, 20));      // red glow
  p.rect(10, 10, 5, 5, rgb(255, 255, 255));  // white-hot core
  bool red = false;
  // Seeded on the white core, the box covers the core alone (5 x 5), and the strict-red ring
  // around it sets red to true.
  const MyRect r = FindBindingRect(p.px.data(), 30, 30, 10, 10, &red, 0);
  EXPECT_EQ(r.width, 5);
  EXPECT_EQ(r.height, 5);
  EXPECT_TRUE(red);
}

TEST_F(RedLightTest, TopRowStopsTheFollower) {
  isNight = true;
  Picture p(20, 20, rgb(10, 10, 10));
  p.rect(5, 2, 3, 10, rgb(255, 255, 255));
  bool red = false;
  // The last argument is a top row: the blob spans rows 2..11, but with 6 the box starts at row 6
  // and keeps the six rows 6..11.
  const MyRect r = FindBindingRect(p.px.data(), 20, 20, 5, 8, &red, 6);
  EXPECT_EQ(r.y, 6);
  EXPECT_EQ(r.height, 6);
}

TEST_F(RedLightTest, StepAboveTheFirstRowIsRefusedWhateverTheTopRow) {
  isNight = true;
  Picture p(8, 8, rgb(255, 255, 255));
  int x = 3, y = 0;
  bool red = false;
  // Direction 0 from row 0 would step to row -1 and is refused, even though the top row -5 lies
  // above it; direction 2 steps down to row 1.
  EXPECT_EQ(GotoDirectionIfLight(p.px.data(), 8, 8, 0, &x, &y, &red, -5), 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(GotoDirectionIfLight(p.px.data(), 8, 8, 2, &x, &y, &red, -5), 1);
  EXPECT_EQ(y, 1);
  const MyRect r = FindBindingRect(p.px.data(), 8, 8, 0, 0, &red, -5);
  EXPECT_EQ(r.width, 8);
  EXPECT_EQ(r.height, 8);
}

TEST_F(RedLightTest, BlobsTouchingThePictureEdges) {
  isNight = true;
  Picture p(12, 12, rgb(10, 10, 10));
  p.rect(0, 0, 12, 3, rgb(255, 255, 255));
  p.rect(9, 0, 3, 12, rgb(255, 255, 255));
  bool red = false;
  // The two bars make an L along the top 3 rows and the right 3 columns. Seeded at its top-left
  // corner, the trace must follow both picture edges, giving the whole 12 x 12 picture.
  const MyRect r = FindBindingRect(p.px.data(), 12, 12, 0, 0, &red, 0);
  EXPECT_EQ(r.x, 0);
  EXPECT_EQ(r.y, 0);
  EXPECT_EQ(r.width, 12);
  EXPECT_EQ(r.height, 12);
  const MyRect s = FindBindingRedRect(p.px.data(), 12, 12, 0, 0);
  EXPECT_EQ(s.width, 0);  // white is not strict red
}

TEST_F(RedLightTest, LongOutlinesAreFollowedToTheirEnd) {
  isNight = true;
  // Teeth along the top make the outline some 140000 steps long.
  Picture p(720, 404, rgb(255, 255, 255));
  // Black teeth one column wide and 200 rows tall stand in every second column, with white between
  // them and the whole lower half white.
  for (int x = 0; x < 720; x += 2) p.rect(x, 0, 1, 200, rgb(0, 0, 0));
  bool red = false;
  const MyRect r = FindBindingRect(p.px.data(), 720, 404, 1, 300, &red, 0);
  EXPECT_EQ(r.x, 0);
  EXPECT_EQ(r.y, 0);
  EXPECT_EQ(r.width, 720);
  EXPECT_EQ(r.height, 404);
  // A strict-red comb no taller than a light, with a long outline.
  Picture q(720, 100, rgb(10, 10, 10));
  for (int x = 0; x < 720; x += 2) q.rect(x, 0, 1, 40, rgb(200, 20, 20));
  q.rect(0, 39, 720, 1, rgb(200, 20, 20));
  // Seeded on the bottom bar; the comb spans rows 0..39, so its height comes out as 39.
  const MyRect s = FindBindingRedRect(q.px.data(), 720, 100, 0, 39);
  EXPECT_EQ(s.x, 0);
  EXPECT_EQ(s.y, 0);
  EXPECT_EQ(s.width, 719);  // extreme columns 0 and 719, no + 1
  EXPECT_EQ(s.height, 39);
  // The tracers' step budget is 4 * W * H + 4, which the outline of some 140000 steps above stays
  // within.
  EXPECT_EQ(tracerStepLimit(720, 404), 4L * 720 * 404 + 4);
}

TEST_F(RedLightTest, StrictRedBlobBox) {
  const unsigned int red = rgb(200, 20, 20);
  struct Case {
    const char* name;
    int w, h;
    int seedX, seedY;
    MyRect want;
  };
  // A box is given as last minus first column and row: a lone pixel gives zeros, a 3 x 3 square 2
  // x 2 and a 6 x 2 bar 5 x 1. A 45-row column is refused with -1 in every field, though
  // FindBindingRect traced a 45-row column whole.
  for (const Case c : {Case{"pixel", 1, 1, 0, 0, {0, 0, 0, 0}},
                       Case{"square", 3, 3, 0, 0, {10, 5, 2, 2}},
                       Case{"bar", 6, 2, 0, 0, {10, 5, 5, 1}},
                       Case{"tall column", 2, 45, 0, 0, {-1, -1, -1, -1}}}) {
    Picture p(40, 60, rgb(10, 10, 10));
    p.rect(10, 5, c.w, c.h, red);
    const MyRect r = FindBindingRedRect(p.px.data(), 40, 60, 10 + c.seedX, 5 + c.seedY);
    EXPECT_EQ(r.x, c.want.x) << c.name;
    EXPECT_EQ(r.y, c.want.y) << c.name;
    EXPECT_EQ(r.width, c.want.width) << c.name;
    EXPECT_EQ(r.height, c.want.height) << c.name;
  }
}

// A seed off the blob (here the dark pixel just above it) starts a walk that
// enters the blob and goes round its outline without ever meeting the start
// again: no light. The walk stops on its first lap, where it once went on
// for millions of steps.
TEST_F(RedLightTest, WalkFromOffTheOutlineStopsAfterOneLap) {
  Picture p(720, 404, rgb(10, 10, 10));
  p.rect(300, 200, 5, 5, rgb(200, 20, 20));
  const int outline = 4 * 5 - 4;  // pixels round a 5 x 5 square
  long steps = -1;
  const MyRect r = traceStrictRedBlob(p.px.data(), 720, 404, 302, 199, &steps);
  EXPECT_EQ(r.x, -1);
  EXPECT_EQ(r.width, -1);
  // One step in, one lap, and at most one more step to find itself in a
  // state it was in before.
  EXPECT_GE(steps, outline);
  EXPECT_LE(steps, 1 + outline + 1);
  // A seed on the blob still closes its outline.
  const MyRect s = traceStrictRedBlob(p.px.data(), 720, 404, 300, 200, &steps);
  EXPECT_EQ(s.x, 300);
  EXPECT_EQ(s.width, 4);
  EXPECT_EQ(s.height, 4);
  // From a seed on the outline, the walk closes its outline within one lap.
  EXPECT_LE(steps, outline);
}

}  // namespace
