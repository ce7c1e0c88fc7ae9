#include "engine/primitives/components.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <tuple>

#include "engine/frame/engine_reset.h"
#include "tests/engine/primitives/component_pictures.h"

namespace {

class ComponentsTest : public ::testing::Test {
 protected:
  void SetUp() override { engineReset(); }
  void TearDown() override { engineReset(); }
};

TEST_F(ComponentsTest, EmptyWindowGivesNoComponentsAndAZeroLabelImage) {
  Plane p(40, 30, 120);  // 120 is not above the threshold
  auto a = labelAll(p);
  EXPECT_EQ(a->compCount, 0);
  for (int i = 0; i < p.width * p.height; ++i) ASSERT_EQ(a->labelImage[i], 0);
}

struct ShapeCase {
  const char* name;
  std::vector<std::string> rows;
  int comps;
  int count;
  int dx, dy;
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class ShapeTable : public ComponentsTest,
                   public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(ShapeTable, CountsAndBoxes) {
  const ShapeCase& c = GetParam();
  Plane p(30, 20);
  p.draw(5, 4, c.rows);
  auto a = labelAll(p);
  ASSERT_EQ(a->compCount, c.comps) << c.name;
  Cmp* cmp = a->comps[0];
  EXPECT_EQ(cmp->Size(), c.count) << c.name;
  EXPECT_EQ(cmp->Dx(), c.dx) << c.name;
  EXPECT_EQ(cmp->Dy(), c.dy) << c.name;
  EXPECT_EQ(cmp->minx, 5) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, ShapeTable,
    ::testing::Values(
        ShapeCase{"single pixel", {"#"}, 1, 1, 0, 0},
        ShapeCase{"block", {"##", "##"}, 1, 4, 1, 1},
        // 8-connectivity through the up-right neighbour.
        ShapeCase{"diagonal up right", {"....#", "...#.", "..#..", ".#...", "#...."}, 1, 5, 4, 4},
        ShapeCase{"diagonal down right", {"#....", ".#...", "..#..", "...#.", "....#"}, 1, 5, 4, 4},
        ShapeCase{"bar", {"##########"}, 1, 10, 9, 0},
        ShapeCase{"u shape", {"#...#", "#...#", "#...#", "#####"}, 1, 11, 4, 3},
        ShapeCase{"two apart", {"#.#"}, 2, 1, 0, 0}),
    [](const ::testing::TestParamInfo<ShapeCase>& i) {
      std::string s = i.param.name;
      for (char& ch : s)
        if (ch == ' ') ch = '_';
      return s;
    });

TEST_F(ComponentsTest, UShapeTakesTheRootOfItsUpRightSet) {
  Plane p(20, 12);
  p.draw(4, 4, {"#...#", "#...#", "#####"});
  auto a = labelAll(p);
  ASSERT_EQ(a->compCount, 1);
  // Left arm got label 1, right arm label 2; the merge on the bottom row
  // hangs the running set under the up-right one.
  EXPECT_EQ(a->comps[0]->label, 2);
  EXPECT_EQ(a->labelImage[4 * 20 + 4], 2);
}

TEST_F(ComponentsTest, SmallOrDimSetsAreDropped) {
  Plane p(30, 20);
  p.draw(5, 5, {"##", "##"});
  p.draw(15, 5, {"###", "###"});
  auto a = labelAll(p, 99, 1, 5);
  ASSERT_EQ(a->compCount, 1);
  EXPECT_EQ(a->comps[0]->Size(), 6);
  EXPECT_EQ(a->labelImage[5 * 30 + 5], 0);  // area 4 < 5: reads 0

  Plane dim(30, 20);
  dim.draw(5, 5, {"###", "###"}, 121);  // above the threshold, not above minPeak 125
  auto b = std::make_unique<Analyze>(dim.pixels.data(), 30, 20);
  b->minPeak = 125;
  b->minArea = 1;
  b->markingByLines();
  EXPECT_EQ(b->compCount, 0);
}

// Two labellings alive at once (the lane detector's and a dark mask's), the
// newer destroyed first: the pool still reads the newer label image after
// both are gone, and its components keep their measures.
TEST_F(ComponentsTest, PoolKeepsReadingTheNewestLabelImageWhateverTheOrderOfDestruction) {
  Plane first(60, 40);
  first.fillRect(10, 10, 8, 4, 200);
  Plane second(60, 40);
  second.fillRect(30, 20, 12, 6, 200);
  auto a = labelAll(first);
  auto b = labelAll(second);
  ASSERT_EQ(b->compCount, 1);
  b.reset();
  a.reset();
  Cmp* c = compsArrG[0];
  EXPECT_EQ(c->Size(), 72);
  EXPECT_EQ(c->minx, 30);
  EXPECT_TRUE(c->isMarked(22, 35));
  EXPECT_NEAR(c->Symetry(), 3.6f, 0.5f);
  EXPECT_EQ(c->SimpleWidth(), 11);  // the last column of the box is not looked at
  // The next labelling of the same size takes the retained image over.
  auto next = labelAll(first);
  EXPECT_EQ(next->comps[0]->Size(), 32);
}

TEST_F(ComponentsTest, OnlyTheFirstHundredRootsBecomeComponents) {
  Plane p(40, 40);
  for (int j = 0; j < 11; ++j)
    for (int i = 0; i < 11; ++i) p.at(8 + 2 * i, 8 + 2 * j) = 200;
  auto a = labelAll(p);
  ASSERT_EQ(a->compCount, 100);
  EXPECT_EQ(a->labelCount, 121);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(a->comps[i]->label, i + 1);
  // Dot 101 and later keep their labels but belong to no component.
  EXPECT_EQ(a->labelImage[(8 + 18) * 40 + 8 + 2], 101);
}

TEST_F(ComponentsTest, DenseDotFieldStopsAtTheLabelCap) {
  Plane p(200, 200);
  for (int y = 0; y < 200; y += 2)
    for (int x = 0; x < 200; x += 2) p.at(x, y) = 200;
  auto a = labelAll(p);
  EXPECT_EQ(a->labelCount, 1990);
  EXPECT_LE(a->recordCount, kMaxLabelRecords);
  EXPECT_EQ(a->compCount, 100);
  // The rows after the stop stay unlabelled.
  for (int x = 0; x < 200; ++x) ASSERT_EQ(a->labelImage[198 * 200 + x], 0);
}

struct ModeCase {
  int mode;
  int rowStep;
  int frameWidth, frameHeight;
};

void PrintTo(const ModeCase& m, std::ostream* os) {
  *os << "mode " << m.mode << " step " << m.rowStep << " " << m.frameWidth << "x"
      << m.frameHeight;
}

class ModeTable : public ComponentsTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ModeTable, SamplingPatternOfEachMode) {
  const ModeCase& m = GetParam();
  Plane p(m.frameWidth, m.frameHeight);
  // A one-column line at an odd column and a block at an odd corner.
  const int top = 10, lineX = 41;
  for (int y = top; y < top + 60; ++y) p.at(lineX, y) = 200;
  p.fillRect(61, 21, 13, 9, 220);
  Analyze a(p.pixels.data(), p.width, p.height);
  a.top = top;
  a.minPeak = 120;
  a.minArea = 1;
  a.mode = m.mode;
  a.rowStep = m.rowStep;
  a.markingByLines();
  int lineCount = 0, blockCount = -1;
  for (int i = 0; i < a.compCount; ++i) {
    Cmp* c = a.comps[i];
    if (c->minx <= lineX && c->maxx >= lineX && c->maxx < 50) lineCount = c->Size();
    if (c->minx >= 60) blockCount = c->Size();
  }
  const int stepTwoFrom = ((top + 26) / 2) * 2;
  if (m.mode == 101) {
    EXPECT_EQ(lineCount, 0);  // odd columns are never sampled
    EXPECT_EQ(blockCount % 4, 0);
  } else if (m.mode == 100) {
    EXPECT_EQ(lineCount, stepTwoFrom - top);
    EXPECT_EQ(blockCount, 13 * 9);  // rows above the stepped band, every column
  } else if (m.rowStep == 1) {
    EXPECT_EQ(lineCount, 60);
    EXPECT_EQ(blockCount, 13 * 9);
  } else {
    EXPECT_EQ(lineCount, 0);
    EXPECT_EQ(blockCount % 4, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(BothScales, ModeTable,
                         ::testing::Values(ModeCase{99, 1, 360, 202}, ModeCase{99, 2, 360, 202},
                                           ModeCase{100, 0, 360, 202}, ModeCase{101, 0, 360, 202},
                                           ModeCase{99, 1, 720, 404}, ModeCase{99, 2, 720, 404},
                                           ModeCase{100, 0, 720, 404},
                                           ModeCase{101, 0, 720, 404}),
                         [](const ::testing::TestParamInfo<ModeCase>& i) {
                           return "mode" + std::to_string(i.param.mode) + "_step" +
                                  std::to_string(i.param.rowStep) + "_" +
                                  std::to_string(i.param.frameWidth);
                         });

TEST_F(ComponentsTest, SecondRunOnTheSameRecordStartsClean) {
  Plane p(40, 30);
  p.fillRect(5, 5, 10, 10, 200);
  Analyze a(p.pixels.data(), 40, 30);
  a.minPeak = 120;
  a.minArea = 1;
  a.markingByLines();
  ASSERT_EQ(a.compCount, 1);
  p.fillRect(5, 5, 10, 10, 0);
  p.fillRect(20, 20, 3, 3, 200);
  a.markingByLines();
  ASSERT_EQ(a.compCount, 1);
  EXPECT_EQ(a.comps[0]->Size(), 9);
  EXPECT_EQ(a.labelImage[5 * 40 + 5], 0);
}

TEST_F(ComponentsTest, WindowReachingPastTheImageIsClipped) {
  Plane p(50, 30);
  p.fillRect(0, 0, 6, 4, 200);
  p.fillRect(44, 26, 6, 4, 200);
  auto whole = labelAll(p);
  Analyze a(p.pixels.data(), 50, 30);
  a.left = -10;
  a.top = -10;
  a.right = 60;
  a.bottom = 45;
  a.minPeak = 120;
  a.minArea = 1;
  a.markingByLines();
  ASSERT_EQ(a.compCount, 2);
  EXPECT_EQ(a.comps[0]->Size(), 24);
  EXPECT_EQ(a.comps[1]->Size(), 24);
  EXPECT_EQ(a.comps[1]->maxx, 49);
  EXPECT_EQ(a.comps[1]->maxy, 29);
}

TEST_F(ComponentsTest, WideBandCountsPastSixteenBits) {
  Plane p(720, 404);
  p.fillRect(0, 100, 720, 60, 255);
  auto a = labelAll(p);
  ASSERT_EQ(a->compCount, 1);
  EXPECT_EQ(a->comps[0]->Size(), 720 * 60);
  EXPECT_FLOAT_EQ(a->comps[0]->boxBySizeR(), 1.0f);
}

TEST_F(ComponentsTest, SortsByWidthAndByBottomRow) {
  Plane p(60, 40);
  p.draw(5, 5, {"###"});
  p.draw(5, 20, {"##########"});
  p.draw(30, 30, {"######"});
  auto a = labelAll(p);
  ASSERT_EQ(a->compCount, 3);
  a->comps[2]->label = 0;  // a dropped component goes last
  a->sortCmpYplace();
  EXPECT_GT(a->comps[0]->label, 0);
  EXPECT_GT(a->comps[1]->label, 0);
  EXPECT_EQ(a->comps[2]->label, 0);
  EXPECT_GE(a->comps[0]->maxy, a->comps[1]->maxy);

  auto b = labelAll(p);
  b->sortCmpDx();
  EXPECT_EQ(b->comps[0]->Dx(), 9);
  EXPECT_EQ(b->comps[1]->Dx(), 5);
  EXPECT_EQ(b->comps[2]->Dx(), 2);
}

TEST_F(ComponentsTest, LabelImageOutlivesItsAnalyzeUntilTheNextOne) {
  Plane p(30, 20);
  p.draw(5, 5, {"####", "####", "####"});
  Cmp* kept = nullptr;
  {
    auto a = labelAll(p);
    kept = a->comps[0];
  }
  // The sanitizer build turns any read of freed memory into a failure.
  EXPECT_EQ(kept->Size(), 12);
  EXPECT_EQ(kept->SimpleWidth(), 3);
  EXPECT_GT(kept->Distance(), 0.0f);
  EXPECT_EQ(kept->Center().x, 6);
  Analyze next(p.pixels.data(), 30, 20);
  EXPECT_EQ(kept->label, 0);
  EXPECT_EQ(kept->labelImage, next.labelImage);
}

// Every frame labels a picture of one size, so the label image is handed on
// from one labelling to the next: it must come back clear, and a labelling of
// another size must get an image of its own size (the sanitizer build checks
// the reads and writes of the bigger one).
TEST_F(ComponentsTest, NextLabellingStartsFromAClearLabelImage) {
  Plane marked(30, 20);
  marked.draw(2, 2, {"##########", "##########", "##########"});
  { labelAll(marked); }
  Plane blank(30, 20, 0);
  Analyze same(blank.pixels.data(), 30, 20);
  for (int i = 0; i < 30 * 20; ++i) ASSERT_EQ(same.labelImage[i], 0) << i;
  same.left = same.top = 0;
  same.right = 30;
  same.bottom = 20;
  same.markingByLines();
  EXPECT_EQ(same.compCount, 0);
  for (int i = 0; i < 30 * 20; ++i) ASSERT_EQ(same.labelImage[i], 0) << i;
}

// The edits after a labelling write labels too: a crop that takes columns
// over, a take-over that cancels a neighbour (its pixels become -1) and a cut
// of a tall component's top rows. Whichever way the next labelling of the
// size starts (a restarted record, or a new one taking the image over), it
// must find no trace of them.
TEST_F(ComponentsTest, NextLabellingFindsNoTraceOfTheEditsAfterALabelling) {
  for (const bool restart : {true, false}) {
    SCOPED_TRACE(restart ? "restarted record" : "new record");
    engineReset();
    Plane p(100, 90);
    p.fillRect(20, 10, 20, 6, 200);
    p.fillRect(45, 12, 5, 3, 200);
    p.fillRect(70, 10, 4, 76, 200);  // tall: its top rows are cut
    auto a = labelAll(p);
    ASSERT_EQ(a->compCount, 3);
    a->sortCmpDx();
    Cmp* wide = a->comps[0];
    a->cropCmp(wide, 5, 55, createRect(5, 10, 51, 6));
    Cmp* tall = nullptr;
    for (int i = 0; i < a->compCount; ++i)
      if (a->comps[i]->minx == 70) tall = a->comps[i];
    ASSERT_NE(tall, nullptr);
    const int tallIndex = static_cast<int>(std::find(a->comps, a->comps + a->compCount, tall) -
                                           a->comps);
    a->truncComp(tallIndex, 0, 0, 0, 0, 0, 0, 59);
    ASSERT_GT(wide->Size(), 20 * 6);

    Plane blank(100, 90, 0);
    std::unique_ptr<Analyze> next;
    Analyze* b = a.get();
    if (restart) {
      a->restart(blank.pixels.data(), 100, 90);
    } else {
      a.reset();
      next = std::make_unique<Analyze>(blank.pixels.data(), 100, 90);
      b = next.get();
    }
    for (int i = 0; i < 100 * 90; ++i) ASSERT_EQ(b->labelImage[i], 0) << i;
    b->left = b->top = 0;
    b->right = 100;
    b->bottom = 90;
    b->minPeak = 120;
    b->minArea = 1;
    b->markingByLines();
    EXPECT_EQ(b->compCount, 0);
    for (int i = 0; i < 100 * 90; ++i) ASSERT_EQ(b->labelImage[i], 0) << i;
  }
}

// A record restarted on a picture labels it exactly as a new record would,
// whatever window, mode and sort order the last labelling left, also when the
// picture has another size.
TEST_F(ComponentsTest, RestartedRecordLabelsAsANewOne) {
  Plane first(60, 40);
  first.fillRect(4, 4, 6, 4, 200);
  first.fillRect(30, 20, 20, 15, 200);
  for (const auto& size : {std::pair<int, int>{60, 40}, {50, 44}}) {
    SCOPED_TRACE(size.first);
    engineReset();
    Plane second(size.first, size.second);
    second.fillRect(5, 30, 12, 3, 200);
    second.draw(25, 8, {"#..#", ".##.", "#..#"});
    second.fillRect(40, 6, 3, 30, 200);

    Analyze reused(first.pixels.data(), 60, 40);
    reused.left = reused.top = 0;
    reused.right = 60;
    reused.bottom = 40;
    reused.mode = 101;
    reused.minPeak = 120;
    reused.minArea = 1;
    reused.markingByLines();
    reused.sortCmpDx();
    ASSERT_GE(reused.compCount, 2);

    auto label = [&](Analyze& a) {
      a.minPeak = 120;
      a.minArea = 5;
      a.markingByLines();
      a.sortCmpYplace();
    };
    reused.restart(second.pixels.data(), second.width, second.height);
    label(reused);
    std::vector<std::tuple<int, int, int, int, int, int>> got;
    for (int i = 0; i < reused.compCount; ++i) {
      const Cmp* c = reused.comps[i];
      got.emplace_back(c->label, c->Size(), c->minx, c->miny, c->maxx, c->maxy);
    }
    const std::vector<int16_t> gotLabels(reused.labelImage,
                                         reused.labelImage + second.width * second.height);

    Analyze fresh(second.pixels.data(), second.width, second.height);
    label(fresh);
    ASSERT_EQ(reused.compCount, fresh.compCount);
    ASSERT_EQ(fresh.compCount, 3);
    for (int i = 0; i < fresh.compCount; ++i) {
      const Cmp* c = fresh.comps[i];
      EXPECT_EQ(got[i], std::make_tuple(c->label, c->Size(), c->minx, c->miny, c->maxx, c->maxy))
          << i;
    }
    EXPECT_EQ(gotLabels, std::vector<int16_t>(fresh.labelImage,
                                              fresh.labelImage + second.width * second.height));
  }
}

// Components of a picture by flood fill: touching bright pixels (eight
// neighbours) make one set; each set's pixel count and box, sorted.
std::vector<std::tuple<int, int, int, int, int>> floodComponents(const Plane& p) {
  std::vector<int> seen(p.pixels.size(), 0);
  std::vector<std::tuple<int, int, int, int, int>> out;
  for (int start = 0; start < static_cast<int>(p.pixels.size()); ++start) {
    if (p.pixels[start] <= 120 || seen[start]) continue;
    std::vector<int> stack{start};
    seen[start] = 1;
    int n = 0, x0 = p.width, y0 = p.height, x1 = -1, y1 = -1;
    while (!stack.empty()) {
      const int i = stack.back();
      stack.pop_back();
      const int x = i % p.width, y = i / p.width;
      ++n;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= p.width || ny >= p.height) continue;
          const int j = ny * p.width + nx;
          if (p.pixels[j] > 120 && !seen[j]) {
            seen[j] = 1;
            stack.push_back(j);
          }
        }
    }
    out.emplace_back(n, x0, y0, x1, y1);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Sparse random marks, many of them in runs that cross the 16-sample blocks
// the scan passes over at once: row by row, every mark is found and every
// touching pair joined, as a flood fill finds them.
TEST_F(ComponentsTest, EveryRowLabellingMatchesAFloodFill) {
  std::mt19937 rng(16);
  for (int picture = 0; picture < 30; ++picture) {
    SCOPED_TRACE(picture);
    Plane p(70, 30);
    std::uniform_int_distribution<int> col(0, 69), row(0, 29), len(1, 20);
    for (int k = 0; k < 18; ++k) {
      const int x = col(rng), y = row(rng);
      p.fillRect(x, y, len(rng), 1, static_cast<unsigned char>(121 + k));
    }
    const auto want = floodComponents(p);
    ASSERT_LT(want.size(), 100u);
    auto a = labelAll(p);
    std::vector<std::tuple<int, int, int, int, int>> got;
    for (int i = 0; i < a->compCount; ++i) {
      const Cmp* c = a->comps[i];
      got.emplace_back(c->Size(), c->minx, c->miny, c->maxx, c->maxy);
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
  }
}

// Every second row and column is sampled: the bytes between the samples,
// bright or not, never change the labelling (the scan tests whole blocks of
// bytes before it looks at single samples).
TEST_F(ComponentsTest, BytesBetweenTheSamplesNeverChangeAnEverySecondLabelling) {
  std::mt19937 rng(101);
  for (int picture = 0; picture < 20; ++picture) {
    SCOPED_TRACE(picture);
    Plane noisy(90, 40);
    std::uniform_int_distribution<int> value(0, 255), coin(0, 9);
    for (unsigned char& v : noisy.pixels) v = coin(rng) < 2 ? static_cast<unsigned char>(value(rng)) : 0;
    Plane samples = noisy;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 90; ++x)
        if (x % 2 != 0 || y % 2 != 0) samples.at(x, y) = 0;
    auto a = labelAll(noisy, 101);
    const std::vector<int16_t> labels(a->labelImage, a->labelImage + 90 * 40);
    const int count = a->compCount;
    a.reset();
    auto b = labelAll(samples, 101);
    EXPECT_EQ(b->compCount, count);
    EXPECT_EQ(std::vector<int16_t>(b->labelImage, b->labelImage + 90 * 40), labels);
  }
}

TEST_F(ComponentsTest, LabellingOfAnotherSizeGetsItsOwnLabelImage) {
  Plane small(30, 20);
  small.draw(2, 2, {"####"});
  { labelAll(small); }
  Plane big(60, 40);
  big.draw(50, 35, {"####", "####"});
  auto a = labelAll(big);
  ASSERT_EQ(a->compCount, 1);
  EXPECT_EQ(a->comps[0]->Size(), 8);
  EXPECT_EQ(a->labelImage[39 * 60 + 59], 0);
  EXPECT_EQ(a->labelImage[35 * 60 + 50], a->comps[0]->label);
}

TEST_F(ComponentsTest, DetectorMarksDoNotSurviveARelabelling) {
  Plane p(30, 20);
  p.draw(5, 5, {"####", "####"});
  {
    auto a = labelAll(p);
    Cmp* c = a->comps[0];
    c->rejected = 1;
    c->markFlag = 3;
    c->role = 2;
    c->strong = 1;
    c->wholeBox = 1;
    c->overlapCode = 3;
    c->inLane = 1;
    a->comps[5]->rejected = 1;
  }
  auto b = labelAll(p);
  for (int i = 0; i < kCompPoolSize; ++i) {
    const Cmp* c = b->comps[i];
    EXPECT_EQ(c->rejected, 0);
    EXPECT_EQ(c->markFlag, -1);
    EXPECT_EQ(c->role, -1);
    EXPECT_EQ(c->strong, 0);
    EXPECT_EQ(c->wholeBox, 0);
    EXPECT_EQ(c->inLane, 0);
  }
  EXPECT_EQ(b->comps[0]->overlapCode, 0);
}

TEST_F(ComponentsTest, TruncCompCutsTheTopRowsOfATallComponent) {
  Plane p(80, 120);
  p.fillRect(30, 10, 4, 76, 200);  // 75 rows high
  auto a = labelAll(p);
  ASSERT_EQ(a->compCount, 1);
  a->truncComp(0, 0, 0, 0, 0, 0, 0, 59);
  Cmp* c = a->comps[0];
  EXPECT_EQ(c->truncated, 1);
  EXPECT_EQ(c->miny, 10 + 27);
  EXPECT_EQ(c->Size(), 4 * (76 - 27));
  EXPECT_GT(c->label, 0);

  // No cut at 60 or above.
  auto b = labelAll(p);
  b->truncComp(0, 0, 0, 0, 0, 0, 0, 60);
  EXPECT_EQ(b->comps[0]->miny, 10);
  EXPECT_EQ(b->comps[0]->truncated, 1);

  // Fewer than 20 pixels after the edit: dropped.
  Plane small(80, 120);
  small.fillRect(30, 10, 3, 5, 200);
  auto d = labelAll(small);
  d->truncComp(0, 0, 0, 0, 0, 0, 0, 10);
  EXPECT_EQ(d->comps[0]->label, 0);
}

TEST_F(ComponentsTest, CropCmpCutsOrWidens) {
  Plane p(100, 40);
  p.fillRect(20, 10, 40, 6, 200);
  auto a = labelAll(p);
  ASSERT_EQ(a->compCount, 1);
  Cmp* c = a->comps[0];
  a->cropCmp(c, 30, 49, createRect(30, 10, 20, 6));
  EXPECT_EQ(c->minx, 30);
  EXPECT_EQ(c->maxx, 49);
  EXPECT_EQ(c->Size(), 20 * 6);
  EXPECT_EQ(c->overlapRectsCode, 3);

  auto b = labelAll(p);
  Cmp* w = b->comps[0];
  b->cropCmp(w, 10, 69, createRect(10, 10, 60, 6));
  EXPECT_EQ(w->minx, 10);
  EXPECT_EQ(w->maxx, 69);
  EXPECT_EQ(w->Size(), 60 * 6);
}

TEST_F(ComponentsTest, CropCmpTakesOverANeighbour) {
  Plane p(100, 40);
  p.fillRect(20, 10, 20, 6, 200);
  p.fillRect(45, 12, 5, 3, 200);
  auto a = labelAll(p);
  ASSERT_EQ(a->compCount, 2);
  Cmp* big = a->comps[0]->minx == 20 ? a->comps[0] : a->comps[1];
  Cmp* small = big == a->comps[0] ? a->comps[1] : a->comps[0];
  a->cropCmp(big, 20, 55, createRect(20, 10, 36, 6));
  EXPECT_EQ(small->label, 0);
  EXPECT_EQ(big->Size(), 36 * 6);
}

TEST_F(ComponentsTest, ComponentsTouchingEveryBorder) {
  for (auto size : {std::pair<int, int>{360, 202}, std::pair<int, int>{720, 404},
                    std::pair<int, int>{320, 240}, std::pair<int, int>{640, 480}}) {
    Plane p(size.first, size.second);
    const int w = p.width, h = p.height;
    p.fillRect(0, 0, w, 3, 200);          // top edge
    p.fillRect(0, h - 3, w, 3, 200);      // bottom edge
    p.fillRect(0, 0, 3, h, 200);          // left edge
    p.fillRect(w - 3, 0, 3, h, 200);      // right edge
    p.fillRect(w / 2, h / 2, 1, 1, 200);  // a lone pixel
    p.at(w - 1, h / 3) = 0;
    for (int mode : {99, 100, 101}) {
      SCOPED_TRACE(mode);
      auto a = labelAll(p, mode);
      ASSERT_GE(a->compCount, 1);
      a->sortCmpDx();
      // The ring round the picture is one component whose box is the
      // picture, traced along its outer edge from corner to corner.
      Cmp* ring = a->comps[0];
      EXPECT_EQ(ring->minx, 0);
      EXPECT_EQ(ring->miny, 0);
      EXPECT_EQ(ring->maxx, w - 1);
      EXPECT_EQ(ring->maxy, h - 1);
      EXPECT_NEAR(ring->Distance(), std::hypot(w - 1.0, h - 1.0), 2.0);
      if (mode == 99) {
        ASSERT_EQ(a->compCount, 2);
        EXPECT_EQ(ring->Size(), 2 * 3 * w + 2 * 3 * (h - 6) - 1);  // less the gap
        EXPECT_EQ(a->comps[1]->Size(), 1);
        EXPECT_EQ(a->comps[1]->minx, w / 2);
        EXPECT_EQ(a->comps[1]->miny, h / 2);
      }
      if (mode == 101) {
        EXPECT_EQ(ring->Size() % 4, 0);
      }
      Plane colour(w * 4, h, 90);
      CmpIplImage gray = p.fullView();
      CmpIplImage col = makeFullView(colour.pixels.data(), w, h, 4);
      int hist[26] = {};
      for (int i = 0; i < a->compCount; ++i) {
        Cmp* c = a->comps[i];
        c->ChainCode();
        c->Distance();
        c->NumOfTwists();
        c->Symetry();
        c->SimpleWidth();
        c->calcmmixmminy();
        float x1, y1, x2, y2;
        c->getDirection(gray, x1, y1, x2, y2);
        c->getSpecialDirectionBig();
        c->getSpecialDirection1();
        c->getUpperAngle();
        c->laneUpOut(gray);
        c->laneUpOut1(gray);
        c->laneUpOutUpper(gray);
        float mx;
        c->laneUpOutSpecial(gray, 0, mx);
        c->laneUpCheckSeperator(gray, 0, 0, 0.5f);
        c->checkIfReflectionLane(gray, 0);
        c->thinThickCheckSeperator(gray);
        c->insideLine(0, 0, w - 1, h - 1);
        c->isVisher(gray, hist, 70, col);
        c->MaxCmpExt(gray);
        c->ShmoneA(gray);
        c->textureAllFinall(gray);
        c->avgUpOut(gray);
        c->shmoneUpOut(gray);
        c->verUpOut(gray);
        c->IsColoredBelow(col);
        c->isCarWithLights(col, 0, 0);
        c->IsDiag();
        c->markCmp(gray);
      }
      a->truncComp(0, 0, 0, 0, 0, 0, 0, 10);
      a->cropCmp(a->comps[0], -5, w + 5, createRect(0, 0, w, h));
    }
  }
}

}  // namespace
