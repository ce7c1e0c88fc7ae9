// The JPEG decoder's size limit and its row-by-row damage check.

#include "platform/jpeg.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The limit is checked against the header before anything of the picture's
// size is allocated: a picture of exactly the limit decodes, one pixel
// fewer allowed refuses it. The damage check reads every row (so a cut
// stream fails) without keeping the picture.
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

  EXPECT_TRUE(platform::jpegDecodesCleanly(jpeg.data(), jpeg.size(), 256));
  EXPECT_FALSE(platform::jpegDecodesCleanly(jpeg.data(), jpeg.size(), 255));
  EXPECT_FALSE(platform::jpegDecodesCleanly(jpeg.data(), jpeg.size() - 40, 256));
  EXPECT_FALSE(platform::jpegDecodesCleanly(jpeg.data(), 0, 256));
}

}  // namespace
