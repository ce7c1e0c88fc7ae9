// The rejection cascade row by row. The rows, their order, when each applies
// and what it does besides rejecting are listed here from the rules as
// written; then, for each row a case can reach on a small road, a candidate
// that just fires it and one that just misses it, one bound moved by one
// step. Each case asks the named row alone, so a row earlier in the cascade
// cannot hide it.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/vehicles/rejection_cascade_rows.h"
#include "tests/engine/vehicles/cascade_scene.h"

namespace {

using cascade::Effect;
using cascade::When;
using cascadescene::Scene;
using lightrig::bgr;

// Single-letter aliases keep each kRowList entry on one line. D3 stands for the When value
// DayNoShadowSearch, and DayRowsSkipTheShadowSearchsCalls near the end exercises one row listed
// with it, bottom-wide-tiny-dim-lamps.
constexpr When D = When::Day, N = When::Night, B = When::Both, D3 = When::DayNoShadowSearch;
// Aliases for the Effect column of kRowList. Every entry names one, and None marks the rows that
// only reject and do nothing else.
constexpr Effect None = Effect::None, Disp = Effect::Displace, Keep = Effect::DisplaceKeepValue,
                 Drop = Effect::DropAtOnce, Clear = Effect::ClearCounts, One = Effect::CountsToOne;

// One expected cascade row. The order test compares each field as given with the cascade row at
// the same position, so the position of an entry in kRowList is itself part of what is expected.
struct Listed {
  const char* id;
  When when;
  // Compared as is with Row::untilRejected. The list asserts only the flag's value and gives it no
  // further meaning.
  bool untilRejected;
  Effect effect;
};

// The whole cascade in order.
const Listed kRowList[] = {
    {"unconfirmed", N, false, None},
    {"tilted", D, false, None},
    {"litroad-narrow-inner-light-below", N, false, None},
    {"litroad-narrow-bright-centre", N, false, None},
    {"litroad-several-inner-bright-centre", N, false, None},
    {"litroad-several-inner-young", N, false, None},
    {"litroad-one-inner-bright-centre", N, false, None},
    {"litroad-several-inner-lit-centre", N, false, None},
    {"litroad-many-inner-glaring-centre", N, false, None},
    {"litroad-crowded-wide-glaring-centre", N, false, None},
    {"litroad-crowded-lights-below", N, false, None},
    {"litroad-right-of-horizon-bright-centre", N, false, None},
    {"litroad-left-of-horizon-inner-light", N, false, None},
    {"litroad-narrower-than-old-track", N, false, None},
    {"litroad-young-glaring-centre", N, false, None},
    {"litroad-slim-grey-centre", N, false, None},
    {"litroad-any-age-bright-centre", N, false, None},
    {"litroad-right-of-vanishing-point", N, false, None},
    {"litroad-left-of-vanishing-point-short-gap", N, false, None},
    {"litroad-flat-right-lane-wide-glare", N, false, None},
    {"litroad-flat-left-lane-wide-glare", N, false, None},
    {"litroad-wide-left-short-gap", N, false, None},
    {"litroad-wide-far-left-unconfirmed", N, false, None},
    {"litroad-wide-short-gap-glare", N, false, None},
    {"litroad-wide-far-left-grey-unconfirmed", N, false, None},
    {"litroad-unconfirmed-light-crowded", N, false, None},
    {"litroad-broad-far-left-tight-gap", N, false, None},
    {"lampsize-wide-left-lamp-reaching-centre", B, false, None},
    {"lampsize-wide-lamp-in-small-box", B, false, None},
    {"lampsize-wide-right-lamp-reaching-centre", B, false, None},
    {"lampsize-white-wide-lamp-among-lights", B, false, None},
    {"lampsize-wide-box-small-bright-area", B, false, None},
    {"swings-wide-on-lit-road-right", N, false, None},
    {"swings-many-turns-narrow-crowded", N, false, None},
    {"lanelines", B, true, None},
    {"lanewidth", B, true, None},
    {"probe-lit-road-mid-width-far-right", N, false, None},
    {"probe-tall-narrow-at-night", N, false, None},
    {"probe-tall-box-small-track", N, false, None},
    {"probe-bright-centre-dark-right-edge", N, false, None},
    {"probe-thin-left-lamp-dark-centre", B, false, None},
    {"probe-flat-box-left-of-followed-car", D, false, None},
    {"probe-flat-box-uneven-blue-sides", D, false, None},
    {"probe-red-lamp-right-of-narrow-pair", N, false, None},
    {"probe-dark-above-few-corners", D, false, None},
    {"probe-lit-below-centre-dark-below-corner", D, false, None},
    {"probe-very-wide-young", B, false, None},
    {"probe-flat-lamps-in-tall-box", N, false, None},
    {"probe-narrow-above-vanishing-row", N, false, None},
    {"probe-very-wide-much-nearer-than-followed", B, false, None},
    {"probe-much-wider-than-track-tall", D, false, None},
    {"probe-narrow-low-without-lanes", D, false, None},
    {"probe-wide-flat-swinging-left", D, false, None},
    {"probe-narrow-swinging-dark-flat-below", D, false, None},
    {"probe-wide-flat-left-of-horizon", D, false, None},
    {"probe-inner-lights-dark-above", N, false, None},
    {"probe-crowded-tall-dim-above", N, false, None},
    {"probe-crowded-flat-wide-dark-above", N, false, None},
    {"probe-crowded-tall-dark-top", N, false, None},
    {"probe-wide-lit-below-centre-only", N, false, None},
    {"probe-thin-left-lamp-glaring-corner", N, false, None},
    {"probe-narrow-swinging-asymmetric", N, false, None},
    {"probe-wide-right-of-horizon", B, false, None},
    {"gap-above-confirmed-car-asymmetric", D, false, None},
    {"gap-wide-flat-lamp-asymmetric", D, false, None},
    {"gap-near-box-at-vanishing-row", D, false, None},
    {"gap-dark-centre-bright-below", N, false, Drop},
    {"gap-deep-dark-gap", B, true, None},
    {"gap-shallow-dark-gap", N, false, None},
    {"lane-right-outside-lane", B, false, None},
    {"lane-left-outside-lane", B, false, None},
    {"lane-flat-box-outside-lane", N, false, None},
    {"lane-flat-box-bright-below", N, false, None},
    {"lane-big-lamps-one-side-of-horizon", N, false, None},
    {"lane-box-barely-bigger-than-lamp", N, false, None},
    {"lane-mismatched-lamps-dark-centre", N, true, Drop},
    {"lane-wide-off-lane-no-red", N, false, None},
    {"bottom-low-by-day", D, false, None},
    {"bottom-big-lamps-low-flat", D, false, None},
    {"bottom-wide-flat-no-lanes", N, false, None},
    {"bottom-red-right-of-narrow-pair", N, false, None},
    {"bottom-lamps-unlike-below", N, false, None},
    {"bottom-low-by-night", N, false, None},
    {"bottom-high-without-lanes", N, false, None},
    {"bottom-red-left-of-narrow-pair", N, false, None},
    {"bottom-red-left-of-flat-pair", N, false, None},
    {"bottom-narrow-tall-box", B, false, None},
    {"bottom-wide-flat-black-centre", D3, false, None},
    {"bottom-wide-flat-off-lane", N, false, None},
    {"bottom-wide-tiny-dim-lamps", D3, false, None},
    {"bottom-very-narrow", B, false, None},
    {"bottom-narrow-far-below-horizon", B, false, None},
    {"bottom-very-wide-flat", B, false, None},
    {"bottom-narrow-low-off-centre", B, false, None},
    {"bottom-wide-above-horizon", D3, false, None},
    {"profile-narrow-asymmetric-swinging-below", D3, false, None},
    {"profile-asymmetric-busy-below", D, false, None},
    {"profile-asymmetric-thin-left-lamp", D, false, None},
    {"profile-narrow-swinging-at-night", N, false, None},
    {"profile-flat-swinging-at-night", N, true, Drop},
    {"profile-flat-busy-below-at-night", N, true, Drop},
    {"profile-flat-wide-small-lamps", B, false, None},
    {"profile-short-gap", D, true, Disp},
    {"neighbour-light-in-gap-by-day", D, true, Disp},
    {"neighbour-light-in-gap-flat", N, false, None},
    {"neighbour-light-inside-flat", N, false, None},
    {"neighbour-crowded-flat-wide", N, false, None},
    {"neighbour-inner-lights-flat-high", N, false, None},
    {"neighbour-crowded-mismatched", N, false, None},
    {"neighbour-dark-under-right-lamp", N, false, None},
    {"neighbour-light-inside-far-off-centre", N, false, None},
    {"neighbour-intersecting-lights", N, false, None},
    {"neighbour-light-inside-swinging-off-horizon", N, false, None},
    {"neighbour-intersecting-symmetric-lights", N, false, None},
    {"neighbour-swinging-flat-off-horizon", N, false, None},
    {"neighbour-light-inside-mid-width-off-horizon", N, false, None},
    {"neighbour-light-inside-swinging-mid-width", N, false, None},
    {"neighbour-light-inside-narrow-red", N, false, None},
    {"neighbour-light-inside-unequal-blobs", N, false, None},
    {"neighbour-light-inside-wider-than-track", N, false, None},
    {"neighbour-flat-above-vanishing-row", N, false, None},
    {"neighbour-nothing-below-wide-lamp", N, false, None},
    {"neighbour-nothing-below-crowded-narrow", N, false, None},
    {"neighbour-nothing-below-very-crowded", N, false, None},
    {"nightlane-near-outside-lane-swinging", N, true, None},
    {"nightlane-much-nearer-than-track", N, false, None},
    {"nightlane-crowded-tall-narrow", N, false, None},
    {"nightlane-very-crowded-flat", N, false, None},
    {"nightlane-dark-centre-unequal-lamps", N, false, None},
    {"structure-vertical-edges", D, true, Disp},
    {"structure-fence", D, true, Disp},
    {"structure-narrow-tall-no-track", B, false, None},
    {"structure-wide-flat-no-track-followed-far", N, false, None},
    {"structure-wide-flat-crowded-no-track", N, false, None},
    {"structure-lamp-far-from-vanishing-point", N, false, None},
    {"structure-bigger-car-in-centre", D, true, Drop},
    {"structure-wide-thin-box", N, false, None},
    {"structure-wide-dark-to-bottom", N, true, Clear},
    {"structure-narrow-tall-right-of-horizon", D, true, Clear},
    {"horizon-boxy-below-horizon-row", B, false, None},
    {"horizon-narrow-high-by-day", D, false, None},
    {"horizon-bad-shadow", D, false, None},
    {"horizon-band", D, false, None},
    {"horizon-two-cars", D, true, Keep},
    {"horizon-narrow-high-by-night", N, false, None},
    {"symmetry-weak-mirror-young", B, false, None},
    {"symmetry-flat-weak-mirror", D, false, None},
    {"symmetry-swinging-plain-below", D, false, None},
    {"symmetry-swinging-asymmetric-above-wide", N, false, None},
    {"symmetry-swinging-asymmetric-above-mid-width", N, false, None},
    {"symmetry-asymmetric-unequal-heights", N, true, Drop},
    {"symmetry-asymmetric-lamps-barely-level", D, false, None},
    {"symmetry-asymmetric-very-unequal-heights", N, true, One},
    {"symmetry-mirror-at-ceiling-wide", D, false, None},
    {"symmetry-weak-mirror-light-inside", N, false, None},
    {"symmetry-black-centre-staggered-lamps", D, false, None},
    {"symmetry-black-centre-flat-high", N, false, None},
    {"symmetry-black-centre-wide", N, false, None},
    {"symmetry-wide-asymmetric-lit-below", D, false, None},
    {"bright-glare-beside-below", N, false, None},
    {"bright-dark-around-right-of-centre", N, false, None},
    {"bright-off-lane-lit-above", N, false, None},
    {"bright-side-lights-dark-top", N, false, None},
    {"bright-shadow-glare-above", N, false, None},
    {"bright-shadow-light-in-gap", N, false, None},
    {"bright-dark-left-lamp-glaring-right", N, false, None},
    {"bright-glare-above-off-lane", N, false, None},
    {"fill-left-lamp-dominates", N, false, None},
    {"fill-left-lamp-dominates-slim-box", N, false, None},
    {"fill-left-lamp-dominates-left-of-horizon", N, false, None},
    {"fill-dark-left-glaring-right-inside", D, false, None},
    {"fill-mirror-at-ceiling-narrow", B, false, None},
    {"fill-mixed-dark-and-bright", D, true, Disp},
    {"fill-few-corners-nothing-below", B, false, None},
    {"fill-wide-swinging-left-of-centre", N, false, None},
    {"fill-black-centre-row", N, true, None},
    {"fill-wide-flat-few-corners", D, false, None},
    {"fill-pavement", D, true, Drop},
    {"last-red-paint-above", D, true, Drop},
    {"last-outside-area-of-interest", N, false, None},
    {"last-tiny-lamp-no-track", B, false, None},
    {"last-light-inside-staggered-lamps", N, false, None},
    {"last-light-inside-flat-two-red", N, false, None},
    {"last-light-inside-flat-one-red", N, false, None},
    {"last-light-inside-narrow-one-red", N, false, None},
    {"last-wide-flat-under-tall-track", N, false, None},
    {"last-small-gap-over-last-car", N, true, Disp},
};

// Builds the cascade as the tests see it: every row of geometryRows followed by every row of
// structureRows. The order test relies on this concatenation matching kRowList entry for entry.
// findRow searches the same list, so both tests agree on which rows exist.
std::vector<const cascade::Row*> cascadeRows() {
  std::vector<const cascade::Row*> rows;
  // The two tables are walked in this fixed order. Within each table the entries from 0 to count -
  // 1 are taken in turn, and a pointer to each entry is kept.
  for (const cascade::RowTable& t : {cascade::geometryRows(), cascade::structureRows()})
    for (std::size_t k = 0; k < t.count; ++k) rows.push_back(&t.rows[k]);
  return rows;
}

// Looks a row up by id with a linear search, rebuilding the whole list on every call. The first
// match wins. An unknown id yields nullptr, which Fx::holds reports as a test failure instead of
// dereferencing it.
const cascade::Row* findRow(const std::string& id) {
  // The std::string is compared with the row's C string by content, not by address.
  for (const cascade::Row* r : cascadeRows())
    if (id == r->id) return r;
  return nullptr;
}

// Checks that the cascade holds exactly the rows of kRowList, in that order, each with the listed
// time, untilRejected flag and effect. The per-row cases below test only each row's condition, so
// they would not notice a row that was moved, retimed or given another effect.
TEST(RejectionRows, TheCascadeRunsTheListedRowsInOrderWithTheirTimesAndEffects) {
  const std::vector<const cascade::Row*> rows = cascadeRows();
  std::size_t k = 0;
  // k advances in step with the list, so the n-th listed row is compared with the n-th row of the
  // cascade.
  for (const Listed& l : kRowList) {
    // Naming the listed row in the trace tells a failure in this iteration apart from the others.
    SCOPED_TRACE(l.id);
    // This is an ASSERT rather than an EXPECT. When the cascade has fewer rows than the list, the
    // test stops here instead of indexing past the end of rows.
    ASSERT_LT(k, rows.size());
    const cascade::Row& r = *rows[k++];
    // Wrapping the row's id in std::string makes the comparison by text. Comparing two const char*
    // values would compare their addresses.
    EXPECT_EQ(std::string(r.id), l.id);
    EXPECT_EQ(r.when, l.when);
    EXPECT_EQ(r.untilRejected, l.untilRejected);
    EXPECT_EQ(r.effect, l.effect);
    // Only the last row sets a candidate aside instead of rejecting it.
    EXPECT_EQ(r.passOver, std::string(l.id) == "last-small-gap-over-last-car");
  }
  // Once the list is exhausted, k equals its length. A larger rows.size() therefore means the
  // cascade has a row that no entry accounts for.
  EXPECT_EQ(k, rows.size()) << "a row that the list does not name";
}

// What a row reads, set before the candidate is built: the car from x, `w`
// wide at row y with lamps `lampW` x `lampH` (or the lamps given), the
// track, the lanes' meeting point and the candidate's features where a
// case names them (-1: as the scene gives them).
struct Fx {
  // Passed to Scene's constructor. Its negation is passed to every further blob built in measure.
  // litNight, night and brightDots set it; day cases leave it false.
  bool night = false;
  // With these defaults the left lamp is 12 x 8 at (290, 300). The right lamp starts at x + w + 1
  // - lampW = 290 + 61 + 1 - 12 = 340, so it covers columns 340 to 351 on rows 300 to 307.
  int x = 290, y = 300, w = 61, lampW = 12, lampH = 8;
  // A lamp given here with a positive width replaces the one derived from x, w and the lamp sizes.
  // The zero width of the default is what marks a lamp as not given.
  MyRect left{0, 0, 0, 0}, right{0, 0, 0, 0};
  std::vector<MyRect> further;  // more blobs in the list, after the pair
  // U becomes stableCountUnlimited and count becomes stableCount; both are written only after the
  // paints have run. confirmCount, redPixels and brightRectW go straight to the identifier's
  // confirmCount, redPixelCount and brightRect width.
  int U = 0, count = 0, confirmCount = 0, redPixels = 0, brightRectW = 0;
  // A positive width installs a stable car with this box. The default zero width leaves the scene
  // without one, which several misses rely on by setting a stable car.
  MyRect stable{0, 0, 0, 0};
  // speed goes to the identifier's speed and hy to its pairHorizonY. The default hy lies kW / 15
  // rows above the scene's horizon row. Cases such as bright-dark-left-lamp-glaring-right move it
  // to row 250.
  int speed = 60, hy = cascadescene::kHorizonRow - cascadescene::kW / 15;
  // The lanes' top point defaults to the scene's horizon column and row. Cases that want no lanes
  // set ty to 0, for example probe-narrow-low-without-lanes and bottom-high-without-lanes.
  float tx = cascadescene::kHorizonX, ty = cascadescene::kHorizonRow;
  // litRoad paints the bottom 50 rows of the frame. unconfirmed clears the confirmed mark of blob
  // 0. verdict becomes the candidate's pairVerdict, and the probe-inner-lights cases set it false.
  bool litRoad = false, unconfirmed = false, verdict = true;
  // A -1 keeps the feature value the scene computed, and any other value overwrites it. likeStable
  // and ov are read as booleans: 0 is false and anything else true. redBelow sets both the feature
  // and the identifier's hasRedHoloNight.
  int ni = -1, nd = -1, k = -1, cg = -1, m = -1, likeStable = -1, ov = -1, redBelow = -1;
  // redLeft and redRight write the red field of blobs 0 and 1, which measure takes to be the
  // pair's left and right lamps. sideLights overwrites the feature of that name when it is not
  // negative.
  int redLeft = -1, redRight = -1, sideLights = -1;
  // Lane angles written to the features. As with the integer features, a negative value leaves the
  // angle the scene computed.
  double laneL = -1, laneR = -1;
  // Written to the candidate car's symmetry field rather than to its features. Any negative value,
  // including the default, leaves the field untouched.
  float belowSymmetry = -1.0f;  // the symmetry of the band below the car
  // Paints and record fields once the car is drawn, given the car's box.
  std::vector<std::function<void(Scene&, const MyRect&)>> then;

  // The pixel's position is fixed when paint is called, not when the scene is drawn. A call such
  // as paint(f.x - 5, ...) captures x as it is at that moment, so a miss that later moves x leaves
  // the pixel where it was.
  Fx& paint(int px, int py, int g) {
    // One pixel with all three channels set to g. The car's box passed to the callback is ignored.
    then.push_back([=](Scene& s, const MyRect&) { s.fill(px, py, 1, 1, bgr(g, g, g)); });
    return *this;
  }
  // A gray painted at (cx + dx, cy + dy) of the car, or rows from the top.
  Fx& paintAtCentre(int dx, int dy, int g) {
    then.push_back([=](Scene& s, const MyRect& c) {
      s.fill(c.x + c.width / 2 + dx, c.y + c.height / 2 + dy, 1, 1, bgr(g, g, g));
    });
    return *this;
  }
  // The column is absolute unless it is kCentre. The row always counts from the car's top row, and
  // a negative dy reaches above the car, as in the dark-above cases with dy -5 or -10.
  Fx& paintFromTop(int column, int dy, int g) {
    then.push_back([=](Scene& s, const MyRect& c) {
      // kCentre is the only column resolved against the box; every other column is used as given.
      const int col = column == kCentre ? c.x + c.width / 2 : column;
      s.fill(col, c.y + dy, 1, 1, bgr(g, g, g));
    });
    return *this;
  }
  // For fields of the tracked car that Fx has no member for, such as lane angles, distances and
  // the distance box. set runs among the paints, after the candidate and its features are built
  // and before the probe exists. A second record from a miss runs after the fire's record and
  // overrides it.
  Fx& record(std::function<void(MY_CAR&)> set) {
    // The scene is viewed as a lightrig::Rig to reach its car. set receives the car by reference,
    // so its writes land in the scene that the probe then reads.
    then.push_back([=](Scene& s, const MyRect&) { set(static_cast<lightrig::Rig&>(s).car); });
    return *this;
  }
  // A sentinel far left of any frame column, so a real column passed to paintFromTop is never
  // taken for the centre.
  static constexpr int kCentre = -1000;

  // A non-negative value gives the pairing call a best match at the candidate's own x and y, bestW
  // wide and 8 high. Only the closerThanBest measures set it.
  int bestW = -1;  // the best stable match's width so far (-1: none yet)

  // Asks whether one row alone holds for the candidate this Fx describes. measure builds a fresh
  // scene for the question.
  bool holds(const char* rowId) {
    const cascade::Row* row = findRow(rowId);
    // An unknown id fails the current test, with the id in the message, and reads as not holding.
    // A mistyped row in kCases therefore fails its fire half instead of crashing.
    if (row == nullptr) {
      ADD_FAILURE() << "no row " << rowId;
      return false;
    }
    // The bool is carried through measure's double result as 1.0 or 0.0, so rows and probe
    // measures share one scene-building path.
    return measure([&](cascade::Probe& p) { return row->holds(p) ? 1.0 : 0.0; }) != 0.0;
  }

