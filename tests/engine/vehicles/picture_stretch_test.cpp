// The stretched copy of the light stage: the reference form against the
// curve, and the sixteen-pixel form against the reference on pictures that
// hold every byte value in every channel, at every length of the last,
// partial block and from an unaligned start.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/primitives/red_light_model.h"
#include "engine/vehicles/picture_stretch.h"

namespace {

class PictureStretch : public ::testing::Test {
 protected:
  void SetUp() override { initExpArray(); }

  // Word i holds i in B, 255 - i in G, 7 i in R and 3 i in A (all modulo
  // 256), so every channel meets every value; the rest is noise.
  static std::vector<uint32_t> everyValue(size_t n) {
    std::vector<uint32_t> p(n);
    std::mt19937 rng(11);
    for (size_t i = 0; i < n; ++i) {
      const uint32_t v = static_cast<uint32_t>(i & 0xff);
      p[i] = i < 256 ? ((3 * v & 0xff) << 24) | ((7 * v & 0xff) << 16) | ((255 - v) << 8) | v
                     : rng();
    }
    return p;
  }
};

// Only the colour bytes are written: the work picture's alpha stays as it
// was, whatever the frame's alpha.
TEST_F(PictureStretch, TheReferenceTakesEachColourThroughTheCurveAndLeavesAlpha) {
  const uint32_t in[] = {0x12ff8000u, 0x00000000u, 0xff0180feu};
  uint32_t out[3] = {0x00000000u, 0x7f000000u, 0xa5ffffffu};
  stretchPictureScalar(in, out, 3);
  EXPECT_EQ(out[0], 0x00fe1001u);
  EXPECT_EQ(out[1], 0x7f010101u);
  EXPECT_EQ(out[2], 0xa50110f9u);
}

TEST_F(PictureStretch, EveryFormWritesTheReferencesBytes) {
  const std::vector<uint32_t> frame = everyValue(256 + 3 * 16 + 7);
  const bool wide = stretchPictureWide(frame.data(), std::vector<uint32_t>(16).data(), 16);
  for (size_t start : {size_t{0}, size_t{1}}) {
    for (size_t n = 0; n + start <= frame.size(); n += (n < 40 ? 1 : 37)) {
      SCOPED_TRACE(testing::Message() << "start " << start << ", " << n << " pixels");
      std::vector<uint32_t> want(n + 1, 0xdeadbeefu), got(n + 1, 0xdeadbeefu),
          chosen(n + 1, 0xdeadbeefu);
      stretchPictureScalar(frame.data() + start, want.data(), static_cast<long>(n));
      stretchPicture(frame.data() + start, chosen.data(), static_cast<long>(n));
      EXPECT_EQ(chosen, want);
      if (wide) {
        ASSERT_TRUE(stretchPictureWide(frame.data() + start, got.data(), static_cast<long>(n)));
        // Nothing past the last pixel is written.
        EXPECT_EQ(got, want);
      }
    }
  }
  if (!wide) GTEST_SKIP() << "this processor has no AVX-512 VBMI: only the reference ran";
}

}  // namespace