  // Builds the scene and the candidate and hands its probe to `read`.
  double measure(const std::function<double(cascade::Probe&)>& read) {
    // Each call builds a new scene, so nothing painted by an earlier call carries over.
    Scene s(night);
    CCarIdentifier& id = *s.id;
    // The identifier's inputs are set before the pair is built, so the speed, horizon band row,
    // lanes' top, confirmation count, red pixel count and bright box width are in place when
    // pairing and the later steps read them.
    id.speed = speed;
    id.pairHorizonY = hy;
    id.laneTopX = tx;
    id.laneTopY = ty;
    id.confirmCount = confirmCount;
    id.redPixelCount = redPixels;
    id.brightRect.width = brightRectW;
    // The stable car's lamps are 10 wide at the two ends of its box and as tall as the box. For a
    // stable car at (100, 300), 40 x 8, the left lamp starts at 100 and the right lamp at 100 + 40
    // - 9 = 131.
    if (stable.width > 0) {
      id.stableCar.rect = stable;
      id.stableCar.leftLight = MyRect{stable.x, stable.y, 10, stable.height};
      id.stableCar.rightLight = MyRect{stable.x + stable.width - 9, stable.y, 10, stable.height};
    }
    // A greenish gray, (120, 125, 100), over the last 50 rows and the full frame width.
    if (litRoad) s.fill(0, s.h - 50, s.w, 50, bgr(120, 125, 100));
    // Explicit lamps win; otherwise the lamps come from x, y, w and the lamp size, as in the
    // defaults' example.
    const MyRect a = left.width > 0 ? left : MyRect{x, y, lampW, lampH};
    const MyRect b = right.width > 0 ? right : MyRect{x + w + 1 - lampW, y, lampW, lampH};
    // The candidate is built from the two lamp boxes. Every later step edits this candidate, or
    // the one rebuilt from the scene below.
    CascadeCandidate c = s.pair(a, b);
    // Each further blob gets its position in the scene's list as its index. With the pair at 0 and
    // 1, the first further light is therefore index 2.
    for (const MyRect& l : further) {
      const int index = static_cast<int>(s.lights.size());
      s.lights.push_back(lightrig::light(l.x, l.y, l.width, l.height, index, !night));
    }
    // The candidate is rebuilt only when further blobs were added, so that it comes from a list
    // that includes them. Without further blobs, the candidate from pair stays as it is.
    if (!further.empty()) c = s.candidate();
    // Applied after the rebuild, so the rebuild does not undo them. Blob 0 is taken as the left
    // lamp and blob 1 as the right.
    if (unconfirmed) s.lights[0].confirmed = 0;
    if (redLeft >= 0) s.lights[0].red = static_cast<uint8_t>(redLeft);
    if (redRight >= 0) s.lights[1].red = static_cast<uint8_t>(redRight);
    // Set after any rebuild, so a rebuilt candidate also gets the case's verdict.
    c.pairVerdict = verdict;
    // The feature overrides also come after any rebuild, so each one replaces what the scene
    // computed for the final candidate.
    CandidateFeatures& f = c.features;
    if (ni >= 0) f.innerLights = ni;
    if (nd >= 0) f.innerLightsBelow = nd;
    if (k >= 0) f.corners = k;
    if (cg >= 0) f.centreGray = cg;
    if (m >= 0) f.darkestBelow = m;
    if (likeStable >= 0) f.likeStable = likeStable != 0;
    if (ov >= 0) f.overlapsTrack = ov != 0;
    // The chained assignment stores the same boolean in the candidate's redBelow feature and in
    // the identifier's hasRedHoloNight.
    if (redBelow >= 0) id.hasRedHoloNight = f.redBelow = redBelow != 0;
    if (laneL >= 0) f.laneAngleLeft = laneL;
    if (laneR >= 0) f.laneAngleRight = laneR;
    if (sideLights >= 0) f.sideLights = sideLights;
    if (belowSymmetry >= 0.0f) c.car.symmetry = belowSymmetry;
    // The paints run in the order they were pushed, each given the final car box. A miss is
    // applied after its fire, so its paints run later and overwrite the fire's pixel at the same
    // spot. That is how misses such as "bright 200" or "red 90" lower a single value.
    for (const auto& t : then) t(s, c.car.rect);
    // The track counts are written after every paint and record has run.
    id.stableCount = count;
    id.stableCountUnlimited = U;
    // The pairing call spans the frame's width, and its hood row is the frame's last row.
    PairingCall call(s.w);
    call.hoodRow = s.h - 1;
    // The call carries a best match only when a case sets bestW.
    if (bestW >= 0) {
      call.best.found = true;
      call.best.car.rect = MyRect{x, y, bestW, 8};
    }
    // The probe is built and read while s, id and call are all still in scope, so everything it
    // was given stays alive throughout read.
    cascade::Probe p(id, c, call);
    return read(p);
  }
};

// The lane lines of interest of the scene at a row.
int laneAt(int row, int side) {
  // A day scene is constructed before the lookup, which takes only a row and a side.
  Scene s(false);
  return getLaneOfInterest(row, side);
}
// Side 0 is the left lane line and side 1 the right. The lanelines cases ask at row 304, the
// middle of the default lamps' rows 300 to 307.
int leftLaneAt(int row) { return laneAt(row, 0); }
int rightLaneAt(int row) { return laneAt(row, 1); }

using Knob = std::function<void(Fx&)>;

// One fire-and-miss pair for a row. fire alone must make the row hold; fire followed by miss must
// make it not hold. The two descriptions appear in the traces and in the printed parameter.
struct RejectionRowCase {
  const char* row;
  const char* fires;
  // fire builds the whole candidate on a fresh Fx, and the miss half runs it again before applying
  // miss.
  Knob fire;
  const char* misses;
  Knob miss;  // applied after `fire`
};

// A night car on a road that street lamps light, the ego at 70 km/h.
Knob litNight(Knob more) {
  // more runs last, so a case's own lambda can override the speed or switch the lit road off
  // again, as the "the road unlit" miss does.
  return [=](Fx& f) {
    f.night = true;
    f.litRoad = true;
    f.speed = 70;
    more(f);
  };
}
// Sets only night. Unlike litNight, it leaves the road unlit and the speed at the default 60.
Knob night(Knob more) {
  return [=](Fx& f) {
    f.night = true;
    more(f);
  };
}

// Paints on the car's box, given the box.
using CarPaint = std::function<void(Scene&, const MyRect&)>;

// Adds a paint to the Fx's list. The paint runs inside measure once the final car box is known.
Knob rowPaint(CarPaint paint) {
  return [=](Fx& f) { f.then.push_back(paint); };
}

// Rows [top, top + rows) of the car's columns, counted from its top row, in
// a gray `base` with spikes of 200 on every second column from column n
// down to column 0: the profile across them turns n times.
CarPaint swingRowsOf(int n, int top, int rows, int base) {
  // Fills the band with gray base, then draws 1-wide columns of 200 down all its rows at columns
  // n, n - 2 and so on, down to 1 or 0 depending on the parity of n. For example, n = 5 gives
  // columns 5, 3 and 1, and n = 4 gives 4, 2 and 0. Columns past n keep the base.
  return [=](Scene& s, const MyRect& c) {
    s.fill(c.x, c.y + top, c.width, rows, bgr(base, base, base));
    for (int k = n; k >= 0; k -= 2) s.fill(c.x + k, c.y + top, 1, rows, bgr(200, 200, 200));
  };
}
// The car's profile turning n times; on a base of 60 the centre is gray
// enough for the road-below tests, on 50 it is not.
Knob turnsInCar(int n, int base = 50) {
  // Covers the car's whole height from its top row. The default base is 50;
  // neighbour-light-inside-unequal-blobs passes 60 and uses 50 as its miss.
  return rowPaint([=](Scene& s, const MyRect& c) { swingRowsOf(n, 0, c.height, base)(s, c); });
}
// The bright/dark alternations count one more than the turns: the first
// column already counts as dark or bright.
Knob swingsInCar(int n, int base = 50) { return turnsInCar(n - 1, base); }
// The 30 rows from the car's bottom row down alternating n times.
Knob swingsUnderCar(int n) {
  // Starts on the car's bottom row, so the first of the 30 rows overlaps the car. Spikes are at n
  // - 1, n - 3 and so on, on a base of 50.
  return rowPaint(
      [=](Scene& s, const MyRect& c) { swingRowsOf(n - 1, c.height - 1, 30, 50)(s, c); });
}

// Rows [top, top + rows) of the car's columns lopsided: the left half's
// gray changes from row to row, the rest is one gray (`right`), so the
// mirror correlation is 0.
CarPaint lopsidedRowsOf(int top, int rows, int right) {
  // Left part: width / 2 columns whose gray changes by row. Right part: the remaining columns, all
  // in the one gray given.
  return [=](Scene& s, const MyRect& c) {
    for (int r = 0; r < rows; ++r) {
      // r % 7 repeats every seven rows: row 0 is 40, row 6 is 94 and row 7 is 40 again.
      const int g = 40 + 9 * (r % 7);
      s.fill(c.x, c.y + top + r, c.width / 2, 1, bgr(g, g, g));
    }
    // The right part is width - width / 2 columns wide, so with an odd width the middle column
    // falls on the uniform side.
    s.fill(c.x + c.width / 2, c.y + top, c.width - c.width / 2, rows, bgr(right, right, right));
  };
}
// The car's rows above its bottom row lopsided.
Knob lopsidedCar(int right = 60) {
  // Covers height - 1 rows from the top, so the car's bottom row keeps whatever else paints it.
  // bottom-red-left-of-flat-pair passes 10 for the right side instead of the default 60.
  return rowPaint([=](Scene& s, const MyRect& c) { lopsidedRowsOf(0, c.height - 1, right)(s, c); });
}
// The band of 30 rows above the car lopsided (its last row is not read).
Knob lopsidedBandAbove() { return rowPaint(lopsidedRowsOf(-30, 29, 60)); }
// The band above with each row one gray, the rows unlike: correlation 1.
Knob plainBandAbove() {
  // Rows c.y - 30 to c.y - 2, each the full car width in one gray cycling through 40, 45, 50 and
  // 55. Every row matches its own mirror image, and row c.y - 1 is left unpainted, as in
  // lopsidedBandAbove.
  return rowPaint([](Scene& s, const MyRect& c) {
    for (int r = 0; r < 29; ++r)
      s.fill(c.x, c.y - 30 + r, c.width, 1,
             bgr(40 + 5 * (r % 4), 40 + 5 * (r % 4), 40 + 5 * (r % 4)));
  });
}

// Rows [top, top + rows) painted as mirrored pairs of pixels, 100 or 200
// in turn; the first `matching` pairs alike, the rest unlike. With even
// counts of both, the mirror correlation is (matching - unlike) / pairs.
CarPaint mirroredRowsOf(int top, int rows, int matching) {
  // Column j pairs with column width - 1 - j. With an odd width the middle column is never
  // painted.
  return [=](Scene& s, const MyRect& c) {
    // k numbers the pairs across the whole band, row after row, so matching counts alike pairs
    // over all rows, not per row.
    int k = 0;
    for (int r = 0; r < rows; ++r)
      for (int j = 0; j < c.width / 2; ++j, ++k) {
        // a alternates 200 and 100 from pair to pair. An unlike partner is 300 - a, the other of
        // the two values, so every pair is either equal or 100 against 200. With matching 3, pairs
        // 0 to 2 are (200, 200), (100, 100) and (200, 200), and pair 3 is (100, 200).
        const int a = k % 2 == 0 ? 200 : 100, b = k < matching ? a : 300 - a;
        s.fill(c.x + j, c.y + top + r, 1, 1, bgr(a, a, a));
        s.fill(c.x + c.width - 1 - j, c.y + top + r, 1, 1, bgr(b, b, b));
      }
  };
}
// The car's rows above its bottom row, and the band above it.
Knob mirroredCar(int matching) {
  // Paints the car's rows above its bottom row, the same rows lopsidedCar paints, so either knob
  // can serve as the other's miss.
  return rowPaint(
      [=](Scene& s, const MyRect& c) { mirroredRowsOf(0, c.height - 1, matching)(s, c); });
}
// Paints the band from 30 rows above to 2 rows above the car's top, the same rows as
// lopsidedBandAbove, so the two knobs replace each other cleanly.
Knob mirroredBandAbove(int matching) { return rowPaint(mirroredRowsOf(-30, 29, matching)); }

// From 2 rows above the band that the vertical-edge test reads (w rows
// above the car) to 2 rows below the car, rows striped 4 by 4 in 200 and
// 100 so that every column changes across 4 rows, except `run` columns of
// flat 150 from the car's column 10.
Knob edgeFaceOverCar(int run) {
  // The striped rows run from c.y - c.width - 2 to c.y + c.height + 2 inclusive.
  return rowPaint([=](Scene& s, const MyRect& c) {
    for (int r = c.y - c.width - 2; r <= c.y + c.height + 2; ++r) {
      // Adding 1000 keeps r + 1000 positive for rows above the frame's top. Otherwise the integer
      // division would round toward zero and make the stripe around row 0 seven rows tall instead
      // of four.
      const int g = ((r + 1000) / 4) % 2 == 0 ? 200 : 100;
      s.fill(c.x, r, c.width, 1, bgr(g, g, g));
    }
    // The flat block starts at column c.x + 10 and covers c.width + c.height + 5 rows, which is
    // exactly the striped span counted inclusively. A run of 15 instead of 14 is the
    // vertical-edges miss.
    s.fill(c.x + 10, c.y - c.width - 2, run, c.width + c.height + 5, bgr(150, 150, 150));
  });
}

// A road of 110 below a night car from its bottom row, with a row of 95
// under the car 9 rows below it and 125 beside: a shadow the car's width
// across that the road-below test does not count as an edge. The car's
// centre is painted 100 (bright enough for both tests).
Knob shadowedRoadUnderCar() {
  return rowPaint([](Scene& s, const MyRect& c) {
    // bottom is the car's last row. m = bottom + 10 is the row that carries the shadow.
    const int bottom = c.y + c.height - 1, m = c.y + c.height + 9;
    // A road of 110 starts on the row after the car, runs for c.width + 20 rows and spans the
    // whole frame.
    s.fill(0, bottom + 1, s.w, c.width + 20, bgr(110, 110, 110));
    // Row m is 125 across the frame, and then 95 under the car's columns. The shadow is therefore
    // darker than the road, and the road beside it is brighter.
    s.fill(0, m, s.w, 1, bgr(125, 125, 125));
    s.fill(c.x, m, c.width, 1, bgr(95, 95, 95));
    s.fill(c.x + c.width / 2, c.y + c.height / 2, 1, 1, bgr(100, 100, 100));
  });
}

// The tilted car of lamps (250, 300) and (338, 304) painted: rows 304..310
// one gray each (100 or 140) from column 290 on, and on their first 40
// columns the row's gray for `matching` columns, then 240 less it; rows
// 300..303 mirrored pairs, 108 of 196 alike.
Knob tiltedCarFace(int matching) {
  // Ignores the car's box: every coordinate is absolute and matches the kTiltedCar lamps.
  return rowPaint([=](Scene& s, const MyRect&) {
    for (int r = 304; r <= 310; ++r) {
      // Row parity picks g: even rows are 100 and odd rows 140. other is the opposite value, since
      // 240 - 100 = 140.
      const int g = 100 + 40 * (r % 2), other = 240 - g;
      // Columns 290 to 348 of each row take the row's own gray.
      s.fill(290, r, 59, 1, bgr(g, g, g));
      s.fill(250, r, matching, 1, bgr(g, g, g));
      // Columns 250 to 289: the first matching columns keep the row's gray and the rest take the
      // other gray. With 0 all 40 columns differ; the miss's 1 makes one column alike.
      s.fill(250 + matching, r, 40 - matching, 1, bgr(other, other, other));
    }
    // A 99-wide box gives 49 pairs per row and leaves column 299 unpainted. Over rows 300 to 303
    // that makes the 196 pairs.
    mirroredRowsOf(0, 4, 108)(s, MyRect{250, 300, 99, 12});
  });
}

Knob knobsInTurn(std::initializer_list<Knob> knobs) {
  // The initializer_list's array lives only until the end of the full expression that built it.
  // The knobs are therefore copied into a vector, which the returned lambda captures by value.
  const std::vector<Knob> list(knobs);
  return [=](Fx& f) {
    // The knobs apply in the order given, so later ones override fields set by earlier ones and
    // paint over their pixels.
    for (const Knob& k : list) k(f);
  };
}

// One pixel at a column and row given from the car's box.
Knob carPixel(std::function<int(const MyRect&)> column, std::function<int(const MyRect&)> row,
              uint32_t colour) {
  // The column and row are computed from the final box at paint time, so they follow any later
  // change of x, y or w.
  return rowPaint([=](Scene& s, const MyRect& c) { s.fill(column(c), row(c), 1, 1, colour); });
}
// The same rounded-down centre that paintAtCentre uses.
int carCentreColumn(const MyRect& c) { return c.x + c.width / 2; }
int carCentreRow(const MyRect& c) { return c.y + c.height / 2; }
// A gray pixel in the centre column, `dy` rows below the car's last row + 1.
Knob grayUnderCar(int dy, int g) {
  // dy counts from the row just below the car: dy 0 is that row, and dy -1 is the car's own bottom
  // row, as in symmetry-swinging-plain-below.
  return carPixel(
      carCentreColumn, [=](const MyRect& c) { return c.y + c.height + dy; }, bgr(g, g, g));
}
// A pixel whose B + 3 R + 6 G is n (up to 2559).
uint32_t pixelOfBrightness(int n) { return bgr(n / 10, n / 10, n / 10 + n % 10); }

Knob carCentreGray(int g) {
  // The same pixel that paintAtCentre(0, 0, g) paints, but as a Knob, so it can serve directly as
  // a case's miss.
  return rowPaint([=](Scene& s, const MyRect& c) {
    s.fill(c.x + c.width / 2, c.y + c.height / 2, 1, 1, bgr(g, g, g));
  });
}

// One row `dy` rows above the car: 0 and 250 in turn from both ends to the
// middle, so it mirrors itself.
Knob mirroredRowAboveCar(int dy) {
  // Paints row c.y - dy. Column j and its mirror column both take 0 for even j and 250 for odd j,
  // so the row reads the same from either end.
  return rowPaint([=](Scene& s, const MyRect& c) {
    for (int j = 0; j < c.width / 2; ++j) {
      const int g = j % 2 == 0 ? 0 : 250;
      s.fill(c.x + j, c.y - dy, 1, 1, bgr(g, g, g));
      s.fill(c.x + c.width - 1 - j, c.y - dy, 1, 1, bgr(g, g, g));
    }
  });
}

// Candidates that fire a row, each with several ways to miss it.
const Knob kTiltedCar =
    knobsInTurn({[](Fx& f) {
                   // The right lamp sits 4 rows below the left lamp. The further light at (290,
                   // 304) becomes blob 2 and lies on the right lamp's rows 304 to 311.
                   f.left = MyRect{250, 300, 12, 8}, f.right = MyRect{338, 304, 12, 8};
                   f.further = {MyRect{290, 304, 12, 8}};
                 },
                 tiltedCarFace(0)});
// At night: the left lamp runs from 310 to 321, darkestBelow is 81, and the car carries the spikes
// of turnsInCar(21). The misses move the lamp, the turns, the road value or the width by one step
// each.
const Knob kSwingsWideOnLitRoadRight =
    knobsInTurn({night([](Fx& f) { f.x = 310, f.w = 101, f.m = 81; }), turnsInCar(21)});
// Spike index 31, 5 inner lights and U 4. Each miss moves one of the turns, U, the width or the
// inner lights by one step.
const Knob kSwingsManyTurnsNarrowCrowded =
    knobsInTurn({night([](Fx& f) { f.x = 250, f.w = 99, f.ni = 5, f.U = 4; }), turnsInCar(31)});
const Knob kProbeLitRoadMidWidthFarRight =
    knobsInTurn({night([](Fx& f) { f.x = 311, f.w = 91, f.m = 81; }), turnsInCar(21)});
// By day. swingsInCar(9) paints the spikes of turnsInCar(8), at columns 8, 6, 4, 2 and 0.
const Knob kProbeWideFlatSwingingLeft =
    knobsInTurn({[](Fx& f) { f.x = 200, f.w = 141; }, swingsInCar(9)});
// 64 wide at row 190 with U 23. The two gray pixels sit on the centre column, 4 and 14 rows below
// the row under the car.
const Knob kProbeNarrowSwingingDarkFlatBelow =
    knobsInTurn({[](Fx& f) { f.w = 64, f.y = 190, f.U = 23; }, swingsInCar(8), grayUnderCar(4, 20),
                 grayUnderCar(14, 24)});
// The symmetry below is set directly to 0.14, and one miss raises it to 0.15.
const Knob kProbeNarrowSwingingAsymmetric =
    knobsInTurn({night([](Fx& f) { f.w = 64, f.U = 8, f.belowSymmetry = 0.14f; }), swingsInCar(8)});
const Knob kGapAboveConfirmedCarAsymmetric =
    knobsInTurn({[](Fx& f) {
                   // With lampH 8 the lamps cover rows 200 to 207. The confirmed car box written
                   // by record starts at row 213, below them.
                   f.y = 200;
                   f.record([](MY_CAR& c) { c.confirmedCarBox = MyRect{280, 213, 80, 20}; });
                 },
                 lopsidedCar()});
// Lamps 9 high and a pair 151 wide from column 200, over a lopsided car.
const Knob kGapWideFlatLampAsymmetric =
    knobsInTurn({[](Fx& f) { f.x = 200, f.w = 151, f.lampH = 9; }, lopsidedCar()});
// Two red pixels on the centre row, 4 and 9 columns right of c.x + c.width. One miss dims the
// farther pixel to 200.
const Knob kBottomRedRightOfNarrowPair = knobsInTurn(
    {night([](Fx& f) { f.w = 49; }),
     carPixel([](const MyRect& c) { return c.x + c.width + 4; }, carCentreRow, bgr(210, 20, 20)),
     carPixel([](const MyRect& c) { return c.x + c.width + 9; }, carCentreRow, bgr(210, 20, 20))});
// The same red pixels mirrored to 5 and 10 columns left of c.x, over a lopsided car.
const Knob kBottomRedLeftOfNarrowPair = knobsInTurn(
    {night([](Fx& f) { f.w = 49; }), lopsidedCar(),
     carPixel([](const MyRect& c) { return c.x - 5; }, carCentreRow, bgr(210, 20, 20)),
     carPixel([](const MyRect& c) { return c.x - 10; }, carCentreRow, bgr(210, 20, 20))});
// From column 31, 69 wide. The lopsided right half is 10, and one dull red pixel sits 5 columns
// left of the car.
const Knob kBottomRedLeftOfFlatPair = knobsInTurn(
    {night([](Fx& f) { f.x = 31, f.w = 69; }), lopsidedCar(10),
     carPixel([](const MyRect& c) { return c.x - 5; }, carCentreRow, bgr(100, 30, 30))});
// Off to the right at row 220, with redBelow forced false. The centre column is 60 five rows below
// the centre row.
const Knob kBottomWideFlatOffLane =
    knobsInTurn({night([](Fx& f) { f.x = 420, f.y = 220, f.w = 121, f.redBelow = 0; }),
                 carPixel(
                     carCentreColumn, [](const MyRect& c) { return c.y + c.height / 2 + 5; },
                     bgr(60, 60, 60))});
// 54 wide at row 190, U 9, lopsided. swingsUnderCar(3) gives the band below spike columns 2 and 0.
const Knob kProfileNarrowAsymmetricSwingingBelow =
    knobsInTurn({[](Fx& f) { f.w = 54, f.y = 190, f.U = 9; }, lopsidedCar(), swingsUnderCar(3)});
const Knob kProfileAsymmetricBusyBelow =
    knobsInTurn({[](Fx& f) { f.w = 69, f.y = 190, f.U = 9; }, lopsidedCar(), swingsUnderCar(4)});
const Knob kProfileAsymmetricThinLeftLamp =
    knobsInTurn({[](Fx& f) {
                   // The left lamp covers 290 to 295 and the right lamp 344 to 349, both 6 wide
                   // and 11 high at row 190.
                   f.left = MyRect{290, 190, 6, 11}, f.right = MyRect{344, 190, 6, 11}, f.U = 15;
                 },
                 lopsidedCar(), swingsUnderCar(3)});
// The symmetry below is set to 0.22, and one miss raises it to 0.23.
const Knob kProfileNarrowSwingingAtNight =
    knobsInTurn({night([](Fx& f) { f.w = 54, f.U = 8, f.belowSymmetry = 0.22f; }), swingsInCar(6)});
// Lamps 5 high at row 190 over 6 swings, which are spike columns 5, 3 and 1.
const Knob kProfileFlatSwingingAtNight =
    knobsInTurn({night([](Fx& f) { f.y = 190, f.lampH = 5; }), swingsInCar(6)});
// Default lamps at row 189 over 6 swings painted below the car.
const Knob kProfileFlatBusyBelowAtNight =
    knobsInTurn({night([](Fx& f) { f.y = 189; }), swingsUnderCar(6)});
const Knob kNeighbourLightInGapByDay = [](Fx& f) {
  // The extra light covers columns 306 to 313, in the gap between the default lamps, which end at
  // 301 and start again at 340.
  f.U = 19, f.further = {MyRect{306, 300, 8, 8}};
};
const Knob kNeighbourCrowdedMismatched = night([](Fx& f) {
  // The left lamp is 31 wide (250 to 280) and the right lamp 6 wide (326 to 331), with 4 inner
  // lights, 3 of them below.
  f.left = MyRect{250, 300, 31, 8}, f.right = MyRect{326, 300, 6, 8}, f.ni = 4, f.nd = 3;
});
const Knob kNeighbourLightInsideFarOffCentre = night([](Fx& f) {
  // From column 200, with a 6 x 6 light at (215, 302) inside the pair and U 29.
  f.x = 200, f.U = 29, f.further = {MyRect{215, 302, 6, 6}};
});
const Knob kNeighbourIntersectingLights =
    knobsInTurn({night([](Fx& f) {
                   // The right lamp is 16 wide, from 335 to 350. The two further lights cover 305
                   // to 316 and 320 to 331, both on the lamps' rows.
                   f.left = MyRect{290, 300, 12, 8}, f.right = MyRect{335, 300, 16, 8};
                   f.further = {MyRect{305, 300, 12, 8}, MyRect{320, 300, 12, 8}};
                 }),
                 carCentreGray(70)});
const Knob kNeighbourLightInsideSwingingOffHorizon =
    knobsInTurn({night([](Fx& f) {
                   // x 312 with the default width. The light at 330 lies inside the pair, and the
                   // car carries spikes for 17 turns.
                   f.x = 312, f.U = 37, f.further = {MyRect{330, 302, 6, 6}};
                 }),
                 turnsInCar(17)});
const Knob kNeighbourIntersectingSymmetricLights =
    knobsInTurn({night([](Fx& f) {
                   // The left lamp covers 367 to 378 and the right lamp 416 to 435. A 12-wide
                   // light at 397 to 408 sits on the same rows.
                   f.left = MyRect{367, 300, 12, 8}, f.right = MyRect{416, 300, 20, 8};
                   f.further = {MyRect{397, 300, 12, 8}};
                 }),
                 lopsidedCar(), rowPaint([](Scene& s, const MyRect& c) {
                   // Overpaints the left 41 columns of the lopsided car, one gray per row cycling
                   // 50, 70 and 90, and leaves the bottom row alone.
                   for (int r = 0; r < c.height - 1; ++r) {
                     const int g = 50 + 20 * (r % 3);
                     s.fill(c.x, c.y + r, 41, 1, bgr(g, g, g));
                   }
                 })});
const Knob kNeighbourLightInsideMidWidthOffHorizon = night([](Fx& f) {
  // 81 wide from 317 with U 29 and a 6 x 6 light at 330.
  f.x = 317, f.w = 81, f.U = 29, f.further = {MyRect{330, 302, 6, 6}};
});
const Knob kNeighbourLightInsideSwingingMidWidth =
    knobsInTurn({night([](Fx& f) {
                   // 86 wide from 289 with U 29, a light at 300 and spikes for 21 turns.
                   f.x = 289, f.w = 86, f.U = 29, f.further = {MyRect{300, 302, 6, 6}};
                 }),
                 turnsInCar(21)});
const Knob kNeighbourLightInsideNarrowRed = knobsInTurn({night([](Fx& f) {
                                                           // Lamps 14 wide, so the right lamp starts at 312 +
                                                           // 64 + 1 - 14 = 363. Blob 0 is marked red, and a
                                                           // light sits at 332.
                                                           f.x = 312, f.w = 64, f.lampW = 14,
                                                           f.redLeft = 1, f.U = 39;
                                                           f.further = {MyRect{332, 302, 6, 6}};
                                                         }),
                                                         turnsInCar(9)});
const Knob kNeighbourLightInsideUnequalBlobs =
    knobsInTurn({night([](Fx& f) {
                   // The left lamp is 23 wide (290 to 312) and the right lamp 12 wide (339 to
                   // 350). The turns use base 60, which one miss drops to 50.
                   f.left = MyRect{290, 300, 23, 8}, f.right = MyRect{339, 300, 12, 8};
                   f.further = {MyRect{320, 302, 6, 6}};
                 }),
                 turnsInCar(8, 60)});
const Knob kNeighbourLightInsideWiderThanTrack =
    knobsInTurn({night([](Fx& f) {
                   // A stable car 61 wide starting at the left lamp's column, lamps 32 and 6 wide,
                   // and a light at 290 inside the pair.
                   f.left = MyRect{250, 300, 32, 8}, f.right = MyRect{325, 300, 6, 8};
                   f.stable = MyRect{250, 300, 61, 8}, f.further = {MyRect{290, 302, 6, 6}};
                 }),
                 turnsInCar(8)});
const Knob kNeighbourNothingBelowWideLamp =
    knobsInTurn({night([](Fx& f) {
                   // The left lamp is 26 wide (290 to 315), next to a 12-wide lamp at 339. The
                   // centre gray is 70.
                   f.left = MyRect{290, 300, 26, 8}, f.right = MyRect{339, 300, 12, 8}, f.ni = 4;
                 }),
                 carCentreGray(70)});
// 59 wide, 5 inner lights and a centre of 70. The misses widen it to 60, drop an inner light or
// darken the centre to 59.
const Knob kNeighbourNothingBelowCrowdedNarrow =
    knobsInTurn({night([](Fx& f) { f.w = 59, f.ni = 5; }), carCentreGray(70)});
// From 270, 79 wide, with 8 inner lights, U 39 and a centre of 70.
const Knob kNeighbourNothingBelowVeryCrowded =
    knobsInTurn({night([](Fx& f) { f.x = 270, f.w = 79, f.ni = 8, f.U = 39; }), carCentreGray(70)});
// From 250 at row 200, 60 wide, with 2 inner lights and swings on base 60.
const Knob kNightlaneNearOutsideLaneSwinging = knobsInTurn(
    {night([](Fx& f) { f.x = 250, f.y = 200, f.w = 60, f.ni = 2; }), swingsInCar(8, 60)});
// 81 wide with U 29, on the striped face with flat runs of 14 columns.
const Knob kStructureVerticalEdges =
    knobsInTurn({[](Fx& f) { f.w = 81, f.U = 29; }, edgeFaceOverCar(14)});
// One pixel 20 rows above the car on its centre column, with its third channel at 200. The miss
// lowers that channel to 140.
const Knob kStructureFence = carPixel(
    carCentreColumn, [](const MyRect& c) { return c.y - 20; }, bgr(100, 100, 200));
// x 239 moves the pair left of the default. The 61 x 31 block of 40 at (290, 350) lies below the
// pair and across the columns to the right of it. The centre is 20, and a miss raises it to 36.
const Knob kStructureBiggerCarInCentre = knobsInTurn(
    {[](Fx& f) { f.x = 239; }, carCentreGray(20),
     rowPaint([](Scene& s, const MyRect&) { s.fill(290, 350, 61, 31, bgr(40, 40, 40)); })});
const Knob kHorizonBadShadow =
    knobsInTurn({[](Fx& f) { f.w = 49; }, rowPaint([](Scene& s, const MyRect& c) {
                   // cx is the centre column and b is the row just under the car.
                   const int cx = c.x + c.width / 2, b = c.y + c.height;
                   // pixelOfBrightness(2010) gives all three channels 201, and 201 + 3 × 201 + 6 ×
                   // 201 = 2010. The miss's 2009 gives 200, 200 and 209, which sum to 209 + 600 +
                   // 1200 = 2009.
                   s.fill(cx, b + 4, 1, 1, pixelOfBrightness(2010));
                   // Brightness 1510 is painted 5 rows above the car's top and 9 and 19 rows below
                   // the row under it.
                   for (int row : {c.y - 5, b + 9, b + 19})
                     s.fill(cx, row, 1, 1, pixelOfBrightness(1510));
                 })});
// At row 190 with U 13, a pixel of 230 sits 9 columns right of c.x + c.width on the car's third
// row.
const Knob kHorizonTwoCars =
    knobsInTurn({[](Fx& f) { f.y = 190, f.U = 13; },
                 carPixel([](const MyRect& c) { return c.x + c.width + 9; },
                          [](const MyRect& c) { return c.y + 2; }, bgr(230, 230, 230))});
// Both lopsided knobs together, so neither the car's rows nor the band above carry any mirror
// match. The three variants that follow differ only in night, U or lamp height.
const Knob kSymmetryWeakMirrorYoung =
    knobsInTurn({[](Fx& f) { f.U = 29; }, lopsidedCar(), lopsidedBandAbove()});
const Knob kSymmetryWeakMirrorYoungAtNight =
    knobsInTurn({night([](Fx& f) { f.U = 29; }), lopsidedCar(), lopsidedBandAbove()});
const Knob kSymmetryFlatWeakMirror =
    knobsInTurn({[](Fx& f) { f.lampH = 5; }, lopsidedCar(), lopsidedBandAbove()});
// 91 wide from 250 with spikes for 36 turns and a lopsided band above. The car's bottom row is 100
// at the centre, and the centre column is 114 thirty rows below the centre row.
const Knob kSymmetrySwingingPlainBelow =
    knobsInTurn({[](Fx& f) { f.x = 250, f.w = 91; }, turnsInCar(36), lopsidedBandAbove(),
                 grayUnderCar(-1, 100),
                 carPixel(
                     carCentreColumn, [](const MyRect& c) { return c.y + c.height / 2 + 30; },
                     bgr(114, 114, 114))});
// Lamps 20 and 12 wide and 17 high, from 200 and 320, with 29 turns, 2 inner lights and a lopsided
// band above.
const Knob kSymmetrySwingingAsymmetricAboveWide =
    knobsInTurn({night([](Fx& f) {
                   f.left = MyRect{200, 300, 20, 17}, f.right = MyRect{320, 300, 12, 17}, f.ni = 2;
                 }),
                 turnsInCar(29), lopsidedBandAbove()});
// Lamps 20 and 12 wide and 19 high, from 250 and 340, with 21 turns and 3 inner lights.
const Knob kSymmetrySwingingAsymmetricAboveMidWidth =
    knobsInTurn({night([](Fx& f) {
                   f.left = MyRect{250, 300, 20, 19}, f.right = MyRect{340, 300, 12, 19}, f.ni = 3;
                 }),
                 turnsInCar(21), lopsidedBandAbove()});
// The left lamp is 13 high and the right lamp 6 high, starting on the same top row.
const Knob kSymmetryAsymmetricUnequalHeights =
    knobsInTurn({night([](Fx& f) {
                   f.left = MyRect{290, 300, 12, 13}, f.right = MyRect{339, 300, 12, 6};
                 }),
                 lopsidedCar(), lopsidedBandAbove()});
// The right lamp starts 6 rows lower, at row 306, below a left lamp that covers rows 300 to 307.
const Knob kSymmetryAsymmetricLampsBarelyLevel =
    knobsInTurn({[](Fx& f) {
                   f.left = MyRect{290, 300, 12, 8}, f.right = MyRect{339, 306, 12, 8};
                 },
                 mirroredCar(214)});
// 121 wide from 200, with 214 alike pairs on the car and 1478 in the band above.
const Knob kSymmetryMirrorAtCeilingWide =
    knobsInTurn({[](Fx& f) { f.x = 200, f.w = 121; }, mirroredCar(214), mirroredBandAbove(1478)});
// A 6 x 6 light at (310, 302) between the lamps, on a lopsided car and band.
const Knob kSymmetryWeakMirrorLightInside = knobsInTurn({night([](Fx& f) {
                                                           f.further = {MyRect{310, 302, 6, 6}};
                                                         }),
                                                         lopsidedCar(), lopsidedBandAbove()});
// 101 wide from 200, lopsided, with 796 alike pairs in the band above.
const Knob kSymmetryWideAsymmetricLitBelow = knobsInTurn(
    {[](Fx& f) { f.x = 200, f.w = 101; }, lopsidedCar(), mirroredBandAbove(796),
     rowPaint([](Scene& s, const MyRect& c) {
       // The dark fill runs from the row under the car to the row before c.y + c.width / 2 +
       // c.height / 2. The miss's + 1 reaches that row as well.
       s.fill(c.x, c.y + c.height, c.width, c.width / 2 + c.height / 2 - c.height, bgr(20, 20, 20));
     })});
// Right of the lane at row 220, with no red below and 4 red pixels. One pixel of 200 sits 10 rows
// above the car's left column.
const Knob kBrightOffLaneLitAbove =
    knobsInTurn({night([](Fx& f) { f.x = 400, f.y = 220, f.redBelow = 0, f.redPixels = 4; }),
                 carPixel([](const MyRect& c) { return c.x; },
                          [](const MyRect& c) { return c.y - 10; }, bgr(200, 200, 200))});
// 59 wide at row 190, with a side light forced on and U 9, over the shadowed road.
const Knob kBrightSideLightsDarkTop = knobsInTurn(
    {night([](Fx& f) { f.y = 190, f.w = 59, f.sideLights = 1, f.U = 9; }), shadowedRoadUnderCar()});
const Knob kBrightShadowGlareAbove =
    knobsInTurn({night([](Fx& f) { f.y = 190, f.w = 59; }), shadowedRoadUnderCar(),
                 rowPaint([](Scene& s, const MyRect& c) {
                   // Sixteen pixels of 200 on every second column from c.x, 10 rows above the car.
                   // A miss darkens the one at c.x + 30.
                   for (int k = 0; k < 16; ++k)
                     s.fill(c.x + 2 * k, c.y - 10, 1, 1, bgr(200, 200, 200));
                 })});
const Knob kBrightShadowLightInGap =
    knobsInTurn({night([](Fx& f) {
                   // A light in the gap at (306, 190), over the shadowed road.
                   f.y = 190, f.w = 59, f.further = {MyRect{306, 190, 8, 8}};
                 }),
                 shadowedRoadUnderCar()});
// hy 250 moves the horizon band row to 250. The car is at 289, 71 wide, with a 79 pixel 6 columns
// in and 4 rows down, inside the left lamp.
const Knob kBrightDarkLeftLampGlaringRight =
    knobsInTurn({night([](Fx& f) { f.w = 71, f.y = 289, f.hy = 250, f.ni = 2, f.nd = 2; }),
                 carPixel([](const MyRect& c) { return c.x + 6; },
                          [](const MyRect& c) { return c.y + 4; }, bgr(79, 79, 79))});
// By day, 49 wide, with 88 alike pairs on the car and 358 in the band above.
const Knob kFillMirrorAtCeilingNarrow =
    knobsInTurn({[](Fx& f) { f.w = 49; }, mirroredCar(88), mirroredBandAbove(358)});
// At night with 4 corners and a centre of 70.
const Knob kFillFewCornersNothingBelow =
    knobsInTurn({night([](Fx& f) { f.k = 4; }), carCentreGray(70)});
// From 199, 141 wide, with spikes for 10 turns.
const Knob kFillWideSwingingLeftOfCentre =
    knobsInTurn({night([](Fx& f) { f.x = 199, f.w = 141; }), swingsInCar(11)});
// lampW 12 is already the default; it is set so the misses can narrow one lamp to 11. A red pixel
// sits 2 rows into the car on its centre column, with 50 five rows above the car and 120 four rows
// below it.
const Knob kFillPavement =
    knobsInTurn({[](Fx& f) { f.lampW = 12; },
                 carPixel(
                     carCentreColumn, [](const MyRect& c) { return c.y + 2; }, bgr(200, 10, 10)),
                 carPixel(
                     carCentreColumn, [](const MyRect& c) { return c.y - 5; }, bgr(50, 50, 50)),
                 grayUnderCar(4, 120)});
const Knob kLastRedPaintAbove =
    knobsInTurn({[](Fx& f) { f.w = 59; }, rowPaint([](Scene& s, const MyRect& c) {
                   // bottom is the car's last row.
                   const int bottom = c.y + c.height - 1;
                   // Lopsided rows from the car's bottom row to the frame's last row, with the
                   // right side at 110.
                   lopsidedRowsOf(c.height - 1, s.h - 1 - bottom, 110)(s, c);
                   // An 11-pixel run of red 30 rows above the car, starting at its left column.
                   // One miss turns one of those pixels gray.
                   s.fill(c.x, c.y - 30, 11, 1, bgr(120, 20, 20));
                 })});

// Each entry is one fire and miss pair. The same fire can appear several times with different
// misses, and entries for one row need not be adjacent.
const RejectionRowCase kCases[] = {
    {"unconfirmed", "a blob the scan did not confirm", night([](Fx& f) { f.unconfirmed = true; }),
     "shaped like the stable car", [](Fx& f) { f.likeStable = 1; }},

    // Lit road rows: w is the car's width, U the track's unlimited count.
    {"litroad-narrow-inner-light-below", "2 inner lights, one below, 39 wide, U 9",
     litNight([](Fx& f) { f.ni = 2, f.nd = 1, f.w = 39, f.U = 9; }), "40 wide",
     [](Fx& f) { f.w = 40; }},
    {"litroad-narrow-inner-light-below", "2 inner lights, one below, 39 wide, U 9",
     litNight([](Fx& f) { f.ni = 2, f.nd = 1, f.w = 39, f.U = 9; }), "the road unlit",
     [](Fx& f) { f.litRoad = false; }},
    {"litroad-narrow-inner-light-below", "2 inner lights, one below, 39 wide, U 9",
     litNight([](Fx& f) { f.ni = 2, f.nd = 1, f.w = 39, f.U = 9; }),
     "60 km/h and the road below no darker than the threshold", [](Fx& f) {
       // This miss changes two values at once: the speed drops back to 60 and darkestBelow is set
       // to 90.
       f.speed = 60;
       f.m = 90;
     }},
    {"litroad-narrow-inner-light-below", "2 inner lights, one below, 39 wide, U 9",
     litNight([](Fx& f) { f.ni = 2, f.nd = 1, f.w = 39, f.U = 9; }), "lanes not found",
     [](Fx& f) { f.ty = 0; }},
    {"litroad-narrow-bright-centre", "2 inner lights, 47 wide, U 9, centre 191",
     litNight([](Fx& f) { f.ni = 2, f.w = 47, f.U = 9, f.cg = 191; }), "centre 190",
     [](Fx& f) { f.cg = 190; }},
    {"litroad-several-inner-bright-centre", "3 inner lights, 59 wide, U 9, centre 191",
     litNight([](Fx& f) { f.ni = 3, f.w = 59, f.U = 9, f.cg = 191; }), "2 inner lights",
     [](Fx& f) { f.ni = 2; }},
    {"litroad-several-inner-young", "3 inner lights, 54 wide, U 7",
     litNight([](Fx& f) { f.ni = 3, f.w = 54, f.U = 7; }), "U 8", [](Fx& f) { f.U = 8; }},
    {"litroad-one-inner-bright-centre", "1 inner light, 49 wide, U 7, centre 191",
     litNight([](Fx& f) { f.ni = 1, f.w = 49, f.U = 7, f.cg = 191; }), "50 wide",
     [](Fx& f) { f.w = 50; }},
    {"litroad-several-inner-lit-centre", "3 inner lights, 59 wide, U 9, centre 166",
     litNight([](Fx& f) { f.ni = 3, f.w = 59, f.U = 9, f.cg = 166; }), "centre 165",
     [](Fx& f) { f.cg = 165; }},
    {"litroad-many-inner-glaring-centre", "4 inner lights, 84 wide, U 9, centre 196",
     litNight([](Fx& f) { f.ni = 4, f.w = 84, f.U = 9, f.cg = 196; }), "U 10",
     [](Fx& f) { f.U = 10; }},
    {"litroad-crowded-wide-glaring-centre", "5 inner lights, 109 wide, U 9, centre 221",
     litNight([](Fx& f) { f.ni = 5, f.w = 109, f.U = 9, f.cg = 221; }), "4 inner lights",
     [](Fx& f) { f.ni = 4; }},
    {"litroad-crowded-lights-below", "5 inner lights, 5 below, 79 wide, U 7",
     litNight([](Fx& f) { f.ni = 5, f.nd = 5, f.w = 79, f.U = 7; }), "4 below",
     [](Fx& f) { f.nd = 4; }},
    {"litroad-right-of-horizon-bright-centre", "centre 336, 60 wide, centre gray 151, U 7",
     litNight([](Fx& f) { f.x = 306, f.w = 60, f.cg = 151, f.U = 7; }), "centre 335",
     [](Fx& f) { f.x = 305; }},
    {"litroad-left-of-horizon-inner-light", "1 inner light, centre 304, 60 wide, centre gray 121, U 7",
     litNight([](Fx& f) { f.ni = 1, f.x = 274, f.w = 60, f.cg = 121, f.U = 7; }), "centre 305",
     [](Fx& f) { f.x = 275; }},
    {"litroad-narrower-than-old-track", "stable 49 wide, 38 wide, U 51",
     litNight([](Fx& f) { f.stable = MyRect{100, 300, 49, 8}, f.w = 38, f.U = 51; }), "39 wide",
     [](Fx& f) { f.w = 39; }},
    {"litroad-narrower-than-old-track", "stable 49 wide, 38 wide, U 51",
     litNight([](Fx& f) { f.stable = MyRect{100, 300, 49, 8}, f.w = 38, f.U = 51; }), "U 50",
     [](Fx& f) { f.U = 50; }},
    {"litroad-young-glaring-centre", "centre 221, 59 wide, U 7",
     litNight([](Fx& f) { f.cg = 221, f.w = 59, f.U = 7; }), "60 wide", [](Fx& f) { f.w = 60; }},
    {"litroad-slim-grey-centre", "centre 111, 44 wide", litNight([](Fx& f) { f.cg = 111, f.w = 44; }),
     "centre 110", [](Fx& f) { f.cg = 110; }},
    {"litroad-any-age-bright-centre", "centre 181, 54 wide, 2 inner lights",
     litNight([](Fx& f) { f.cg = 181, f.w = 54, f.ni = 2; }), "1 inner light",
     [](Fx& f) { f.ni = 1; }},
    {"litroad-right-of-vanishing-point", "centre 351, 60 wide", litNight([](Fx& f) { f.x = 321, f.w = 60; }),
     "centre 350", [](Fx& f) { f.x = 320; }},
    {"litroad-left-of-vanishing-point-short-gap", "centre 298, 59 wide with a 35 gap, U 7",
     litNight([](Fx& f) { f.x = 269, f.w = 59, f.U = 7; }), "60 wide, a 36 gap",
     [](Fx& f) { f.w = 60; }},
    {"litroad-flat-right-lane-wide-glare", "lane angles 49 and 25, centre 310, 101 wide, U 7, centre gray 201",
     litNight([](Fx& f) { f.laneL = 49, f.laneR = 25, f.x = 260, f.w = 101, f.U = 7, f.cg = 201; }),
     "right angle 26", [](Fx& f) { f.laneR = 26; }},
    {"litroad-flat-left-lane-wide-glare", "lane angles 25 and 49, centre 300, 101 wide, U 7, centre gray 201",
     litNight([](Fx& f) { f.laneL = 25, f.laneR = 49, f.x = 250, f.w = 101, f.U = 7, f.cg = 201; }),
     "left angle 26", [](Fx& f) { f.laneL = 26; }},
    {"litroad-wide-left-short-gap", "101 wide with a 59 gap, centre 300, centre gray 186",
     litNight([](Fx& f) { f.x = 250, f.w = 101, f.lampW = 21, f.cg = 186; }), "centre gray 185",
     [](Fx& f) { f.cg = 185; }},
    {"litroad-wide-far-left-unconfirmed", "101 wide with a 49 gap, centre 280, centre gray 151, 4 confirmations",
     litNight([](Fx& f) { f.x = 230, f.w = 101, f.lampW = 26, f.cg = 151, f.confirmCount = 4; }),
     "5 confirmations", [](Fx& f) { f.confirmCount = 5; }},
    {"litroad-wide-short-gap-glare", "101 wide with a 43 gap, centre gray 201",
     litNight([](Fx& f) { f.w = 101, f.lampW = 29, f.cg = 201; }), "centre gray 200",
     [](Fx& f) { f.cg = 200; }},
    {"litroad-wide-far-left-grey-unconfirmed", "101 wide with a 59 gap, centre 280, centre gray 141, 4 confirmations",
     litNight([](Fx& f) { f.x = 230, f.w = 101, f.lampW = 21, f.cg = 141, f.confirmCount = 4; }),
     "centre 290", [](Fx& f) { f.x = 240; }},
    {"litroad-unconfirmed-light-crowded", "an unconfirmed blob, 3 inner lights, 69 wide",
     litNight([](Fx& f) { f.unconfirmed = true, f.ni = 3, f.w = 69; }), "70 wide",
     [](Fx& f) { f.w = 70; }},
    {"litroad-broad-far-left-tight-gap", "91 wide with a 39 gap, centre 285, centre gray 161",
     litNight([](Fx& f) { f.x = 240, f.w = 91, f.lampW = 26, f.cg = 161; }), "centre gray 160",
     [](Fx& f) { f.cg = 160; }},

    {"litroad-broad-far-left-tight-gap", "91 wide with a 40 gap, centre 285, centre gray 161",
     litNight([](Fx& f) {
       // The left lamp covers 240 to 265 and the right lamp 306 to 331. The miss moves the right
       // lamp's left edge one column right and narrows it by one, so its right end stays at 331
       // and only the gap changes.
       f.left = MyRect{240, 300, 26, 8}, f.right = MyRect{306, 300, 26, 8}, f.cg = 161;
     }),
     "a 40 gap", [](Fx& f) { f.right = MyRect{307, 300, 25, 8}; }},

    // On a straight road: the left lane line of interest more than 30
    // columns right of the car's left edge.
    {"lanelines", "31 columns left of the lane line, like angles, 61 km/h, U 7",
     [](Fx& f) {
       // With the default width, the car's left column x lies 31 columns left of the left lane
       // line at row 304.
       f.x = leftLaneAt(304) - 31, f.speed = 61, f.U = 7;
       // Equal angles on both lane lines, written to the tracked car through record after the
       // features are set.
       f.record([](MY_CAR& c) { c.leftLaneAngle = 45.0f, c.rightLaneAngle = 45.0f; });
     },
     "30 columns left", [](Fx& f) { f.x = leftLaneAt(304) - 30; }},
    {"lanelines", "31 columns left of the lane line, like angles, 61 km/h, U 7",
     [](Fx& f) {
       // The same fire as the case above. This time the miss changes one lane angle instead of the
       // position.
       f.x = leftLaneAt(304) - 31, f.speed = 61, f.U = 7;
       f.record([](MY_CAR& c) { c.leftLaneAngle = 45.0f, c.rightLaneAngle = 45.0f; });
     },
     "angles 45 and 50", [](Fx& f) {
       // A second record after the fire's record overrides only the right angle, leaving 45
       // against 50.
       f.record([](MY_CAR& c) { c.rightLaneAngle = 50.0f; });
     }},
    {"lanelines", "31 columns left of the lane line, like angles, 61 km/h, U 7",
     [](Fx& f) {
       // The same fire again. This miss lowers the speed to 60 and leaves the position and angles
       // alone.
       f.x = leftLaneAt(304) - 31, f.speed = 61, f.U = 7;
       f.record([](MY_CAR& c) { c.leftLaneAngle = 45.0f, c.rightLaneAngle = 45.0f; });
     },
     "60 km/h", [](Fx& f) { f.speed = 60; }},
    {"lanelines", "31 columns right of the right lane line, like angles, 61 km/h, U 7",
     [](Fx& f) {
       // Here x + 60 lands 31 columns right of the right lane line at row 304. The miss brings it
       // to 30.
       f.x = rightLaneAt(304) + 31 - 60, f.speed = 61, f.U = 7;
       f.record([](MY_CAR& c) { c.leftLaneAngle = 45.0f, c.rightLaneAngle = 45.0f; });
     },
     "30 columns right", [](Fx& f) { f.x = rightLaneAt(304) + 30 - 60; }},

    {"lampsize-white-wide-lamp-among-lights", "a 46-wide plain lamp beside a 12-wide one, 5 inner lights, 100 wide",
     night([](Fx& f) {
       // The left lamp covers 250 to 295 and the right lamp 339 to 350, both 8 high, with 5 inner
       // lights.
       f.left = MyRect{250, 300, 46, 8}, f.right = MyRect{339, 300, 12, 8}, f.ni = 5;
     }),
     "4 inner lights", [](Fx& f) { f.ni = 4; }},
    {"lampsize-white-wide-lamp-among-lights", "a 46-wide plain lamp beside a 12-wide one, 5 inner lights, 100 wide",
     night([](Fx& f) {
       // Marks blob 0, the 46-wide lamp, as red.
       f.left = MyRect{250, 300, 46, 8}, f.right = MyRect{339, 300, 12, 8}, f.ni = 5;
     }),
     "the wide lamp red", [](Fx& f) { f.redLeft = 1; }},
    {"lampsize-white-wide-lamp-among-lights", "a 46-wide plain lamp beside a 12-wide one, 5 inner lights, 100 wide",
     night([](Fx& f) {
       // One column narrower by moving the left edge, so the right end stays at 295.
       f.left = MyRect{250, 300, 46, 8}, f.right = MyRect{339, 300, 12, 8}, f.ni = 5;
     }),
     "the wide lamp 45 wide", [](Fx& f) { f.left = MyRect{251, 300, 45, 8}; }},
    {"lampsize-wide-box-small-bright-area", "201 wide, bright box 59 wide, U 7",
     [](Fx& f) { f.x = 200, f.w = 201, f.brightRectW = 59, f.U = 7; }, "bright box 60 wide",
     [](Fx& f) { f.brightRectW = 60; }},

    {"probe-tall-narrow-at-night", "149 wide, 51 high", night([](Fx& f) { f.x = 200, f.w = 149, f.lampH = 51; }),
     "50 high", [](Fx& f) { f.lampH = 50; }},
    {"probe-tall-narrow-at-night", "149 wide, 51 high", night([](Fx& f) { f.x = 200, f.w = 149, f.lampH = 51; }),
     "150 wide", [](Fx& f) { f.w = 150; }},
    {"probe-tall-box-small-track", "69 wide, 21 high, no stable car", night([](Fx& f) { f.w = 69, f.lampH = 21; }),
     "20 high", [](Fx& f) { f.lampH = 20; }},
    {"probe-tall-box-small-track", "69 wide, 21 high, no stable car", night([](Fx& f) { f.w = 69, f.lampH = 21; }),
     "a stable car 65 wide", [](Fx& f) { f.stable = MyRect{100, 300, 65, 8}; }},
    {"probe-thin-left-lamp-dark-centre", "9-wide lamps, the centre 119 darker than 5 left of the car, U 5",
     [](Fx& f) {
       f.lampW = 9, f.U = 5;
       // The pixel lands at (285, 304), 5 columns left of the car on the lamps' middle row, and
       // stays there even if a miss moves x.
       f.paint(f.x - 5, f.y + 4, 200);
     },
     "10-wide lamps", [](Fx& f) { f.lampW = 10; }},
    {"probe-thin-left-lamp-dark-centre", "9-wide lamps, the centre 119 darker than 5 left of the car, U 5",
     [](Fx& f) {
       f.lampW = 9, f.U = 5;
       // The same fire as the case above. This miss raises U to 6 and leaves the lamps alone.
       f.paint(f.x - 5, f.y + 4, 200);
     },
     "U 6", [](Fx& f) { f.U = 6; }},
    {"probe-flat-box-left-of-followed-car", "71 wide ending 21 left of the distance box, U 39",
     [](Fx& f) {
       f.w = 71, f.U = 39;
       f.record([](MY_CAR& c) {
         // frameStartMode 0 and a last distance of 10 together with the distance box's x. The
         // miss's record moves only the box's x, by one column.
         c.frameStartMode = 0, c.lastDistance = 10.0f, c.distanceBox.x = 341;
       });
     },
     "the distance box from 340", [](Fx& f) { f.record([](MY_CAR& c) { c.distanceBox.x = 340; }); }},
    {"probe-flat-box-left-of-followed-car", "71 wide ending 21 left of the distance box, U 39",
     [](Fx& f) {
       f.w = 71, f.U = 39;
       f.record([](MY_CAR& c) {
         // The same fire. This miss raises U to 40 and leaves the distance box alone.
         c.frameStartMode = 0, c.lastDistance = 10.0f, c.distanceBox.x = 341;
       });
     },
     "U 40", [](Fx& f) { f.U = 40; }},
    {"probe-flat-box-uneven-blue-sides", "blue 61 apart on the two sides, U 7",
     [](Fx& f) {
       f.U = 7;
       f.then.push_back([](Scene& s, const MyRect& c) {
         // Four columns right of c.x + c.width on the centre row. Only the third channel, 171,
         // differs from the two 110s.
         s.fill(c.x + c.width + 4, c.y + c.height / 2, 1, 1, bgr(110, 110, 171));
       });
     },
     "60 apart", [](Fx& f) {
       f.then.push_back([](Scene& s, const MyRect& c) {
         // Pushed after the fire's paint, so it repaints the same pixel with 170.
         s.fill(c.x + c.width + 4, c.y + c.height / 2, 1, 1, bgr(110, 110, 170));
       });
     }},
    {"probe-dark-above-few-corners", "66 wide ending at 315, dark above, 16 corners, U 9",
     [](Fx& f) {
       f.x = 250, f.w = 66, f.k = 16, f.U = 9;
       // 20 on the centre column, 5 rows above the car's top row.
       f.paintFromTop(Fx::kCentre, -5, 20);
     },
     "17 corners", [](Fx& f) { f.k = 17; }},
    {"probe-dark-above-few-corners", "66 wide ending at 321, dark above, 16 corners, U 9",
     [](Fx& f) {
       // Six columns right of the case above, so moving one more column crosses the bound on where
       // the box ends.
       f.x = 256, f.w = 66, f.k = 16, f.U = 9;
       f.paintFromTop(Fx::kCentre, -5, 20);
     },
     "ending at 322", [](Fx& f) { f.x = 257; }},
    {"probe-lit-below-centre-dark-below-corner", "56 wide ending at 336, bright road and a dark spot 14 rows below, U 9",
     [](Fx& f) {
       f.x = 281, f.w = 56, f.U = 9;
       // Column 336 is used as given. The row is 22 below the car's top, and the value 5 makes a
       // nearly black spot.
       f.paintFromTop(336, 22, 5);
     },
     "U 10", [](Fx& f) { f.U = 10; }},
    {"probe-flat-lamps-in-tall-box", "21 high over lamps 6 high, 61 corners",
     night([](Fx& f) {
       // Both lamps are 6 high, but the right lamp is 15 rows lower, so the pair's rows reach from
       // 300 to 320.
       f.left = MyRect{290, 300, 12, 6}, f.right = MyRect{340, 315, 12, 6}, f.k = 61;
     }),
     "60 corners", [](Fx& f) { f.k = 60; }},
    {"probe-narrow-above-vanishing-row", "bottom at 187, 61 wide", night([](Fx& f) { f.y = 180; }), "bottom at 190",
     [](Fx& f) { f.y = 183; }},
    {"probe-very-wide-much-nearer-than-followed", "251 wide, far by the last distance",
     [](Fx& f) {
       f.x = 100, f.w = 251;
       // A last distance of 1000, written through record.
       f.record([](MY_CAR& c) { c.lastDistance = 1000.0f; });
     },
     "250 wide", [](Fx& f) { f.w = 250; }},
    {"probe-much-wider-than-track-tall", "61 wide over a 40-wide stable car, 31 high, started by lights",
     [](Fx& f) {
       f.stable = MyRect{290, 300, 40, 8}, f.ov = 1, f.lampH = 31;
       // frameStartMode 1. The box overlaps a stable car 40 wide that starts at the left lamp's
       // column.
       f.record([](MY_CAR& c) { c.frameStartMode = 1; });
     },
     "60 wide", [](Fx& f) { f.w = 60; }},
    {"probe-narrow-low-without-lanes", "54 wide at row 361, no lanes", [](Fx& f) { f.w = 54, f.y = 361, f.ty = 0; },
     "row 360", [](Fx& f) { f.y = 360; }},
    {"probe-wide-flat-left-of-horizon", "111 wide ending at 330, 8 high, U 19", [](Fx& f) { f.x = 220, f.w = 111, f.U = 19; },
     "U 20", [](Fx& f) { f.U = 20; }},
    {"probe-wide-flat-left-of-horizon", "111 wide ending at 339, 8 high, U 19", [](Fx& f) { f.x = 229, f.w = 111, f.U = 19; },
     "ending at 340", [](Fx& f) { f.x = 230; }},
    {"probe-inner-lights-dark-above", "3 inner lights, a rejected pairing, dark 5 rows above",
     night([](Fx& f) {
       f.ni = 3, f.verdict = false;
       // The pairing verdict is false, and the centre column is 20 five rows above the car.
       f.paintFromTop(Fx::kCentre, -5, 20);
     }),
     "2 inner lights", [](Fx& f) { f.ni = 2; }},
    {"probe-crowded-tall-dim-above", "6 inner lights, a rejected pairing, 21 high",
     night([](Fx& f) { f.ni = 6, f.verdict = false, f.lampH = 21; }), "20 high",
     [](Fx& f) { f.lampH = 20; }},
    {"probe-crowded-flat-wide-dark-above", "5 inner lights, 91 wide, dark 10 rows above",
     night([](Fx& f) {
       f.x = 250, f.ni = 5, f.w = 91;
       // 20 on the centre column, 10 rows above the car.
       f.paintFromTop(Fx::kCentre, -10, 20);
     }),
     "90 wide", [](Fx& f) { f.w = 90; }},
    {"probe-crowded-tall-dark-top", "5 inner lights, 21 high, a dark top row",
     night([](Fx& f) { f.ni = 5, f.lampH = 21; }), "4 inner lights", [](Fx& f) { f.ni = 4; }},
    {"probe-wide-lit-below-centre-only", "121 wide, 4 inner lights, bright under the centre only",
     night([](Fx& f) {
       f.x = 250, f.w = 121, f.ni = 4;
       // 150 under the centre, 22 rows below the top, and 20 at column 350 on the same row.
       f.paintFromTop(Fx::kCentre, 22, 150);
       f.paintFromTop(350, 22, 20);
     }),
     "120 wide", [](Fx& f) { f.w = 120; }},

    {"probe-bright-centre-dark-right-edge", "91 wide at 61 km/h, 5 inner lights, 3 below, a bright centre, dark right",
     night([](Fx& f) {
       f.x = 250, f.w = 91, f.speed = 61, f.ni = 5, f.nd = 3;
       // A 90 pixel at (320, 460), near the bottom of the frame.
       f.paint(320, 460, 90);
       f.then.push_back([](Scene& s, const MyRect& c) {
         const int cy = c.y + c.height / 2;
         // The centre is 110, and the pixel 11 columns left of c.x + c.width on the same row is
         // 10.
         s.fill(c.x + c.width / 2, cy, 1, 1, bgr(110, 110, 110));
         s.fill(c.x + c.width - 11, cy, 1, 1, bgr(10, 10, 10));
       });
     }),
     "90 wide", [](Fx& f) { f.w = 90; }},
    {"probe-red-lamp-right-of-narrow-pair", "red 79 right of the car, a bright sky, 461 red pixels, 41 corners",
     night([](Fx& f) {
       f.x = 200, f.redPixels = 461, f.k = 41;
       // A white pixel at (320, 190), above the car.
       f.paint(320, 190, 255);
       f.then.push_back([](Scene& s, const MyRect& c) {
         // Red 91 in the first channel, 79 columns right of c.x + c.width on the centre row. The
         // other case repaints it 90.
         s.fill(c.x + c.width + 79, c.y + c.height / 2, 1, 1, bgr(91, 30, 30));
       });
     }),
     "460 red pixels", [](Fx& f) { f.redPixels = 460; }},
    {"probe-red-lamp-right-of-narrow-pair", "red 79 right of the car, a bright sky, 461 red pixels, 41 corners",
     night([](Fx& f) {
       f.x = 200, f.redPixels = 461, f.k = 41;
       f.paint(320, 190, 255);
       f.then.push_back([](Scene& s, const MyRect& c) {
         s.fill(c.x + c.width + 79, c.y + c.height / 2, 1, 1, bgr(91, 30, 30));
       });
     }),
     "red 90", [](Fx& f) {
       f.then.push_back([](Scene& s, const MyRect& c) {
         // This later paint repaints the same pixel with a first channel of 90.
         s.fill(c.x + c.width + 79, c.y + c.height / 2, 1, 1, bgr(90, 30, 30));
       });
     }},
    {"probe-flat-lamps-in-tall-box", "21 high over lamps 6 high, 61 corners",
     night([](Fx& f) {
       // The same lamps as the earlier case. This miss moves the right lamp 19 columns right,
       // which widens the box.
       f.left = MyRect{290, 300, 12, 6}, f.right = MyRect{340, 315, 12, 6}, f.k = 61;
     }),
     "80 wide", [](Fx& f) { f.right = MyRect{359, 315, 12, 6}; }},
    {"probe-thin-left-lamp-glaring-corner", "lamps 4 wide, 4 inner lights, 5 below, a white spot low in the box, U 4",
     night([](Fx& f) {
       f.lampW = 4, f.ni = 4, f.nd = 5, f.U = 4;
       // Lamps 4 wide and a 255 pixel at (300, 306), inside the left lamp near its bottom.
       f.paint(300, 306, 255);
     }),
     "U 5", [](Fx& f) { f.U = 5; }},

    {"gap-dark-centre-bright-below", "bottom 187, a black centre, bright 50 rows below",
     night([](Fx& f) {
       // The lamps cover rows 180 to 187.
       f.y = 180;
       // 5 at the centre and 31 fifty rows below it. The miss repaints the lower pixel 30.
       f.paintAtCentre(0, 0, 5);
       f.paintAtCentre(0, 50, 31);
     }),
     "a little less bright", [](Fx& f) { f.paintAtCentre(0, 50, 30); }},
    {"gap-shallow-dark-gap", "44 wide, a centre 30 darker than both sides, U 19",
     night([](Fx& f) {
       f.w = 44, f.lampW = 10, f.U = 19;
       f.then.push_back([](Scene& s, const MyRect& c) {
         const int cy = c.y + c.height / 2;
         // The centre is 60. Pixels of 90 sit 10 columns left of c.x and 9 columns right of c.x +
         // c.width, both on the centre row, so each side is 30 brighter than the centre.
         s.fill(c.x + c.width / 2, cy, 1, 1, bgr(60, 60, 60));
         s.fill(c.x - 10, cy, 1, 1, bgr(90, 90, 90));
         s.fill(c.x + c.width + 9, cy, 1, 1, bgr(90, 90, 90));
       });
     }),
     "U 20", [](Fx& f) { f.U = 20; }},

    {"gap-near-box-at-vanishing-row", "wide and far below the last distance, bottom 4 under the lanes' top",
     [](Fx& f) {
       f.x = 150, f.w = 250, f.y = 197;
       // 250 wide from 150, with the lamps from row 197, frameStartMode 0 and a last distance of
       // 21.
       f.record([](MY_CAR& c) { c.frameStartMode = 0, c.lastDistance = 21.0f; });
     },
     "the last distance 20", [](Fx& f) { f.record([](MY_CAR& c) { c.lastDistance = 20.0f; }); }},
    {"gap-near-box-at-vanishing-row", "wide and far below the last distance, bottom 4 under the lanes' top",
     [](Fx& f) {
       f.x = 150, f.w = 250, f.y = 197;
       // The same fire. This miss lowers the lamps by one row instead of changing the distance.
       f.record([](MY_CAR& c) { c.frameStartMode = 0, c.lastDistance = 21.0f; });
     },
     "bottom 5 under", [](Fx& f) { f.y = 198; }},

    {"lane-right-outside-lane", "right of the lanes' top and of the lane, U 60 over the track",
     [](Fx& f) { f.x = 500, f.ov = 1, f.U = 60; }, "U 61", [](Fx& f) { f.U = 61; }},
    {"lane-right-outside-lane", "right of the lanes' top and of the lane, U 60 over the track",
     [](Fx& f) { f.x = 500, f.ov = 1, f.U = 60; }, "its corner in the lane",
     [](Fx& f) { f.x = 390; }},
    {"lane-left-outside-lane", "left of the lane", [](Fx& f) { f.x = 100; }, "its corner in the lane",
     [](Fx& f) { f.x = 200; }},
    {"lane-flat-box-outside-lane", "right of the lane at night, U 59", night([](Fx& f) { f.x = 500, f.U = 59; }), "U 60",
     [](Fx& f) { f.U = 60; }},
    {"lane-flat-box-outside-lane", "right of the lane at night, U 59", night([](Fx& f) { f.x = 500, f.U = 59; }),
     "20 high", [](Fx& f) { f.lampH = 20; }},
    {"lane-flat-box-bright-below", "81 wide, bright road below and under the centre",
     night([](Fx& f) {
       f.x = 250, f.w = 81;
       // 210 twenty rows below the centre, and 110 on the centre column twenty rows above the
       // bottom of the frame.
       f.paintAtCentre(0, 20, 210);
       f.then.push_back(
           [](Scene& s, const MyRect& c) { s.fill(c.x + c.width / 2, s.h - 20, 1, 1, bgr(110, 110, 110)); });
     }),
     "80 wide", [](Fx& f) { f.w = 80; }},
    {"lane-big-lamps-one-side-of-horizon", "89 wide, lamps 21 wide and 12 high, the right lamp from 319, U 9",
     night([](Fx& f) { f.x = 250, f.w = 89, f.lampW = 21, f.lampH = 12, f.U = 9; }), "11 high",
     [](Fx& f) { f.lampH = 11; }},
    {"lane-big-lamps-one-side-of-horizon", "89 wide, lamps 21 wide and 12 high, the right lamp from 319, U 9",
     night([](Fx& f) { f.x = 250, f.w = 89, f.lampW = 21, f.lampH = 12, f.U = 9; }),
     "the right lamp from 320", [](Fx& f) { f.x = 251; }},
    {"lane-box-barely-bigger-than-lamp", "29 wide over 9 x 8 lamps (ratio 3.22)", night([](Fx& f) { f.w = 29, f.lampW = 9; }),
     "8 x 8 lamps (ratio 3.63)", [](Fx& f) { f.lampW = 8; }},

    {"lane-mismatched-lamps-dark-centre", "lamps 10 and 26 wide (mismatch 3.6), bottom 197, a black centre",
     night([](Fx& f) {
       f.left = MyRect{290, 190, 10, 8}, f.right = MyRect{330, 190, 26, 8};
       // Lamps at row 190: 290 to 299 and 330 to 355. The centre is 5.
       f.paintAtCentre(0, 0, 5);
     }),
     "lamps 10 and 25 wide (3.5)", [](Fx& f) { f.right = MyRect{330, 190, 25, 8}; }},
    {"lane-mismatched-lamps-dark-centre", "lamps 10 and 26 wide (mismatch 3.6), bottom 197, a black centre",
     night([](Fx& f) {
       f.left = MyRect{290, 190, 10, 8}, f.right = MyRect{330, 190, 26, 8};
       // The same lamps. This miss repaints the centre 8.
       f.paintAtCentre(0, 0, 5);
     }),
     "the centre at 8", [](Fx& f) { f.paintAtCentre(0, 0, 8); }},
    {"lane-wide-off-lane-no-red", "61 wide right of the lane near the horizon, no red below, 9 red pixels",
     night([](Fx& f) { f.x = 400, f.y = 220, f.redBelow = 0, f.redPixels = 9; }), "10 red pixels",
     [](Fx& f) { f.redPixels = 10; }},
    {"lane-wide-off-lane-no-red", "61 wide right of the lane near the horizon, no red below, 9 red pixels",
     night([](Fx& f) { f.x = 400, f.y = 220, f.redBelow = 0, f.redPixels = 9; }), "60 wide",
     [](Fx& f) { f.w = 60; }},
    {"bottom-lamps-unlike-below", "a 17-wide lamp bright below it, a 28-wide one dark below",
     night([](Fx& f) {
       f.left = MyRect{290, 300, 17, 8}, f.right = MyRect{330, 300, 28, 8};
       // (298, 311) lies under the left lamp, which covers 290 to 306, four rows below its last
       // row, 307.
       f.paint(298, 311, 210);
     }),
     "bright 200", [](Fx& f) { f.paint(298, 311, 200); }},
    {"bottom-lamps-unlike-below", "a 17-wide lamp bright below it, a 28-wide one dark below",
     night([](Fx& f) {
       f.left = MyRect{290, 300, 17, 8}, f.right = MyRect{330, 300, 28, 8};
       // The same fire. The miss narrows the right lamp from the left, keeping its right end at
       // 357.
       f.paint(298, 311, 210);
     }),
     "a 27-wide right lamp", [](Fx& f) { f.right = MyRect{331, 300, 27, 8}; }},
    {"bottom-wide-flat-no-lanes", "86 wide, 8 high, no red below, no lanes",
     night([](Fx& f) { f.x = 250, f.w = 86, f.redBelow = 0, f.ty = 0; }), "85 wide",
     [](Fx& f) { f.w = 85; }},
    {"bottom-high-without-lanes", "row 329 without lanes", night([](Fx& f) { f.y = 329, f.ty = 0; }), "row 330",
     [](Fx& f) { f.y = 330; }},
    {"bottom-wide-flat-black-centre", "91 wide from 311, 6 high, a dark centre, U 17",
     [](Fx& f) {
       f.x = 311, f.w = 91, f.lampH = 6, f.U = 17;
       // 10 at the centre of a pair 6 high and 91 wide from 311, with U 17.
       f.paintAtCentre(0, 0, 10);
     },
     "U 18", [](Fx& f) { f.U = 18; }},
    {"bottom-wide-tiny-dim-lamps", "121 wide, dark lamps 7 wide",
     [](Fx& f) {
       f.x = 200, f.w = 121, f.lampW = 7;
       // Dark boxes of 40, 8 columns wide, over each 7-wide lamp at the car's two ends.
       f.then.push_back([](Scene& s, const MyRect& c) {
         s.fill(c.x, c.y, 8, c.height, bgr(40, 40, 40));
         s.fill(c.x + c.width - 7, c.y, 8, c.height, bgr(40, 40, 40));
       });
     },
     "lamps 8 wide", [](Fx& f) { f.lampW = 8; }},
    {"bottom-wide-above-horizon", "111 wide at row 157, U 19", [](Fx& f) { f.x = 200, f.w = 111, f.y = 157, f.U = 19; },
     "row 158", [](Fx& f) { f.y = 158; }},
    {"bottom-wide-above-horizon", "111 wide at row 157, U 19", [](Fx& f) { f.x = 200, f.w = 111, f.y = 157, f.U = 19; },
     "U 20", [](Fx& f) { f.U = 20; }},
    {"bottom-wide-above-horizon", "111 wide at row 157, U 20 without lanes",
     [](Fx& f) { f.x = 200, f.w = 111, f.y = 157, f.U = 20, f.ty = 0; }, "110 wide",
     [](Fx& f) { f.w = 110; }},

    {"profile-short-gap", "61 wide with a 19 gap (0.31)", [](Fx& f) { f.lampW = 21; }, "a 21 gap (0.34)",
     [](Fx& f) { f.lampW = 20; }},

    {"neighbour-light-inside-flat", "a further light inside, 61 wide, 5 high, U 60",
     night([](Fx& f) {
       f.lampH = 5, f.U = 60, f.ni = 2;
       // A 6 x 4 light at (310, 300) between lamps 5 high.
       f.further = {MyRect{310, 300, 6, 4}};
     }),
     "6 high", [](Fx& f) { f.lampH = 6; }},
    {"neighbour-crowded-flat-wide", "5 inner lights, 2 below, 81 wide, 5 high",
     night([](Fx& f) { f.x = 250, f.ni = 5, f.nd = 2, f.w = 81, f.lampH = 5; }), "80 wide",
     [](Fx& f) { f.w = 80; }},
    {"neighbour-inner-lights-flat-high", "2 inner lights, 1 below, 71 wide, 4 high at row 289, the horizon band at 292",
     night([](Fx& f) { f.ni = 2, f.nd = 1, f.w = 71, f.lampH = 4, f.y = 289, f.hy = 250; }),
     "row 290", [](Fx& f) { f.y = 290; }},
    {"neighbour-dark-under-right-lamp", "2 inner lights, 91 wide, 26-wide lamps, dark under the right lamp",
     night([](Fx& f) {
       f.x = 250, f.ni = 2, f.w = 91, f.lampW = 26;
       // 80 on the centre column, 5 rows below the car's top.
       f.paintFromTop(Fx::kCentre, 5, 80);
     }),
     "25-wide lamps", [](Fx& f) { f.lampW = 25; }},
    {"neighbour-flat-above-vanishing-row", "61 wide from 317, 4 high, bottom 203, U 49",
     night([](Fx& f) { f.x = 317, f.y = 200, f.lampH = 4, f.U = 49; }), "from 316",
     [](Fx& f) { f.x = 316; }},
    {"neighbour-flat-above-vanishing-row", "61 wide from 317, 4 high, bottom 203, U 49",
     night([](Fx& f) { f.x = 317, f.y = 200, f.lampH = 4, f.U = 49; }), "bottom 205",
     [](Fx& f) { f.y = 202; }},

    {"neighbour-inner-lights-flat-high", "2 inner lights, 1 below, 71 wide, 4 high at row 289, the horizon band at 292",
     night([](Fx& f) { f.ni = 2, f.nd = 1, f.w = 71, f.lampH = 4, f.y = 289, f.hy = 250; }),
     "5 high", [](Fx& f) { f.lampH = 5; }},

    // The stable car 40 wide is 22.2 m away; a 60-wide car is 14.3 m (0.64
    // of it), a 59-wide one 14.6 m (0.66).
    {"nightlane-much-nearer-than-track", "60 wide under a 40-wide stable car, U 51",
     night([](Fx& f) { f.w = 60, f.stable = MyRect{100, 300, 40, 8}, f.U = 51; }), "59 wide",
     [](Fx& f) { f.w = 59; }},
    {"nightlane-much-nearer-than-track", "60 wide under a 40-wide stable car, U 51",
     night([](Fx& f) { f.w = 60, f.stable = MyRect{100, 300, 40, 8}, f.U = 51; }), "U 50",
     [](Fx& f) { f.U = 50; }},
    {"nightlane-much-nearer-than-track", "70 wide under a 44-wide stable car (20.06 m), U 51",
     night([](Fx& f) { f.w = 70, f.stable = MyRect{100, 300, 44, 8}, f.U = 51; }),
     "a 45-wide stable car (19.58 m)", [](Fx& f) { f.stable = MyRect{100, 300, 45, 8}; }},
    {"nightlane-crowded-tall-narrow", "3 inner lights, 3 below, 17 high, bottom 196",
     night([](Fx& f) { f.ni = 3, f.nd = 3, f.lampH = 17, f.y = 180; }), "16 high",
     [](Fx& f) { f.lampH = 16; }},
    {"nightlane-crowded-tall-narrow", "3 inner lights, 3 below, 17 high, bottom 199",
     night([](Fx& f) { f.ni = 3, f.nd = 3, f.lampH = 17, f.y = 183; }), "bottom 200",
     [](Fx& f) { f.y = 184; }},
    {"nightlane-very-crowded-flat", "9 inner lights, 99 wide, U 19",
     night([](Fx& f) { f.x = 250, f.ni = 9, f.w = 99, f.U = 19; }), "8 inner lights",
     [](Fx& f) { f.ni = 8; }},
    {"nightlane-dark-centre-unequal-lamps", "5 inner lights, 85 wide, lamps 17 and 9, 11 high, a bright left side",
     night([](Fx& f) {
       f.left = MyRect{250, 300, 17, 11}, f.right = MyRect{327, 300, 9, 11}, f.ni = 5;
       // Lamps at 250 to 266 and 327 to 335, 11 high. 200 is painted at (240, 305), 10 columns
       // left of the left lamp on its middle row.
       f.paint(240, 305, 200);
     }),
     "lamps 16 and 9", [](Fx& f) { f.left = MyRect{251, 300, 16, 11}; }},
    {"nightlane-dark-centre-unequal-lamps", "from column 21, lamps 17 and 9, 11 high, a bright left side",
     night([](Fx& f) {
       f.left = MyRect{21, 300, 17, 11}, f.right = MyRect{98, 300, 9, 11}, f.ni = 5;
       // The same shape from column 21, with the bright pixel 10 columns left at 11.
       f.paint(11, 305, 200);
     }),
     "from column 20", [](Fx& f) {
       f.left = MyRect{20, 300, 17, 11}, f.right = MyRect{97, 300, 9, 11};
       // All three move one column left together, so only the position changes.
       f.paint(10, 305, 200);
     }},
    {"nightlane-dark-centre-unequal-lamps", "5 inner lights, 85 wide, lamps 17 and 9, 11 high, a bright left side",
     night([](Fx& f) {
       f.left = MyRect{250, 300, 17, 11}, f.right = MyRect{327, 300, 9, 11}, f.ni = 5;
       // The same fire. This miss widens the right lamp to 10 columns and keeps its right end at
       // 335.
       f.paint(240, 305, 200);
     }),
     "lamps 17 and 10", [](Fx& f) { f.right = MyRect{326, 300, 10, 11}; }},
    {"nightlane-dark-centre-unequal-lamps", "5 inner lights, 85 wide, lamps 17 and 9, 11 high, a bright left side",
     night([](Fx& f) {
       f.left = MyRect{250, 300, 17, 11}, f.right = MyRect{327, 300, 9, 11}, f.ni = 5;
       // The same fire. This miss makes both lamps one row shorter.
       f.paint(240, 305, 200);
     }),
     "10 high", [](Fx& f) {
       // Both lamps drop from 11 to 10 rows, with their positions unchanged.
       f.left = MyRect{250, 300, 17, 10}, f.right = MyRect{327, 300, 9, 10};
     }},

    {"structure-narrow-tall-no-track", "44 wide, 16 high, U 7", [](Fx& f) { f.w = 44, f.lampH = 16, f.U = 7; },
     "15 high", [](Fx& f) { f.lampH = 15; }},
    {"structure-narrow-tall-no-track", "44 wide, 16 high, U 7", [](Fx& f) { f.w = 44, f.lampH = 16, f.U = 7; },
     "a stable car", [](Fx& f) { f.stable = MyRect{100, 300, 40, 8}; }},
    {"structure-wide-flat-no-track-followed-far", "201 wide, 15 high, U 24, count 4, the last distance 11",
     night([](Fx& f) {
       f.x = 200, f.w = 201, f.lampH = 15, f.U = 24, f.count = 4;
       // count 4 and a last distance of 11. The miss raises count to 5.
       f.record([](MY_CAR& c) { c.lastDistance = 11.0f; });
     }),
     "count 5", [](Fx& f) { f.count = 5; }},
    {"structure-wide-flat-crowded-no-track", "121 wide, 15 high, U 7, 5 inner lights",
     night([](Fx& f) { f.x = 200, f.w = 121, f.lampH = 15, f.U = 7, f.ni = 5; }), "4 inner lights",
     [](Fx& f) { f.ni = 4; }},
    {"structure-lamp-far-from-vanishing-point", "the left lamp from 351", night([](Fx& f) { f.x = 351; }), "from 350",
     [](Fx& f) { f.x = 350; }},
    {"structure-lamp-far-from-vanishing-point", "the right lamp ending at 289", night([](Fx& f) { f.x = 228; }),
     "ending at 290", [](Fx& f) { f.x = 229; }},
    {"structure-wide-thin-box", "101 wide, 2 high", night([](Fx& f) { f.x = 200, f.w = 101, f.lampH = 2; }),
     "3 high", [](Fx& f) { f.lampH = 3; }},
    {"structure-wide-dark-to-bottom", "120 wide on the last 40 rows", night([](Fx& f) { f.x = 200, f.w = 120, f.y = 440; }),
     "119 wide", [](Fx& f) { f.w = 119; }},
    {"structure-narrow-tall-right-of-horizon", "69 wide from 361, 17 high", [](Fx& f) { f.x = 361, f.w = 69, f.lampH = 17; },
     "from 360", [](Fx& f) { f.x = 360; }},

    {"horizon-boxy-below-horizon-row", "62 wide, 18 high (3.44)", [](Fx& f) { f.w = 62, f.lampH = 18; }, "63 wide (3.5)",
     [](Fx& f) { f.w = 63; }},
    {"horizon-boxy-below-horizon-row", "62 wide, 18 high (3.44)", [](Fx& f) { f.w = 62, f.lampH = 18; },
     "over the track with U 101", [](Fx& f) { f.ov = 1, f.U = 101; }},
    {"horizon-narrow-high-by-day", "49 wide at row 179", [](Fx& f) { f.w = 49, f.y = 179; }, "row 180",
     [](Fx& f) { f.y = 180; }},
    {"horizon-band", "56 wide from 306 at row 199, U 31",
     [](Fx& f) { f.x = 306, f.w = 56, f.y = 199, f.U = 31; }, "U 32", [](Fx& f) { f.U = 32; }},
    {"horizon-band", "56 wide from 306 at row 199, U 31",
     [](Fx& f) { f.x = 306, f.w = 56, f.y = 199, f.U = 31; }, "from 305",
     [](Fx& f) { f.x = 305; }},
    {"horizon-band", "61 wide straddling the horizon column at row 199, 6 high",
     [](Fx& f) { f.x = 280, f.w = 61, f.y = 199, f.lampH = 6; }, "7 high",
     [](Fx& f) { f.lampH = 7; }},
    {"horizon-band", "61 wide straddling the horizon column at row 199, 6 high",
     [](Fx& f) { f.x = 280, f.w = 61, f.y = 199, f.lampH = 6; }, "60 wide",
     [](Fx& f) { f.w = 60; }},
    {"horizon-band", "100 wide straddling the horizon column at row 199, 6 high",
     [](Fx& f) { f.x = 250, f.w = 100, f.y = 199, f.lampH = 6; }, "101 wide",
     [](Fx& f) { f.w = 101; }},
    {"horizon-band", "101 wide straddling the horizon column at row 184, 6 high",
     [](Fx& f) { f.x = 250, f.w = 101, f.y = 184, f.lampH = 6; }, "row 185",
     [](Fx& f) { f.y = 185; }},
    {"horizon-band", "86 wide below the horizon band at row 279, lamps of 7 (a gap of 72)",
     [](Fx& f) { f.x = 200, f.w = 86, f.y = 279, f.lampW = 7; }, "row 280",
     [](Fx& f) { f.y = 280; }},
    {"horizon-band", "86 wide below the horizon band at row 279, lamps of 7 (a gap of 72)",
     [](Fx& f) { f.x = 200, f.w = 86, f.y = 279, f.lampW = 7; }, "lamps of 8 and 7 (a gap of 71)",
     [](Fx& f) { f.left = MyRect{200, 279, 8, 8}, f.right = MyRect{280, 279, 7, 8}; }},
    {"horizon-band", "86 wide below the horizon band at row 279, lamps of 7 (a gap of 72)",
     [](Fx& f) { f.x = 200, f.w = 86, f.y = 279, f.lampW = 7; }, "85 wide",
     [](Fx& f) { f.w = 85; }},
    {"horizon-narrow-high-by-night", "49 wide at row 179, no red below",
     night([](Fx& f) { f.w = 49, f.y = 179, f.redBelow = 0; }), "50 wide",
     [](Fx& f) { f.w = 50; }},

    {"symmetry-black-centre-staggered-lamps", "a black centre, the right lamp below the left",
     [](Fx& f) {
       f.left = MyRect{290, 300, 12, 4}, f.right = MyRect{340, 304, 12, 4};
       // Lamps 4 high: the left covers rows 300 to 303 and the right rows 304 to 307, with no row
       // in common. The miss starts the right lamp at 303, so they share one row. The centre is 0.
       f.paintAtCentre(0, 0, 0);
     },
     "the lamps sharing a row", [](Fx& f) { f.right = MyRect{340, 303, 12, 4}; }},
    {"symmetry-black-centre-flat-high", "a black centre, 66 wide at row 190",
     night([](Fx& f) {
       f.w = 66, f.y = 190;
       // 0 at the centre, with the lamps at row 190.
       f.paintAtCentre(0, 0, 0);
     }),
     "row 200", [](Fx& f) { f.y = 200; }},
    {"symmetry-black-centre-wide", "a black centre, 76 wide",
     night([](Fx& f) {
       f.x = 250, f.w = 76;
       // 0 at the centre of a 76-wide pair from 250. The next case repaints it 3.
       f.paintAtCentre(0, 0, 0);
     }),
     "75 wide", [](Fx& f) { f.w = 75; }},
    {"symmetry-black-centre-wide", "a black centre, 76 wide",
     night([](Fx& f) {
       f.x = 250, f.w = 76;
       f.paintAtCentre(0, 0, 0);
     }),
     "a centre of 3", [](Fx& f) { f.paintAtCentre(0, 0, 3); }},

    {"bright-glare-beside-below", "lamps 8 and 3 high, a bright spot beside and below",
     night([](Fx& f) {
       f.left = MyRect{290, 300, 12, 8}, f.right = MyRect{340, 300, 12, 3};
       // The right lamp is 3 high, and 255 at (360, 318) lies right of it and below it.
       f.paint(360, 318, 255);
     }),
     "the spot at 200", [](Fx& f) { f.paint(360, 318, 200); }},

    {"bright-dark-around-right-of-centre", "76 wide ending 85 right of the lanes' top, dim lamps, dark around",
     night([](Fx& f) {
       f.x = 330, f.w = 76;
       f.then.push_back([](Scene& s, const MyRect& c) {
         // A box of 30 from 3 columns left and 3 rows above the car through c.x + c.width + 3 and
         // c.y + c.height + 2.
         s.fill(c.x - 3, c.y - 3, c.width + 7, c.height + 6, bgr(30, 30, 30));
       });
     }),
     "75 wide", [](Fx& f) { f.w = 75; }},
    {"bright-dark-around-right-of-centre", "76 wide ending 85 right of the lanes' top, dim lamps, dark around",
     night([](Fx& f) {
       f.x = 330, f.w = 76;
       f.then.push_back([](Scene& s, const MyRect& c) {
         // The same fire. This miss adds bright pixels inside the dark box.
         s.fill(c.x - 3, c.y - 3, c.width + 7, c.height + 6, bgr(30, 30, 30));
       });
     }),
     "three bright pixels on its bottom row", [](Fx& f) {
       f.then.push_back([](Scene& s, const MyRect& c) {
         // Six pixels of 200 along the car's bottom row from c.x, painted after the dark box.
         s.fill(c.x, c.y + c.height - 1, 6, 1, bgr(200, 200, 200));
       });
     }},
    {"bright-glare-above-off-lane", "right of the lane near the horizon, bright above, 49 red pixels",
     night([](Fx& f) {
       f.x = 400, f.y = 220, f.redPixels = 49;
       f.then.push_back([](Scene& s, const MyRect& c) {
         // A 41 x 9 block of 200 from c.x, covering rows c.y - 10 to c.y - 2.
         s.fill(c.x, c.y - 10, 41, 9, bgr(200, 200, 200));
       });
     }),
     "50 red pixels", [](Fx& f) { f.redPixels = 50; }},
    {"fill-left-lamp-dominates", "53 wide, lamps of 152 and 48 px, U 9",
     night([](Fx& f) {
       // Lamp areas of 19 × 8 = 152 and 6 × 8 = 48 pixels, with the right lamp starting at 338.
       f.left = MyRect{290, 300, 19, 8}, f.right = MyRect{338, 300, 6, 8}, f.U = 9;
     }),
     "U 10", [](Fx& f) { f.U = 10; }},
    {"fill-left-lamp-dominates-slim-box", "47 wide, lamps of 248 and 64 px, U 6",
     night([](Fx& f) {
       // Areas of 31 × 8 = 248 and 8 × 8 = 64 pixels. The miss shifts the right lamp one column
       // right, which widens the pair by one.
       f.left = MyRect{290, 300, 31, 8}, f.right = MyRect{330, 300, 8, 8}, f.U = 6;
     }),
     "48 wide", [](Fx& f) { f.right = MyRect{331, 300, 8, 8}; }},
    {"fill-left-lamp-dominates-left-of-horizon", "56 wide ending at 326, lamps of 248 and 72 px, U 6",
     night([](Fx& f) {
       // Areas of 248 and 9 × 8 = 72 pixels, from 270. The miss shifts the right lamp one column.
       f.left = MyRect{270, 300, 31, 8}, f.right = MyRect{318, 300, 9, 8}, f.U = 6;
     }),
     "57 wide", [](Fx& f) { f.right = MyRect{319, 300, 9, 8}; }},
    {"fill-dark-left-glaring-right-inside", "dark inside the left lamp's column, white at the right",
     [](Fx& f) { f.paintAtCentre(23, 0, 255); }, "220 at the right",
     [](Fx& f) { f.paintAtCentre(23, 0, 220); }},
    {"fill-mixed-dark-and-bright", "60 wide, half black and half white",
     [](Fx& f) {
       f.w = 60;
       // The left half of the car is black, and from the centre column onward it is white.
       f.then.push_back([](Scene& s, const MyRect& c) {
         s.fill(c.x, c.y, c.width / 2, c.height, bgr(0, 0, 0));
         s.fill(c.x + c.width / 2, c.y, c.width, c.height, bgr(255, 255, 255));
       });
     },
     "59 wide", [](Fx& f) { f.w = 59; }},
    {"fill-dark-left-glaring-right-inside", "from column 619, dark inside, white 8 from its right end",
     [](Fx& f) {
       f.left = MyRect{619, 300, 4, 8}, f.right = MyRect{630, 300, 4, 8};
       // The right lamp covers 630 to 633. A white pixel sits 8 columns left of c.x + c.width on
       // the centre row.
       f.then.push_back([](Scene& s, const MyRect& c) {
         s.fill(c.x + c.width - 8, c.y + c.height / 2, 1, 1, bgr(255, 255, 255));
       });
     },
     "from column 620",
     [](Fx& f) { f.left = MyRect{620, 300, 4, 8}, f.right = MyRect{631, 300, 4, 8}; }},
    {"fill-wide-flat-few-corners", "121 wide, 39 corners, U 7", [](Fx& f) { f.x = 200, f.w = 121, f.k = 39, f.U = 7; },
     "40 corners", [](Fx& f) { f.k = 40; }},
    {"last-wide-flat-under-tall-track", "151 wide, 7 high over a 139 x 16 stable car",
     night([](Fx& f) {
       // A stable car 139 x 16 from (205, 295), overlapping the pair, which is 7 high.
       f.x = 200, f.w = 151, f.lampH = 7, f.ov = 1, f.stable = MyRect{205, 295, 139, 16};
     }),
     "the stable car 140 wide", [](Fx& f) { f.stable = MyRect{205, 295, 140, 16}; }},

    {"last-tiny-lamp-no-track", "65 wide over lamps of 6 px", [](Fx& f) { f.w = 65, f.lampW = 3, f.lampH = 2; },
     "64 wide", [](Fx& f) { f.w = 64; }},
    {"last-tiny-lamp-no-track", "65 wide over lamps of 6 px", [](Fx& f) { f.w = 65, f.lampW = 3, f.lampH = 2; },
     "a stable car", [](Fx& f) { f.stable = MyRect{100, 300, 40, 8}; }},
    {"last-light-inside-staggered-lamps", "a further light, lamps 6 rows apart, 54 wide",
     night([](Fx& f) {
       f.w = 54, f.left = MyRect{290, 300, 12, 8}, f.right = MyRect{332, 306, 12, 8};
       // The right lamp is 6 rows below the left lamp, with a light at (310, 302).
       f.further = {MyRect{310, 302, 6, 6}};
     }),
     "5 rows apart", [](Fx& f) { f.right = MyRect{332, 305, 12, 8}; }},
    {"last-light-inside-flat-two-red", "a further light, 41 wide, 5 high, both blobs red",
     night([](Fx& f) {
       f.w = 41, f.lampH = 5, f.redLeft = 1, f.redRight = 1;
       // Both blobs are red, with a 4 x 4 light at (305, 300).
       f.further = {MyRect{305, 300, 4, 4}};
     }),
     "40 wide", [](Fx& f) { f.w = 40; }},
    {"last-light-inside-flat-one-red", "a further light, 49 wide, 7 high, one blob red",
     night([](Fx& f) {
       f.w = 49, f.lampH = 7, f.redLeft = 1, f.U = 29;
       // Blob 0 is red, the lamps are 7 high and U is 29.
       f.further = {MyRect{305, 300, 4, 4}};
     }),
     "50 wide", [](Fx& f) { f.w = 50; }},
    {"last-light-inside-narrow-one-red", "a further light, 39 wide, 6 high, one blob red",
     night([](Fx& f) {
       f.w = 39, f.lampH = 6, f.redRight = 1;
       // Blob 1 is red and the lamps are 6 high.
       f.further = {MyRect{305, 300, 4, 4}};
     }),
     "7 high", [](Fx& f) { f.lampH = 7; }},
    {"last-wide-flat-under-tall-track", "151 wide, 7 high over a 139 x 16 stable car",
     night([](Fx& f) {
       // The same stable car. This miss makes it 15 high instead of 16.
       f.x = 200, f.w = 151, f.lampH = 7, f.ov = 1, f.stable = MyRect{205, 295, 139, 16};
     }),
     "the stable car 15 high", [](Fx& f) { f.stable = MyRect{205, 295, 139, 15}; }},

    {"lanelines", "89 wide, 31 columns left of the lane line, like angles, 61 km/h, U 7",
     [](Fx& f) {
       f.x = leftLaneAt(304) - 31, f.w = 89, f.speed = 61, f.U = 7;
       // 89 wide, and the miss widens it to 90.
       f.record([](MY_CAR& c) { c.leftLaneAngle = 45.0f, c.rightLaneAngle = 45.0f; });
     },
     "90 wide", [](Fx& f) { f.w = 90; }},
    {"neighbour-dark-under-right-lamp", "over a track like it with U 150, dark under the right lamp",
     night([](Fx& f) {
       f.x = 250, f.ni = 2, f.w = 91, f.lampW = 26, f.ov = 1, f.U = 150, f.likeStable = 1;
       // Over the track and shaped like it, with U 150 and 80 five rows below the car's top.
       f.paintFromTop(Fx::kCentre, 5, 80);
     }),
     "U 151", [](Fx& f) { f.U = 151; }},
    // The bands above the car are the 30 rows up to its top row: a mirrored
    // row 31 rows above it is not read, one 30 rows above it is.
    {"symmetry-swinging-asymmetric-above-wide", "a mirrored row 31 rows above the car",
     knobsInTurn({kSymmetrySwingingAsymmetricAboveWide, mirroredRowAboveCar(31)}), "30 rows above",
     mirroredRowAboveCar(30)},
    {"symmetry-weak-mirror-young", "a mirrored row 31 rows above the car",
     knobsInTurn({kSymmetryWeakMirrorYoung, mirroredRowAboveCar(31)}), "30 rows above",
     mirroredRowAboveCar(30)},

    {"probe-flat-box-left-of-followed-car", "71 wide ending 21 left of the distance box, a last distance of 1",
     [](Fx& f) {
       f.w = 71;
       // A last distance of 1, which the miss sets to zero.
       f.record([](MY_CAR& c) { c.frameStartMode = 0, c.lastDistance = 1.0f, c.distanceBox.x = 341; });
     },
     "no last distance", [](Fx& f) { f.record([](MY_CAR& c) { c.lastDistance = 0.0f; }); }},
    {"probe-dark-above-few-corners", "66 wide ending at 315, 20 five rows above, 16 corners, U 9",
     [](Fx& f) {
       f.x = 250, f.w = 66, f.k = 16, f.U = 9;
       // The same fire as the other dark-above case. This miss raises U to 10.
       f.paintFromTop(Fx::kCentre, -5, 20);
     },
     "U 10", [](Fx& f) { f.U = 10; }},
    {"probe-dark-above-few-corners", "66 wide ending at 315, 24 five rows above, 16 corners, U 9",
     [](Fx& f) {
       f.x = 250, f.w = 66, f.k = 16, f.U = 9;
       // 24 five rows above the car, which the miss repaints 25.
       f.paintFromTop(Fx::kCentre, -5, 24);
     },
     "25 five rows above", [](Fx& f) { f.paintFromTop(Fx::kCentre, -5, 25); }},
    {"nightlane-dark-centre-unequal-lamps", "ending at column 619, lamps 17 and 9, 11 high, a bright left side",
     night([](Fx& f) {
       f.left = MyRect{535, 300, 17, 11}, f.right = MyRect{612, 300, 9, 11}, f.ni = 5;
       // The left lamp starts at 535 and the right lamp covers 612 to 620, 9 wide. 200 is painted
       // at (525, 305).
       f.paint(525, 305, 200);
     }),
     "ending at 620", [](Fx& f) {
       f.left = MyRect{536, 300, 17, 11}, f.right = MyRect{613, 300, 9, 11};
       // All three move one column right together.
       f.paint(526, 305, 200);
     }},
    {"fill-left-lamp-dominates-left-of-horizon", "56 wide ending at 330, lamps of 248 and 72 px, U 6",
     night([](Fx& f) {
       // From 275, with the right lamp at 323. The miss moves both lamps one column right.
       f.left = MyRect{275, 300, 31, 8}, f.right = MyRect{323, 300, 9, 8}, f.U = 6;
     }),
     "ending at 331", [](Fx& f) { f.left = MyRect{276, 300, 31, 8}, f.right = MyRect{324, 300, 9, 8}; }},
    {"fill-left-lamp-dominates-left-of-horizon", "56 wide ending at 326, lamps of 248 and 70 px, U 6",
     night([](Fx& f) {
       // The right lamp is 14 × 5 = 70 pixels from 313. The miss makes it 15 × 5 = 75 pixels from
       // 312, so its right end stays at 326.
       f.left = MyRect{270, 300, 31, 8}, f.right = MyRect{313, 300, 14, 5}, f.U = 6;
     }),
     "a right lamp of 75 px", [](Fx& f) { f.right = MyRect{312, 300, 15, 5}; }},
    {"fill-left-lamp-dominates-left-of-horizon", "56 wide ending at 326, lamps of 248 and 70 px, U 6",
     night([](Fx& f) {
       // The same fire. This miss raises U to 7.
       f.left = MyRect{270, 300, 31, 8}, f.right = MyRect{313, 300, 14, 5}, f.U = 6;
     }),
     "U 7", [](Fx& f) { f.U = 7; }},

    // Lamps 4 rows apart on a 99-wide car; a further light level with the
    // right lamp makes with it a pair whose rows are one gray each (mirror
    // correlation 1). The car's own correlation comes from its other
    // columns: `matching` of the first 40 columns on the lower rows alike
    // their row, 108 of 196 mirrored pairs alike on the upper rows.
    {"tilted", "a level pair inside, the tilted car's mirror correlation 0.1085", kTiltedCar,
     "0.1165", tiltedCarFace(1)},
    {"tilted", "a level pair inside, the tilted car's mirror correlation 0.1085", kTiltedCar,
     "no light between the lamps", [](Fx& f) { f.further.clear(); }},

    // Rows that read the picture: the profile's swings, the mirror
    // correlation of the car and of the bands above and below it, the road
    // below, and further lights in and around the car.
    {"swings-wide-on-lit-road-right", "101 wide, its left lamp ending at 321, a road of 81 below, 21 turns", kSwingsWideOnLitRoadRight, "the lamp ending at 320",
     [](Fx& f) { f.x = 309; }},
    {"swings-wide-on-lit-road-right", "101 wide, its left lamp ending at 321, a road of 81 below, 21 turns", kSwingsWideOnLitRoadRight, "20 turns", turnsInCar(20)},
    {"swings-wide-on-lit-road-right", "101 wide, its left lamp ending at 321, a road of 81 below, 21 turns", kSwingsWideOnLitRoadRight, "a road of 80",
     [](Fx& f) { f.m = 80; }},
    {"swings-wide-on-lit-road-right", "101 wide, its left lamp ending at 321, a road of 81 below, 21 turns", kSwingsWideOnLitRoadRight, "100 wide",
     [](Fx& f) { f.w = 100; }},
    {"swings-many-turns-narrow-crowded", "99 wide, 31 turns, 5 inner lights, U 4", kSwingsManyTurnsNarrowCrowded, "30 turns", turnsInCar(30)},
    {"swings-many-turns-narrow-crowded", "99 wide, 31 turns, 5 inner lights, U 4", kSwingsManyTurnsNarrowCrowded, "U 5",
     [](Fx& f) { f.U = 5; }},
    {"swings-many-turns-narrow-crowded", "99 wide, 31 turns, 5 inner lights, U 4", kSwingsManyTurnsNarrowCrowded, "100 wide",
     [](Fx& f) { f.w = 100; }},
    {"swings-many-turns-narrow-crowded", "99 wide, 31 turns, 5 inner lights, U 4", kSwingsManyTurnsNarrowCrowded, "4 inner lights",
     [](Fx& f) { f.ni = 4; }},
    {"probe-lit-road-mid-width-far-right", "91 wide ending at 401, a road of 81 below, 21 turns", kProbeLitRoadMidWidthFarRight, "ending at 400",
     [](Fx& f) { f.x = 310; }},
    {"probe-lit-road-mid-width-far-right", "91 wide ending at 401, a road of 81 below, 21 turns", kProbeLitRoadMidWidthFarRight, "20 turns", turnsInCar(20)},
    {"probe-lit-road-mid-width-far-right", "91 wide ending at 401, a road of 81 below, 21 turns", kProbeLitRoadMidWidthFarRight, "over the track with U 31",
     [](Fx& f) { f.ov = 1, f.U = 31; }},
    {"probe-lit-road-mid-width-far-right", "149 wide ending at 408, a road of 81 below, 21 turns",
     knobsInTurn({night([](Fx& f) { f.x = 260, f.w = 149, f.m = 81; }), turnsInCar(21)}), "150 wide",
     [](Fx& f) { f.w = 150; }},
    {"probe-wide-flat-swinging-left", "141 wide from 200, 9 swings", kProbeWideFlatSwingingLeft,
     "8 swings", swingsInCar(8)},
    {"probe-wide-flat-swinging-left", "141 wide from 200, 9 swings", kProbeWideFlatSwingingLeft,
     "from 245", [](Fx& f) { f.x = 245; }},
    {"probe-wide-flat-swinging-left", "141 wide from 200, 9 swings", kProbeWideFlatSwingingLeft,
     "12 high", [](Fx& f) { f.lampH = 12; }},
    {"probe-narrow-swinging-dark-flat-below", "64 wide at row 190, 8 swings, 20 and 24 at 4 and 14 rows below", kProbeNarrowSwingingDarkFlatBelow,
     "25 at 14 rows below", grayUnderCar(14, 25)},
    {"probe-narrow-swinging-dark-flat-below", "64 wide at row 190, 8 swings, 20 and 24 at 4 and 14 rows below", kProbeNarrowSwingingDarkFlatBelow,
     "30 and 30", knobsInTurn({grayUnderCar(4, 30), grayUnderCar(14, 30)})},
    {"probe-narrow-swinging-dark-flat-below", "64 wide at row 190, 8 swings, 20 and 24 at 4 and 14 rows below", kProbeNarrowSwingingDarkFlatBelow,
     "7 swings", swingsInCar(7)},
    {"probe-narrow-swinging-dark-flat-below", "64 wide at row 190, 8 swings, 20 and 24 at 4 and 14 rows below", kProbeNarrowSwingingDarkFlatBelow,
     "at the lanes' top row", [](Fx& f) { f.y = 200; }},
    {"probe-narrow-swinging-dark-flat-below", "64 wide at row 190, 8 swings, 20 and 24 at 4 and 14 rows below", kProbeNarrowSwingingDarkFlatBelow,
     "U 24", [](Fx& f) { f.U = 24; }},
    {"probe-narrow-swinging-asymmetric", "64 wide, 8 swings, U 8, 0.14 symmetric below", kProbeNarrowSwingingAsymmetric, "0.15 symmetric below",
     [](Fx& f) { f.belowSymmetry = 0.15f; }},
    {"probe-narrow-swinging-asymmetric", "64 wide, 8 swings, U 8, 0.14 symmetric below", kProbeNarrowSwingingAsymmetric, "U 9",
     [](Fx& f) { f.U = 9; }},
    {"probe-narrow-swinging-asymmetric", "64 wide, 8 swings, U 8, 0.14 symmetric below", kProbeNarrowSwingingAsymmetric, "7 swings", swingsInCar(7)},

    {"gap-above-confirmed-car-asymmetric", "lopsided, bottom 207, a confirmed car from row 213", kGapAboveConfirmedCarAsymmetric,
     "the confirmed car from row 212", [](Fx& f) {
       // Only the box's top row moves, by one, through a second record that runs after the fire's
       // record.
       f.record([](MY_CAR& c) { c.confirmedCarBox.y = 212; });
     }},
    {"gap-above-confirmed-car-asymmetric", "lopsided, bottom 207, a confirmed car from row 213", kGapAboveConfirmedCarAsymmetric,
     "a last distance", [](Fx& f) { f.record([](MY_CAR& c) { c.lastDistance = 1.0f; }); }},
    {"gap-above-confirmed-car-asymmetric", "mirror correlation 0.24, bottom 207, a confirmed car from row 213",
     knobsInTurn({[](Fx& f) {
            f.y = 200;
            // The same confirmed car below, this time over a mirrored car with 130 alike pairs.
            f.record([](MY_CAR& c) { c.confirmedCarBox = MyRect{280, 213, 80, 20}; });
          },
          mirroredCar(130)}),
     "0.257", mirroredCar(132)},
    {"gap-wide-flat-lamp-asymmetric", "151 wide, lopsided, lamps 9 high", kGapWideFlatLampAsymmetric, "lamps 10 high",
     [](Fx& f) { f.lampH = 10; }},
    {"gap-wide-flat-lamp-asymmetric", "151 wide, lopsided, lamps 9 high", kGapWideFlatLampAsymmetric, "150 wide",
     [](Fx& f) { f.w = 150; }},

    {"bottom-red-right-of-narrow-pair", "49 wide, red 210 at 4 and 9 columns right of it", kBottomRedRightOfNarrowPair,
     "50 wide", [](Fx& f) { f.w = 50; }},
    {"bottom-red-right-of-narrow-pair", "49 wide, red 210 at 4 and 9 columns right of it", kBottomRedRightOfNarrowPair,
     "red 200 at 9 columns right",
     carPixel([](const MyRect& c) { return c.x + c.width + 9; }, carCentreRow, bgr(200, 20, 20))},
    {"bottom-red-right-of-narrow-pair", "49 wide, red 210 at 4 and 9 columns right of it", kBottomRedRightOfNarrowPair,
     "a centre of red 70", carCentreGray(70)},
    {"bottom-red-left-of-narrow-pair", "49 wide from 290, lopsided, red 210 at 5 and 10 columns left of it", kBottomRedLeftOfNarrowPair,
     "50 wide", [](Fx& f) { f.w = 50; }},
    {"bottom-red-left-of-narrow-pair", "49 wide from 290, lopsided, red 210 at 5 and 10 columns left of it", kBottomRedLeftOfNarrowPair,
     "red 200 at 10 columns left", carPixel([](const MyRect& c) { return c.x - 10; }, carCentreRow, bgr(200, 20, 20))},
    {"bottom-red-left-of-narrow-pair", "49 wide from 31, lopsided, red 210 at 5 and 10 columns left of it",
     knobsInTurn({night([](Fx& f) { f.x = 31, f.w = 49; }), lopsidedCar(),
          carPixel([](const MyRect& c) { return c.x - 5; }, carCentreRow, bgr(210, 20, 20)),
          carPixel([](const MyRect& c) { return c.x - 10; }, carCentreRow, bgr(210, 20, 20))}),
     "from 30", [](Fx& f) { f.x = 30; }},
    {"bottom-red-left-of-narrow-pair", "49 wide from 290, mirror correlation 0.14, red 210 beside",
     knobsInTurn({night([](Fx& f) { f.w = 49; }), mirroredCar(96),
          carPixel([](const MyRect& c) { return c.x - 5; }, carCentreRow, bgr(210, 20, 20)),
          carPixel([](const MyRect& c) { return c.x - 10; }, carCentreRow, bgr(210, 20, 20))}),
     "0.167", mirroredCar(98)},
    {"bottom-red-left-of-flat-pair", "69 wide from 31, 8 high, lopsided with a centre of 10, red 100 at 5 columns left", kBottomRedLeftOfFlatPair,
     "from 30", [](Fx& f) { f.x = 30; }},
    {"bottom-red-left-of-flat-pair", "69 wide from 31, 8 high, lopsided with a centre of 10, red 100 at 5 columns left", kBottomRedLeftOfFlatPair,
     "70 wide", [](Fx& f) { f.w = 70; }},
    {"bottom-red-left-of-flat-pair", "69 wide from 31, 8 high, lopsided with a centre of 10, red 100 at 5 columns left", kBottomRedLeftOfFlatPair,
     "10 high", [](Fx& f) { f.lampH = 10; }},
    {"bottom-red-left-of-flat-pair", "69 wide from 31, 8 high, lopsided with a centre of 10, red 100 at 5 columns left", kBottomRedLeftOfFlatPair,
     "a centre of 20", carCentreGray(20)},
    {"bottom-red-left-of-flat-pair", "69 wide from 31, 8 high, lopsided with a centre of 10, red 100 at 5 columns left", kBottomRedLeftOfFlatPair,
     "red 60 at 5 columns left", carPixel([](const MyRect& c) { return c.x - 5; }, carCentreRow, bgr(60, 30, 30))},
    {"bottom-wide-flat-off-lane", "121 wide far right of the lane, no red below, brighter 5 rows under the centre", kBottomWideFlatOffLane,
     "120 wide", [](Fx& f) { f.w = 120; }},
    {"bottom-wide-flat-off-lane", "121 wide far right of the lane, no red below, brighter 5 rows under the centre", kBottomWideFlatOffLane,
     "the centre as bright", carCentreGray(60)},
    {"bottom-wide-flat-off-lane", "121 wide far right of the lane, no red below, brighter 5 rows under the centre", kBottomWideFlatOffLane,
     "12 high", [](Fx& f) { f.lampH = 12; }},

    {"profile-narrow-asymmetric-swinging-below", "54 wide at row 190, lopsided, 3 swings below, U 9", kProfileNarrowAsymmetricSwingingBelow, "2 swings below",
     swingsUnderCar(2)},
    {"profile-narrow-asymmetric-swinging-below", "54 wide at row 190, lopsided, 3 swings below, U 9", kProfileNarrowAsymmetricSwingingBelow, "55 wide",
     [](Fx& f) { f.w = 55; }},
    {"profile-narrow-asymmetric-swinging-below", "54 wide at row 190, lopsided, 3 swings below, U 9", kProfileNarrowAsymmetricSwingingBelow, "U 10",
     [](Fx& f) { f.U = 10; }},
    {"profile-narrow-asymmetric-swinging-below", "54 wide at row 190, mirror correlation 0.037, 3 swings below",
     knobsInTurn({[](Fx& f) { f.w = 54, f.y = 190; }, mirroredCar(98), swingsUnderCar(3)}), "0.058", mirroredCar(100)},
    {"profile-asymmetric-busy-below", "69 wide at row 190, lopsided, 4 swings below, U 9", kProfileAsymmetricBusyBelow, "3 swings below",
     swingsUnderCar(3)},
    {"profile-asymmetric-busy-below", "69 wide at row 190, lopsided, 4 swings below, U 9", kProfileAsymmetricBusyBelow, "70 wide",
     [](Fx& f) { f.w = 70; }},
    {"profile-asymmetric-busy-below", "69 wide at row 190, lopsided, 4 swings below, U 9", kProfileAsymmetricBusyBelow, "at the horizon row",
     [](Fx& f) { f.y = 200; }},
    {"profile-asymmetric-thin-left-lamp", "a 6 x 11 left lamp at row 190, lopsided, 3 swings below, U 15", kProfileAsymmetricThinLeftLamp,
     "a 6 x 10 left lamp", [](Fx& f) { f.left = MyRect{290, 190, 6, 10}; }},
    {"profile-asymmetric-thin-left-lamp", "a 6 x 11 left lamp at row 190, lopsided, 3 swings below, U 15", kProfileAsymmetricThinLeftLamp,
     "a 7 x 12 left lamp", [](Fx& f) { f.left = MyRect{290, 190, 7, 12}; }},
    {"profile-asymmetric-thin-left-lamp", "a 6 x 11 left lamp at row 190, lopsided, 3 swings below, U 15", kProfileAsymmetricThinLeftLamp,
     "U 16", [](Fx& f) { f.U = 16; }},
    {"profile-asymmetric-thin-left-lamp", "a 6 x 11 left lamp at row 190, lopsided, 3 swings below, U 15", kProfileAsymmetricThinLeftLamp,
     "2 swings below", swingsUnderCar(2)},
    {"profile-narrow-swinging-at-night", "54 wide, 6 swings, U 8, 0.22 symmetric below", kProfileNarrowSwingingAtNight, "U 9",
     [](Fx& f) { f.U = 9; }},
    {"profile-narrow-swinging-at-night", "54 wide, 6 swings, U 8, 0.22 symmetric below", kProfileNarrowSwingingAtNight, "5 swings", swingsInCar(5)},
    {"profile-narrow-swinging-at-night", "54 wide, 6 swings, U 8, 0.22 symmetric below", kProfileNarrowSwingingAtNight, "0.23 symmetric below",
     [](Fx& f) { f.belowSymmetry = 0.23f; }},
    {"profile-narrow-swinging-at-night", "54 wide, 6 swings, U 8, 0.22 symmetric below", kProfileNarrowSwingingAtNight, "55 wide",
     [](Fx& f) { f.w = 55; }},
    {"profile-flat-swinging-at-night", "5 high at row 190, 6 swings", kProfileFlatSwingingAtNight,
     "6 high", [](Fx& f) { f.lampH = 6; }},
    {"profile-flat-swinging-at-night", "5 high at row 190, 6 swings", kProfileFlatSwingingAtNight,
     "5 swings", swingsInCar(5)},
    {"profile-flat-swinging-at-night", "5 high at row 190, 6 swings", kProfileFlatSwingingAtNight,
     "at the horizon row", [](Fx& f) { f.y = 200; }},
    {"profile-flat-swinging-at-night", "5 high at row 190, 6 swings", kProfileFlatSwingingAtNight,
     "50 wide", [](Fx& f) { f.w = 50; }},
    {"profile-flat-busy-below-at-night", "at row 189, 6 swings below", kProfileFlatBusyBelowAtNight,
     "row 190", [](Fx& f) { f.y = 190; }},
    {"profile-flat-busy-below-at-night", "at row 189, 6 swings below", kProfileFlatBusyBelowAtNight,
     "5 swings below", swingsUnderCar(5)},
    {"profile-flat-busy-below-at-night", "at row 189, 6 swings below", kProfileFlatBusyBelowAtNight,
     "9 high", [](Fx& f) { f.lampH = 9; }},
    {"profile-flat-busy-below-at-night", "99 wide at row 189, 6 swings below",
     knobsInTurn({night([](Fx& f) { f.x = 250, f.w = 99, f.y = 189; }), swingsUnderCar(6)}), "100 wide", [](Fx& f) { f.w = 100; }},

    // Further lights: the pair's gap starts at column 302 for 12-wide lamps
    // from 290, the car's centre is column 320.
    {"neighbour-light-in-gap-by-day", "a light in the gap 10 columns off the centre, U 19", kNeighbourLightInGapByDay, "U 20", [](Fx& f) { f.U = 20; }},
    {"neighbour-light-in-gap-by-day", "a light in the gap 10 columns off the centre, U 19", kNeighbourLightInGapByDay, "the light on the centre",
     [](Fx& f) { f.further = {MyRect{316, 300, 8, 8}}; }},
    {"neighbour-light-in-gap-by-day", "101 wide with a light in the gap 26 columns off the centre",
     [](Fx& f) { f.x = 250, f.w = 101, f.further = {MyRect{270, 300, 8, 8}}; }, "over the track",
     [](Fx& f) { f.ov = 1; }},
    {"neighbour-crowded-mismatched", "lamps 31 and 6 wide (mismatch 6.17), 4 inner lights, 3 below", kNeighbourCrowdedMismatched,
     "lamps 30 and 6 wide (6)", [](Fx& f) { f.left = MyRect{250, 300, 30, 8}; }},
    {"neighbour-crowded-mismatched", "lamps 31 and 6 wide (mismatch 6.17), 4 inner lights, 3 below", kNeighbourCrowdedMismatched,
     "3 inner lights", [](Fx& f) { f.ni = 3; }},
    {"neighbour-crowded-mismatched", "lamps 31 and 6 wide (mismatch 6.17), 4 inner lights, 3 below", kNeighbourCrowdedMismatched,
     "2 below", [](Fx& f) { f.nd = 2; }},
    {"neighbour-light-inside-far-off-centre", "from 200 with a light inside, U 29", kNeighbourLightInsideFarOffCentre, "U 30",
     [](Fx& f) { f.U = 30; }},
    {"neighbour-light-inside-far-off-centre", "from 200 with a light inside, U 29", kNeighbourLightInsideFarOffCentre, "from 240",
     [](Fx& f) { f.x = 240, f.further = {MyRect{255, 302, 6, 6}}; }},
    {"neighbour-light-inside-far-off-centre", "from 200 with a light inside, U 29", kNeighbourLightInsideFarOffCentre, "14 high",
     [](Fx& f) { f.lampH = 14; }},
    {"neighbour-light-inside-far-off-centre", "ending at 401 with a light inside, U 29",
     night([](Fx& f) { f.x = 341, f.U = 29, f.further = {MyRect{360, 302, 6, 6}}; }), "ending at 400",
     [](Fx& f) { f.x = 340; }},
    {"neighbour-light-inside-far-off-centre", "from 200 with a light inside, nothing below",
     knobsInTurn({night([](Fx& f) { f.x = 200, f.U = 30, f.further = {MyRect{215, 302, 6, 6}}; }), carCentreGray(70)}),
     "no light inside", [](Fx& f) { f.further.clear(); }},
    {"neighbour-intersecting-lights", "lamps 12 and 16 wide, two 12-wide lights inside, nothing below", kNeighbourIntersectingLights,
     "one light inside", [](Fx& f) { f.further = {MyRect{305, 300, 12, 8}}; }},
    {"neighbour-intersecting-lights", "lamps 12 and 16 wide, two 12-wide lights inside, nothing below", kNeighbourIntersectingLights,
     "a dark centre (the road-below test fails)", carCentreGray(59)},
    {"neighbour-light-inside-swinging-off-horizon", "from 312 with a light inside, 17 turns, U 37", kNeighbourLightInsideSwingingOffHorizon,
     "from 311", [](Fx& f) { f.x = 311; }},
    {"neighbour-light-inside-swinging-off-horizon", "from 312 with a light inside, 17 turns, U 37", kNeighbourLightInsideSwingingOffHorizon,
     "16 turns", turnsInCar(16)},
    {"neighbour-light-inside-swinging-off-horizon", "from 312 with a light inside, 17 turns, U 37", kNeighbourLightInsideSwingingOffHorizon,
     "U 38", [](Fx& f) { f.U = 38; }},
    {"neighbour-light-inside-swinging-off-horizon", "from 312 with a light inside, 17 turns, U 37", kNeighbourLightInsideSwingingOffHorizon,
     "45 wide", [](Fx& f) { f.w = 45; }},
    {"neighbour-intersecting-symmetric-lights",
     "68 wide, lamps 12 and 20 wide, a 12-wide light inside making a symmetric pair with the left lamp", kNeighbourIntersectingSymmetricLights,
     "no light inside", [](Fx& f) { f.further.clear(); }},
    {"neighbour-intersecting-symmetric-lights",
     "68 wide, lamps 12 and 20 wide, a 12-wide light inside making a symmetric pair with the left lamp", kNeighbourIntersectingSymmetricLights,
     "70 wide", [](Fx& f) { f.right = MyRect{416, 300, 22, 8}; }},
    {"neighbour-light-inside-mid-width-off-horizon", "81 wide from 317 with a light inside, U 29", kNeighbourLightInsideMidWidthOffHorizon, "from 316",
     [](Fx& f) { f.x = 316; }},
    {"neighbour-light-inside-mid-width-off-horizon", "81 wide from 317 with a light inside, U 29", kNeighbourLightInsideMidWidthOffHorizon, "80 wide",
     [](Fx& f) { f.w = 80; }},
    {"neighbour-light-inside-mid-width-off-horizon", "81 wide from 317 with a light inside, U 29", kNeighbourLightInsideMidWidthOffHorizon, "U 30",
     [](Fx& f) { f.U = 30; }},
    {"neighbour-light-inside-mid-width-off-horizon", "89 wide from 317 with a light inside, U 29",
     night([](Fx& f) { f.x = 317, f.w = 89, f.U = 29, f.further = {MyRect{330, 302, 6, 6}}; }), "90 wide",
     [](Fx& f) { f.w = 90; }},
    {"neighbour-light-inside-swinging-mid-width", "86 wide from 289 with a light inside, 21 turns, U 29", kNeighbourLightInsideSwingingMidWidth,
     "from 288", [](Fx& f) { f.x = 288; }},
    {"neighbour-light-inside-swinging-mid-width", "86 wide from 289 with a light inside, 21 turns, U 29", kNeighbourLightInsideSwingingMidWidth,
     "20 turns", turnsInCar(20)},
    {"neighbour-light-inside-swinging-mid-width", "86 wide from 289 with a light inside, 21 turns, U 29", kNeighbourLightInsideSwingingMidWidth,
     "85 wide", [](Fx& f) { f.w = 85; }},
    {"neighbour-light-inside-narrow-red", "64 wide from 312, 14-wide lamps, one red, a light inside, 9 turns, U 39", kNeighbourLightInsideNarrowRed,
     "13-wide lamps", [](Fx& f) { f.lampW = 13; }},
    {"neighbour-light-inside-narrow-red", "64 wide from 312, 14-wide lamps, one red, a light inside, 9 turns, U 39", kNeighbourLightInsideNarrowRed,
     "no red lamp", [](Fx& f) { f.redLeft = 0; }},
    {"neighbour-light-inside-narrow-red", "64 wide from 312, 14-wide lamps, one red, a light inside, 9 turns, U 39", kNeighbourLightInsideNarrowRed,
     "8 turns", turnsInCar(8)},
    {"neighbour-light-inside-narrow-red", "64 wide from 312, 14-wide lamps, one red, a light inside, 9 turns, U 39", kNeighbourLightInsideNarrowRed,
     "U 40", [](Fx& f) { f.U = 40; }},
    {"neighbour-light-inside-narrow-red", "64 wide from 312, 14-wide lamps, one red, a light inside, 9 turns, U 39", kNeighbourLightInsideNarrowRed,
     "from 311", [](Fx& f) { f.x = 311; }},
    {"neighbour-light-inside-unequal-blobs", "lamps 23 and 12 wide, a light inside, 8 turns, nothing below", kNeighbourLightInsideUnequalBlobs,
     "lamps 22 and 12", [](Fx& f) { f.left = MyRect{291, 300, 22, 8}; }},
    {"neighbour-light-inside-unequal-blobs", "lamps 23 and 12 wide, a light inside, 8 turns, nothing below", kNeighbourLightInsideUnequalBlobs,
     "7 turns", turnsInCar(7, 60)},
    {"neighbour-light-inside-unequal-blobs", "lamps 23 and 12 wide, a light inside, 8 turns, nothing below", kNeighbourLightInsideUnequalBlobs,
     "a centre of 50", turnsInCar(8, 50)},
    {"neighbour-light-inside-wider-than-track", "80 wide over a 61-wide stable car (1.31), lamps 32 and 6, 8 turns", kNeighbourLightInsideWiderThanTrack,
     "a 62-wide stable car (1.29)", [](Fx& f) { f.stable = MyRect{250, 300, 62, 8}; }},
    {"neighbour-light-inside-wider-than-track", "80 wide over a 61-wide stable car (1.31), lamps 32 and 6, 8 turns", kNeighbourLightInsideWiderThanTrack,
     "lamps 31 and 6", [](Fx& f) { f.left = MyRect{250, 300, 31, 8}; }},
    {"neighbour-light-inside-wider-than-track", "80 wide over a 61-wide stable car (1.31), lamps 32 and 6, 8 turns", kNeighbourLightInsideWiderThanTrack,
     "7 turns", turnsInCar(7)},
    {"neighbour-light-inside-wider-than-track", "80 wide over a 61-wide stable car (1.31), lamps 32 and 6, 8 turns", kNeighbourLightInsideWiderThanTrack,
     "a 60-wide stable car", [](Fx& f) { f.stable = MyRect{250, 300, 60, 8}; }},
    {"neighbour-nothing-below-wide-lamp", "lamps 26 and 12, 4 inner lights, nothing below", kNeighbourNothingBelowWideLamp,
     "lamps 25 and 12", [](Fx& f) { f.left = MyRect{291, 300, 25, 8}; }},
    {"neighbour-nothing-below-wide-lamp", "lamps 26 and 12, 4 inner lights, nothing below", kNeighbourNothingBelowWideLamp,
     "3 inner lights", [](Fx& f) { f.ni = 3; }},
    {"neighbour-nothing-below-wide-lamp", "lamps 26 and 12, 4 inner lights, nothing below", kNeighbourNothingBelowWideLamp,
     "U 40", [](Fx& f) { f.U = 40; }},
    {"neighbour-nothing-below-crowded-narrow", "59 wide, 5 inner lights, nothing below", kNeighbourNothingBelowCrowdedNarrow, "60 wide", [](Fx& f) { f.w = 60; }},
    {"neighbour-nothing-below-crowded-narrow", "59 wide, 5 inner lights, nothing below", kNeighbourNothingBelowCrowdedNarrow, "4 inner lights", [](Fx& f) { f.ni = 4; }},
    {"neighbour-nothing-below-crowded-narrow", "59 wide, 5 inner lights, nothing below", kNeighbourNothingBelowCrowdedNarrow, "a dark centre", carCentreGray(59)},
    {"neighbour-nothing-below-very-crowded", "79 wide, 8 inner lights, nothing below, U 39", kNeighbourNothingBelowVeryCrowded, "7 inner lights",
     [](Fx& f) { f.ni = 7; }},
    {"neighbour-nothing-below-very-crowded", "79 wide, 8 inner lights, nothing below, U 39", kNeighbourNothingBelowVeryCrowded, "80 wide",
     [](Fx& f) { f.w = 80; }},
    {"neighbour-nothing-below-very-crowded", "79 wide, 8 inner lights, nothing below, U 39", kNeighbourNothingBelowVeryCrowded, "U 40",
     [](Fx& f) { f.U = 40; }},
    {"neighbour-flat-above-vanishing-row", "61 wide ending at 323, 4 high, bottom 203, U 49",
     night([](Fx& f) { f.x = 263, f.y = 200, f.lampH = 4, f.U = 49; }), "ending at 324",
     [](Fx& f) { f.x = 264; }},

    // 60 wide is 14.3 m away, 59 wide 14.6 m.
    {"nightlane-near-outside-lane-swinging", "60 wide ending at 309, bottom 207, 8 swings, a plain road below, 2 inner lights", kNightlaneNearOutsideLaneSwinging, "1 inner light",
     [](Fx& f) { f.ni = 1; }},
    {"nightlane-near-outside-lane-swinging", "60 wide ending at 309, bottom 207, 8 swings, a plain road below, 2 inner lights", kNightlaneNearOutsideLaneSwinging, "59 km/h",
     [](Fx& f) { f.speed = 59; }},
    {"nightlane-near-outside-lane-swinging", "60 wide ending at 330 with 6-wide lamps, bottom 207, 8 swings, a plain road below, 2 inner lights",
     knobsInTurn({night([](Fx& f) { f.x = 271, f.y = 200, f.w = 60, f.lampW = 6, f.ni = 2; }), swingsInCar(8, 60)}), "ending at 331",
     [](Fx& f) { f.x = 272; }},
    {"nightlane-near-outside-lane-swinging", "60 wide ending at 309, bottom 207, 8 swings, a plain road below, 2 inner lights", kNightlaneNearOutsideLaneSwinging, "59 wide",
     [](Fx& f) { f.w = 59; }},
    {"nightlane-near-outside-lane-swinging", "60 wide ending at 309, bottom 207, 8 swings, a plain road below, 2 inner lights", kNightlaneNearOutsideLaneSwinging, "bottom 208",
     [](Fx& f) { f.y = 201; }},
    {"nightlane-near-outside-lane-swinging", "60 wide ending at 309, bottom 207, 8 swings, a plain road below, 2 inner lights", kNightlaneNearOutsideLaneSwinging, "7 swings",
     swingsInCar(7, 60)},

    {"structure-vertical-edges", "81 wide on a face with edge-free runs of 14 columns, U 29", kStructureVerticalEdges, "runs of 15", edgeFaceOverCar(15)},
    {"structure-vertical-edges", "81 wide on a face with edge-free runs of 14 columns, U 29", kStructureVerticalEdges, "U 30", [](Fx& f) { f.U = 30; }},
    {"structure-vertical-edges", "119 wide on a face with edge-free runs of 14 columns",
     knobsInTurn({[](Fx& f) { f.x = 250, f.w = 119; }, edgeFaceOverCar(14)}), "120 wide", [](Fx& f) { f.w = 120; }},
    {"structure-fence", "a blue bar 20 rows above the car", kStructureFence,
     "B 140 in the bar", carPixel(carCentreColumn, [](const MyRect& c) { return c.y - 20; }, bgr(100, 100, 140))},
    {"structure-fence", "a blue bar 20 rows above the car", kStructureFence,
     "50 wide", [](Fx& f) { f.w = 50; }},
    // A darker, bigger car ahead across the horizon column from row 350.
    {"structure-bigger-car-in-centre", "ending at 299 with a black centre, a bigger car in the centre", kStructureBiggerCarInCentre,
     "ending at 300", [](Fx& f) { f.x = 240; }},
    {"structure-bigger-car-in-centre", "ending at 299 with a black centre, a bigger car in the centre", kStructureBiggerCarInCentre,
     "a centre of 36", carCentreGray(36)},
    {"structure-bigger-car-in-centre", "ending at 299 with a black centre, a bigger car in the centre", kStructureBiggerCarInCentre,
     "no car in the centre", rowPaint([](Scene& s, const MyRect&) { s.fill(290, 350, 61, 31, bgr(110, 110, 110)); })},

    {"horizon-bad-shadow", "49 wide, bright 2010 4 rows below, 1510 above and further below", kHorizonBadShadow,
     "2009 4 rows below", carPixel(carCentreColumn, [](const MyRect& c) { return c.y + c.height + 4; }, pixelOfBrightness(2009))},
    {"horizon-bad-shadow", "49 wide, bright 2010 4 rows below, 1510 above and further below", kHorizonBadShadow,
     "50 wide", [](Fx& f) { f.w = 50; }},
    {"horizon-two-cars", "at row 190, white 9 columns right of the car, U 13", kHorizonTwoCars,
     "220 there", carPixel([](const MyRect& c) { return c.x + c.width + 9; }, [](const MyRect& c) { return c.y + 2; },
                          bgr(220, 220, 220))},
    {"horizon-two-cars", "at row 190, white 9 columns right of the car, U 13", kHorizonTwoCars,
     "U 14", [](Fx& f) { f.U = 14; }},
    {"horizon-two-cars", "at row 190, white 9 columns right of the car, U 13", kHorizonTwoCars,
     "at the horizon row", [](Fx& f) { f.y = 200; }},

    {"symmetry-weak-mirror-young", "by day, the car and the band above lopsided, U 29", kSymmetryWeakMirrorYoung, "U 30", [](Fx& f) { f.U = 30; }},
    {"symmetry-weak-mirror-young", "by day, the car and the band above lopsided, U 29", kSymmetryWeakMirrorYoung, "the band above mirrored (0.301)",
     mirroredBandAbove(566)},
    {"symmetry-weak-mirror-young", "by day, the car lopsided, the band above mirrored (0.297)",
     knobsInTurn({[](Fx& f) { f.U = 29; }, lopsidedCar(), mirroredBandAbove(564)}), "the car mirrored (0.314)", mirroredCar(138)},
    {"symmetry-weak-mirror-young", "at night, the car and the band above lopsided, U 29", kSymmetryWeakMirrorYoungAtNight, "U 30", [](Fx& f) { f.U = 30; }},
    {"symmetry-weak-mirror-young", "at night, the car and the band above lopsided, U 29", kSymmetryWeakMirrorYoungAtNight, "the band above plain",
     plainBandAbove()},
    {"symmetry-flat-weak-mirror", "5 high, the car and the band above lopsided", kSymmetryFlatWeakMirror, "6 high", [](Fx& f) { f.lampH = 6; }},
    {"symmetry-flat-weak-mirror", "5 high, the car and the band above lopsided", kSymmetryFlatWeakMirror, "55 wide", [](Fx& f) { f.w = 55; }},
    {"symmetry-flat-weak-mirror", "5 high, the car lopsided, the band above mirrored (0.366)",
     knobsInTurn({[](Fx& f) { f.lampH = 5; }, lopsidedCar(), mirroredBandAbove(594)}), "0.370", mirroredBandAbove(596)},
    {"symmetry-swinging-plain-below", "91 wide, 36 turns, the band above lopsided, 100 and 114 below", kSymmetrySwingingPlainBelow,
     "35 turns", knobsInTurn({turnsInCar(35), grayUnderCar(-1, 100)})},
    {"symmetry-swinging-plain-below", "91 wide, 36 turns, the band above lopsided, 100 and 114 below", kSymmetrySwingingPlainBelow,
     "115 at 30 rows below the centre",
     carPixel(carCentreColumn, [](const MyRect& c) { return c.y + c.height / 2 + 30; }, bgr(115, 115, 115))},
    {"symmetry-swinging-plain-below", "91 wide, 36 turns, the band above lopsided, 100 and 114 below", kSymmetrySwingingPlainBelow,
     "70 on the bottom row", knobsInTurn({grayUnderCar(-1, 70), carPixel(carCentreColumn, [](const MyRect& c) {
                                    // The centre column 30 rows below the centre row is repainted
                                    // 70 along with the car's bottom row.
                                    return c.y + c.height / 2 + 30;
                                  }, bgr(70, 70, 70))})},
    {"symmetry-swinging-plain-below", "91 wide, 36 turns, the band above lopsided, 100 and 114 below", kSymmetrySwingingPlainBelow,
     "90 wide", [](Fx& f) { f.w = 90; }},
    {"symmetry-swinging-asymmetric-above-wide", "131 wide, lamps 20 and 12 wide 17 high, 29 turns, the band above lopsided", kSymmetrySwingingAsymmetricAboveWide,
     "16 high", [](Fx& f) { f.left = MyRect{200, 300, 20, 16}, f.right = MyRect{320, 300, 12, 16}; }},
    {"symmetry-swinging-asymmetric-above-wide", "131 wide, lamps 20 and 12 wide 17 high, 29 turns, the band above lopsided", kSymmetrySwingingAsymmetricAboveWide,
     "28 turns", turnsInCar(28)},
    {"symmetry-swinging-asymmetric-above-wide", "131 wide, lamps 20 and 12 wide 17 high, 29 turns, the band above lopsided", kSymmetrySwingingAsymmetricAboveWide,
     "lamps 20 and 13", [](Fx& f) { f.right = MyRect{319, 300, 13, 17}; }},
    {"symmetry-swinging-asymmetric-above-wide", "131 wide, lamps 20 and 12 wide 17 high, 29 turns, the band above lopsided", kSymmetrySwingingAsymmetricAboveWide,
     "1 inner light", [](Fx& f) { f.ni = 1; }},
    {"symmetry-swinging-asymmetric-above-mid-width", "101 wide, lamps 20 and 12 wide 19 high, 21 turns, the band above lopsided", kSymmetrySwingingAsymmetricAboveMidWidth,
     "100 wide", [](Fx& f) { f.right = MyRect{339, 300, 12, 19}; }},
    {"symmetry-swinging-asymmetric-above-mid-width", "101 wide, lamps 20 and 12 wide 19 high, 21 turns, the band above lopsided", kSymmetrySwingingAsymmetricAboveMidWidth,
     "18 high", [](Fx& f) { f.left = MyRect{250, 300, 20, 18}, f.right = MyRect{340, 300, 12, 18}; }},
    {"symmetry-swinging-asymmetric-above-mid-width", "101 wide, lamps 20 and 12 wide 19 high, 21 turns, the band above lopsided", kSymmetrySwingingAsymmetricAboveMidWidth,
     "20 turns", turnsInCar(20)},
    {"symmetry-swinging-asymmetric-above-mid-width", "101 wide, lamps 20 and 12 wide 19 high, 21 turns, the band above lopsided", kSymmetrySwingingAsymmetricAboveMidWidth,
     "2 inner lights", [](Fx& f) { f.ni = 2; }},
    {"symmetry-asymmetric-unequal-heights", "lamps 13 and 6 high, the car and the band above lopsided", kSymmetryAsymmetricUnequalHeights,
     "lamps 13 and 7 high", [](Fx& f) { f.right = MyRect{339, 300, 12, 7}; }},
    {"symmetry-asymmetric-unequal-heights", "lamps 13 and 6 high, the car and the band above lopsided, over the track with U 19",
     knobsInTurn({night([](Fx& f) {
            // Over the track with U 19, which the miss raises to 20.
            f.left = MyRect{290, 300, 12, 13}, f.right = MyRect{339, 300, 12, 6}, f.ov = 1, f.U = 19;
          }),
          lopsidedCar(), lopsidedBandAbove()}),
     "U 20", [](Fx& f) { f.U = 20; }},
    {"symmetry-asymmetric-unequal-heights", "lamps 13 and 6 high, the car and the band above lopsided", kSymmetryAsymmetricUnequalHeights,
     "12 high", [](Fx& f) { f.left = MyRect{290, 300, 12, 12}; }},
    {"symmetry-asymmetric-lamps-barely-level", "the right lamp from row 306 under a left one ending at 307, mirror 0.097", kSymmetryAsymmetricLampsBarelyLevel,
     "the right lamp from row 305", [](Fx& f) { f.right = MyRect{339, 305, 12, 8}; }},
    {"symmetry-asymmetric-lamps-barely-level", "the right lamp from row 306 under a left one ending at 307, mirror 0.097", kSymmetryAsymmetricLampsBarelyLevel,
     "mirror 0.108", mirroredCar(216)},
    {"symmetry-mirror-at-ceiling-wide", "121 wide, mirror 0.019 on the car and 0.699 above", kSymmetryMirrorAtCeilingWide, "0.057 on the car", mirroredCar(222)},
    {"symmetry-mirror-at-ceiling-wide", "121 wide, mirror 0.019 on the car and 0.699 above", kSymmetryMirrorAtCeilingWide, "0.701 above", mirroredBandAbove(1480)},
    {"symmetry-mirror-at-ceiling-wide", "121 wide, mirror 0.019 on the car and 0.699 above", kSymmetryMirrorAtCeilingWide, "120 wide",
     [](Fx& f) { f.w = 120; }},
    {"symmetry-weak-mirror-light-inside", "a light inside, the car and the band above lopsided", kSymmetryWeakMirrorLightInside,
     "the light left of the car", [](Fx& f) { f.further = {MyRect{270, 302, 6, 6}}; }},
    {"symmetry-weak-mirror-light-inside", "a light inside, the car and the band above lopsided", kSymmetryWeakMirrorLightInside,
     "the band above plain",
     plainBandAbove()},
    {"symmetry-wide-asymmetric-lit-below", "101 wide, lopsided, 0.098 above, a shadow ending a row above the road read", kSymmetryWideAsymmetricLitBelow,
     "the shadow a row longer", rowPaint([](Scene& s, const MyRect& c) {
       // The shadow is one row longer than the fire's shadow.
       s.fill(c.x, c.y + c.height, c.width, c.width / 2 + c.height / 2 - c.height + 1, bgr(20, 20, 20));
     })},
    {"symmetry-wide-asymmetric-lit-below", "101 wide, lopsided, 0.098 above, a shadow ending a row above the road read", kSymmetryWideAsymmetricLitBelow,
     "the band above lopsided (0)", lopsidedBandAbove()},
    {"symmetry-wide-asymmetric-lit-below", "101 wide, lopsided, 0.098 above, a shadow ending a row above the road read", kSymmetryWideAsymmetricLitBelow,
     "100 wide", [](Fx& f) { f.w = 100; }},

    {"bright-off-lane-lit-above", "off the lane near the horizon, one bright pixel above, 4 red pixels", kBrightOffLaneLitAbove,
     "5 red pixels", [](Fx& f) { f.redPixels = 5; }},
    {"bright-off-lane-lit-above", "off the lane near the horizon, one bright pixel above, 4 red pixels", kBrightOffLaneLitAbove,
     "red below", [](Fx& f) { f.redBelow = 1; }},
    {"bright-off-lane-lit-above", "off the lane near the horizon, one bright pixel above, 4 red pixels", kBrightOffLaneLitAbove,
     "the pixel at 150", carPixel([](const MyRect& c) { return c.x; }, [](const MyRect& c) { return c.y - 10; }, bgr(150, 150, 150))},
    {"bright-side-lights-dark-top", "59 wide at row 190 over its shadow, a side light, U 9", kBrightSideLightsDarkTop, "no side light",
     [](Fx& f) { f.sideLights = 0; }},
    {"bright-side-lights-dark-top", "59 wide at row 190 over its shadow, a side light, U 9", kBrightSideLightsDarkTop, "U 10",
     [](Fx& f) { f.U = 10; }},
    {"bright-side-lights-dark-top", "59 wide at row 190 over its shadow, a side light, U 9", kBrightSideLightsDarkTop,
     "50 on the top row 10 left of the centre",
     carPixel([](const MyRect& c) { return c.x + c.width / 2 - 10; }, [](const MyRect& c) { return c.y; }, bgr(50, 50, 50))},
    {"bright-side-lights-dark-top", "59 wide at row 190 over its shadow, a side light, U 9", kBrightSideLightsDarkTop,
     "no shadow below", rowPaint([](Scene& s, const MyRect& c) {
       // Repaints the shadow row with the road's 110 across the whole frame, removing the shadow.
       s.fill(0, c.y + c.height + 9, s.w, 1, bgr(110, 110, 110));
     })},
    {"bright-shadow-glare-above", "59 wide at row 190 over its shadow, 16 bright samples above", kBrightShadowGlareAbove,
     "15 samples", rowPaint([](Scene& s, const MyRect& c) { s.fill(c.x + 30, c.y - 10, 1, 1, bgr(20, 20, 20)); })},
    {"bright-shadow-glare-above", "59 wide at row 190 over its shadow, 16 bright samples above", kBrightShadowGlareAbove,
     "over the track with U 21", [](Fx& f) { f.ov = 1, f.U = 21; }},
    {"bright-shadow-glare-above", "59 wide at row 190 over its shadow, 16 bright samples above", kBrightShadowGlareAbove,
     "5 red pixels", [](Fx& f) { f.redPixels = 5; }},
    {"bright-shadow-light-in-gap", "59 wide at row 190 over its shadow, a light in the gap", kBrightShadowLightInGap,
     "no light", [](Fx& f) { f.further.clear(); }},
    {"bright-shadow-light-in-gap", "59 wide at row 190 over its shadow, a light in the gap", kBrightShadowLightInGap,
     "shaped like the stable car", [](Fx& f) { f.likeStable = 1; }},
    {"bright-dark-left-lamp-glaring-right", "71 wide at row 289, 2 inner lights, 2 below, a dim left lamp", kBrightDarkLeftLampGlaringRight,
     "a left lamp of 80",
     carPixel([](const MyRect& c) { return c.x + 6; }, [](const MyRect& c) { return c.y + 4; }, bgr(80, 80, 80))},
    {"bright-dark-left-lamp-glaring-right", "71 wide at row 289, 2 inner lights, 2 below, a dim left lamp", kBrightDarkLeftLampGlaringRight,
     "at row 290", [](Fx& f) { f.y = 290; }},
    {"bright-dark-left-lamp-glaring-right", "71 wide at row 289, 2 inner lights, 2 below, a dim left lamp", kBrightDarkLeftLampGlaringRight,
     "a right lamp of 250",
     carPixel([](const MyRect& c) { return c.x + c.width - 5; }, [](const MyRect& c) { return c.y + 4; },
             bgr(250, 250, 250))},

    {"fill-mirror-at-ceiling-narrow", "by day 49 wide, mirror 0.048 on the car and 0.029 above", kFillMirrorAtCeilingNarrow, "0.075 above", mirroredBandAbove(374)},
    {"fill-mirror-at-ceiling-narrow", "by day 49 wide, mirror 0.048 on the car and 0.029 above", kFillMirrorAtCeilingNarrow, "0.119 on the car", mirroredCar(94)},
    {"fill-mirror-at-ceiling-narrow", "at night 49 wide, mirror 0.048 on the car and 0.029 above",
     knobsInTurn({night([](Fx& f) { f.w = 49; }), mirroredCar(88), mirroredBandAbove(358)}), "the car without correlation",
     lopsidedCar()},
    {"fill-few-corners-nothing-below", "by day, 9 corners, a plain road below", [](Fx& f) { f.k = 9; }, "10 corners",
     [](Fx& f) { f.k = 10; }},
    {"fill-few-corners-nothing-below", "at night, 4 corners, a plain road below", kFillFewCornersNothingBelow, "5 corners", [](Fx& f) { f.k = 5; }},
    {"fill-few-corners-nothing-below", "at night, 4 corners, a plain road below", kFillFewCornersNothingBelow, "a dark centre", carCentreGray(59)},
    {"fill-wide-swinging-left-of-centre", "141 wide from 199, 11 swings", kFillWideSwingingLeftOfCentre, "from 200", [](Fx& f) { f.x = 200; }},
    {"fill-wide-swinging-left-of-centre", "141 wide from 199, 11 swings", kFillWideSwingingLeftOfCentre, "10 swings", swingsInCar(10)},
    {"fill-wide-swinging-left-of-centre", "141 wide from 199, 11 swings", kFillWideSwingingLeftOfCentre, "140 wide", [](Fx& f) { f.w = 140; }},
    // A red pixel on the centre column of the car, dark above it and bright
    // road below: pavement whatever the gap.
    {"fill-pavement", "12-wide lamps over red paint", kFillPavement,
     "an 11-wide left lamp", [](Fx& f) { f.left = MyRect{290, 300, 11, 8}; }},
    {"fill-pavement", "12-wide lamps over red paint", kFillPavement,
     "an 11-wide right lamp", [](Fx& f) { f.right = MyRect{340, 300, 11, 8}; }},

    {"last-red-paint-above", "59 wide, 11 red pixels 30 rows above, a lopsided road below", kLastRedPaintAbove,
     "10 red pixels", rowPaint([](Scene& s, const MyRect& c) { s.fill(c.x + 10, c.y - 30, 1, 1, bgr(80, 80, 80)); })},
    {"last-red-paint-above", "59 wide, 11 red pixels 30 rows above, a lopsided road below", kLastRedPaintAbove,
     "60 wide", [](Fx& f) { f.w = 60; }},
    {"last-red-paint-above", "59 wide, 11 red pixels 30 rows above, a lopsided road below", kLastRedPaintAbove,
     "a road below alike on both sides", rowPaint([](Scene& s, const MyRect& c) {
       // From the car's bottom row to the frame's last row, each row is one gray from 100 to 104
       // depending on the row, across the car's full width.
       for (int r = c.y + c.height - 1; r < s.h; ++r) s.fill(c.x, r, c.width, 1, bgr(100 + r % 5, 100 + r % 5, 100 + r % 5));
     })},
    {"last-outside-area-of-interest", "outside the area at its centre row, no stable car",
     knobsInTurn({night([](Fx&) {}), rowPaint([](Scene&, const MyRect& c) {
            // Writes entries 2 and 3 of the global areaOfInterest table for the car's centre row.
            // This runs inside measure, before the probe reads.
            areaOfInterest[c.y + c.height / 2][2] = 0;
            areaOfInterest[c.y + c.height / 2][3] = 10;
          })}),
     "a stable car 1 wide", [](Fx& f) { f.stable = MyRect{100, 300, 1, 8}; }},
    {"gap-shallow-dark-gap", "44 wide from 21, a centre 30 darker than both sides, U 19",
     night([](Fx& f) {
       // From column 21: the left pixel of 90 lands at c.x - 10 = 11. The miss moves the car to
       // 20, putting that pixel at column 10.
       f.x = 21, f.w = 44, f.lampW = 10, f.U = 19;
       f.then.push_back([](Scene& s, const MyRect& c) {
         const int cy = c.y + c.height / 2;
         s.fill(c.x + c.width / 2, cy, 1, 1, bgr(60, 60, 60));
         s.fill(c.x - 10, cy, 1, 1, bgr(90, 90, 90));
         s.fill(c.x + c.width + 9, cy, 1, 1, bgr(90, 90, 90));
       });
     }),
     "from 20", [](Fx& f) { f.x = 20; }},
};

// gtest finds this overload through the parameter's namespace and prints each case's row and fires
// text instead of raw bytes.
void PrintTo(const RejectionRowCase& r, std::ostream* os) { *os << r.row << " fires: " << r.fires; }

// Parameterised over RejectionRowCase; each instance is one entry of kCases.
class RejectionRow : public ::testing::TestWithParam<RejectionRowCase> {};

TEST_P(RejectionRow, FiresJustInsideItsBoundsAndMissesJustOutside) {
  const RejectionRowCase& r = GetParam();
  {
    SCOPED_TRACE(std::string(r.row) + " fires: " + r.fires);
    // A fresh Fx for each half, so the fire's pushed paints are not doubled when the miss half
    // runs fire again.
    Fx f;
    r.fire(f);
    EXPECT_TRUE(f.holds(r.row));
  }
  {
    SCOPED_TRACE(std::string(r.row) + " misses: " + r.misses);
    Fx f;
    r.fire(f);
    // The miss only adds to or overrides what fire set. Its paints come later in the list and win
    // wherever they touch the same pixel.
    r.miss(f);
    EXPECT_FALSE(f.holds(r.row));
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, RejectionRow, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RejectionRowCase>& i) {
                           std::string n = i.param.row;
                           // Row ids contain '-', which gtest does not accept in test names.
                           for (char& ch : n)
                             if (ch == '-') ch = '_';
                           // The index makes the names unique, since many entries share a row.
                           return n + "_" + std::to_string(i.index);
                         });

// The probe's own measures on the same small road.
struct MeasureCase {
  // One probe measure check: a description, a knob that shapes the Fx, a reader that takes one
  // value from the probe, and the value expected.
  const char* what;
  Knob set;
  std::function<double(cascade::Probe&)> read;
  double expected;
};

// Each adapter turns one probe measure into a double so measure can return it. Boolean results
// become 1 or 0.
double coincides(cascade::Probe& p) { return p.coincides(); }
double theta(cascade::Probe& p) { return p.theta(); }
double closer(cascade::Probe& p) { return p.closerThanBest(); }
double brightBelow(cascade::Probe& p) { return p.brightBelow(); }
double brightAbove(cascade::Probe& p) { return p.brightAbove(); }
double litRoad(cascade::Probe& p) { return p.litRoad(); }

// A stable car 8 high at any x, y and width. The candidate stays the default day pair.
Knob stableAt(int sx, int sy, int sw) {
  return [=](Fx& f) { f.stable = MyRect{sx, sy, sw, 8}; };
}
// Sets night, the candidate's width and an 8-high stable car.
Knob nightStableAt(int sx, int sy, int sw, int w) {
  return [=](Fx& f) {
    f.night = true;
    f.w = w;
    f.stable = MyRect{sx, sy, sw, 8};
  };
}
// Three bright pixels at rows `r`, `r` + 2, `r` + 4 of column `c`, or along
// row `r` at columns `c`, `c` + 2, `c` + 4, counted from the car's box.
Knob brightDots(bool down, int dc, int dr, int carY = 300) {
  // At night, with the lamps' top row at carY.
  return [=](Fx& f) {
    f.night = true;
    f.y = carY;
    f.then.push_back([=](Scene& s, const MyRect& c) {
      // A box of 30 around the car, so that near it only the three dots are bright.
      s.fill(c.x - 3, c.y - 3, c.width + 7, c.height + 6, bgr(30, 30, 30));
      // The dots are 2 apart: down column c.x + dc from row c.y + dr, or along row c.y + dr from
      // column c.x + dc.
      for (int k = 0; k < 3; ++k)
        s.fill(c.x + dc + (down ? 0 : 2 * k), c.y + dr + (down ? 2 * k : 0), 1, 1,
               bgr(200, 200, 200));
    });
  };
}
// The bottom rows: gray `g` on row H - 50 and a greenish pixel at (`c`, `r`).
Knob litBy(int g, int c, int r) {
  // At night. The default pair stays in place and only these two paints are added.
  return [=](Fx& f) {
    f.night = true;
    f.then.push_back([=](Scene& s, const MyRect&) {
      // Row H - 50 is the first row that measure's lit-road paint would cover. Here it is a single
      // row of gray g.
      s.fill(0, s.h - 50, s.w, 1, bgr(g, g, g));
      // A greenish pixel, (100, 120, 100), at the absolute position (c, r).
      s.fill(c, r, 1, 1, bgr(100, 120, 100));
    });
  };
}

// Each pair of cases moves one bound by one step: the stable car's x from 350 to 351, its y from
// 307 to 308, a width from 100 to 101, or a gray from 81 to 80.
const MeasureCase kMeasures[] = {
    // The car is (290, 300) 61 x 8, its right end at 350.
    {"a stable car sharing one column, 87 wide", stableAt(350, 300, 87), coincides, 1},
    {"a stable car just right of it", stableAt(351, 300, 87), coincides, 0},
    {"a stable car 88 wide (62 / 89 below 0.7)", stableAt(350, 300, 88), coincides, 0},
    {"a stable car sharing its bottom row", stableAt(350, 307, 87), coincides, 1},
    {"a stable car just below it", stableAt(350, 308, 87), coincides, 0},
    {"no stable car", [](Fx&) {}, coincides, 0},
    {"101 wide by day", [](Fx& f) { f.x = 250, f.w = 101; }, theta, -0.04},
    {"100 wide by day", [](Fx& f) { f.x = 250, f.w = 100; }, theta, 0.0},
    {"at night over a coinciding stable car", nightStableAt(350, 300, 87, 61), theta, -0.6},
    {"at night 101 wide beside the stable car", nightStableAt(500, 300, 87, 101), theta, -0.04},
    {"no best match yet", stableAt(100, 300, 60), closer, 1},
    {"as close to the stable width as the best",
     [](Fx& f) {
       // A stable car 60 wide, a candidate of 50 and a best of 50: the candidate and the best are
       // both 10 from the stable width.
       f.stable = MyRect{100, 300, 60, 8}, f.w = 50, f.bestW = 50;
     },
     closer, 1},
    {"farther from the stable width than the best",
     [](Fx& f) {
       // The candidate is 49 wide, 11 from the stable width, against the best's 10.
       f.stable = MyRect{100, 300, 60, 8}, f.w = 49, f.bestW = 50;
     },
     closer, 0},
    {"no stable car, a best match", [](Fx& f) { f.w = 20, f.bestW = 50; }, closer, 1},
    {"a stable car 1 wide, the best as wide, the candidate 50 wide",
     [](Fx& f) {
       // With a 1-wide stable car and a best of the same width, the 50-wide candidate is 49 away,
       // farther than the best's 0.
       f.stable = MyRect{100, 300, 1, 8}, f.w = 50, f.bestW = 1;
     },
     closer, 0},
    // Every second row and column from the bottom row down 8 rows.
    {"dots down the first column from 8 rows below the top", brightDots(true, 0, 7 + 4),
     brightBelow, 3},
    {"dots along the last counted row", brightDots(false, 0, 7 + 8), brightBelow, 3},
    {"dots along the row after it", brightDots(false, 0, 7 + 9), brightBelow, 0},
    {"dots down the last column", brightDots(true, 60, 7), brightBelow, 3},
    {"dots down the column after it", brightDots(true, 61, 7), brightBelow, 0},
    {"dots below a car whose band ends 11 rows above the frame's end", brightDots(true, 0, 7, 452),
     brightBelow, 3},
    {"dots below a car whose band ends 10 rows above", brightDots(true, 0, 7, 453), brightBelow, 0},
    {"dots along the first row above", brightDots(false, 0, -10), brightAbove, 3},
    {"dots along the row above that", brightDots(false, 0, -11), brightAbove, 0},
    {"dots down the column of a car at row 21", brightDots(true, 0, -10, 21), brightAbove, 3},
    {"dots above a car at row 20", brightDots(true, 0, -10, 20), brightAbove, 0},
    {"81 on row H - 50, greenish at the bottom centre", litBy(81, 320, 475), litRoad, 1},
    {"80 on row H - 50", litBy(80, 320, 475), litRoad, 0},
    {"greenish at a third of the width", litBy(81, 213, 475), litRoad, 1},
    {"greenish at a quarter of the width", litBy(81, 160, 475), litRoad, 0},
    {"greenish a row higher", litBy(81, 320, 474), litRoad, 0},
};

void PrintTo(const MeasureCase& m, std::ostream* os) { *os << m.what; }

class ProbeMeasure : public ::testing::TestWithParam<MeasureCase> {};

TEST_P(ProbeMeasure, TakesItsValueFromTheRightPixelsAndBounds) {
  // Each case starts from the Fx defaults and changes only what its knob sets.
  Fx f;
  GetParam().set(f);
  // One tolerance serves every case: the 0 and 1 results as well as theta's -0.04 and -0.6.
  EXPECT_NEAR(f.measure(GetParam().read), GetParam().expected, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Probe, ProbeMeasure, ::testing::ValuesIn(kMeasures),
                         [](const ::testing::TestParamInfo<MeasureCase>& i) {
                           // The descriptions contain spaces and punctuation, so the names use the
                           // index.
                           return "case_" + std::to_string(i.index);
                         });

// When a row that fires also drops the stable car: over the track, with a
// stable car of any width.
TEST(RejectionRows, TheDarkGapRowDropsAStableCarItOverlaps) {
  struct Case {
    const char* what;
    Knob set;
    bool drops;
  };
  // The row is looked up once, and the test stops if it is absent.
  const cascade::Row* row = findRow("gap-dark-centre-bright-below");
  ASSERT_NE(row, nullptr);
  // The first two cases differ only in ov. The third keeps ov but has no stable car, so the drop
  // needs both conditions.
  const Case cases[] = {
      {"a stable car 1 wide, over the track",
       [](Fx& f) { f.stable = MyRect{300, 180, 1, 8}, f.ov = 1; }, true},
      {"not over the track", [](Fx& f) { f.stable = MyRect{300, 180, 1, 8}, f.ov = 0; }, false},
      {"no stable car", [](Fx& f) { f.ov = 1; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fx f;
    // Night for every case, matching the row's listed time.
    f.night = true;
    c.set(f);
    // Reads effectWhen, the condition for the drop, rather than holds.
    EXPECT_EQ(f.measure([&](cascade::Probe& p) { return row->effectWhen(p) ? 1.0 : 0.0; }),
              c.drops ? 1.0 : 0.0);
  }
}

// The displacing flag ends when a stable match brings the best value below
// the flag's value, not when it only equals it.
TEST(RejectionRows, TheDisplacingFlagEndsOnlyBelowItsValue) {
  struct Case {
    float best;
    bool stays;
  };
  // 2.5 equals displacingValue and 2.4 is below it.
  for (const Case& c : {Case{2.5f, true}, Case{2.4f, false}}) {
    SCOPED_TRACE(c.best);
    // A call over a 640-wide frame, flagged as displacing with value 2.5.
    PairingCall call(640);
    call.displacing = true;
    call.displacingValue = 2.5f;
    call.best.value = c.best;
    // afterStableMatch is the step under test: it decides from best.value whether the flag stays.
    call.afterStableMatch();
    EXPECT_EQ(call.displacing, c.stays);
  }
}

// The day rows that wait for the shadow detector's search around its best
// candidate: by day they hold unless that search is the caller.
TEST(RejectionRows, DayRowsSkipTheShadowSearchsCalls) {
  // Callers 0 and 2 are expected to reach the row, and only caller 3 skips it.
  for (int caller : {0, 2, 3}) {
    SCOPED_TRACE(caller);
    Scene s(false);
    // lightsCaller is set on the car before the pair is built.
    static_cast<lightrig::Rig&>(s).car.lightsCaller = caller;
    // 121 wide with 7-wide lamps that are not red.
    const CascadeCandidate c = s.pair(MyRect{230, 300, 7, 8}, MyRect{345, 300, 7, 8});
    // Paints both 7 x 8 lamp boxes with 40 so they read as dim.
    s.fill(230, 300, 7, 8, bgr(40, 40, 40));
    s.fill(345, 300, 7, 8, bgr(40, 40, 40));
    // s.fired runs the whole cascade and names the row that fired. For caller 3, any other result
    // passes.
    if (caller == 3)
      EXPECT_NE(s.fired(c), "bottom-wide-tiny-dim-lamps");
    else
      EXPECT_EQ(s.fired(c), "bottom-wide-tiny-dim-lamps");
  }
}

// A candidate whose blob indices leave the frame's list is rejected before
// any row reads a blob.
TEST(RejectionRows, ACandidateWithoutItsTwoBlobsIsRejected) {
  Scene s(false);
  // A pair from 284 and 344, each 12 x 8, that the whole cascade keeps, as the last check
  // confirms.
  const CascadeCandidate good = s.pair(MyRect{284, 300, 12, 8}, MyRect{344, 300, 12, 8});
  // Each break damages one thing: a null blob list, an index below zero, or an index equal to
  // count, one past the last blob.
  std::vector<std::function<void(CascadeCandidate&)>> breaks = {
      [](CascadeCandidate& c) { c.lights = nullptr; }, [](CascadeCandidate& c) { c.i = -1; },
      [](CascadeCandidate& c) { c.j = -1; }, [](CascadeCandidate& c) { c.i = c.count; },
      [](CascadeCandidate& c) { c.j = c.count; }};
  for (std::size_t k = 0; k < breaks.size(); ++k) {
    SCOPED_TRACE(k);
    // A fresh copy of the good candidate for each break, so the breaks do not add up.
    CascadeCandidate c = good;
    breaks[k](c);
    PairingCall call(s.w);
    const CascadeVerdict v = s.id->rejectCandidate(c, call);
    EXPECT_TRUE(v.rejected);
    // verdictRow names the row that rejected the candidate, which must be "blobs" for every break.
    EXPECT_EQ(Scene::verdictRow(v), "blobs");
  }
  // The unbroken candidate is kept, so the rejections above come from the breaks alone.
  EXPECT_EQ(s.fired(good), "kept");
}

}  // namespace
