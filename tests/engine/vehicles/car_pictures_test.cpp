// How the real pictures of cars ahead are brought to the engine's camera
// frame: their optical axis and horizon must land where a level phone has
// them.

#include <gtest/gtest.h>

#include "tests/engine/vehicles/car_pictures.h"

namespace {

// A small box where the pictures' axis meets their horizon lands at the
// camera frame's centre, where a level phone has both; the picture's own
// centre lands beside it, by their offset at the frame's scale.
TEST(CarPictures, TheAxisAndHorizonLandWhereALevelPhoneHasThem) {
  const double scale = velmora::cameraScale(1280, car_pictures::kFov);
  struct Case {
    double x, y;            // picture point
    double frameX, frameY;  // where its box's centre must land
  } cases[] = {
      {car_pictures::kPrincipalX, car_pictures::kHorizonRow, 480.0, 270.0},
      {640.0, 360.0, 480.0 - 35.58 * scale, 270.0 + 23.0 * scale},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    MyRect box{};
    ASSERT_TRUE(car_pictures::mapBoxToCamera(1280, 720, static_cast<int>(c.x) - 20,
                                             static_cast<int>(c.y) - 20,
                                             static_cast<int>(c.x) + 20,
                                             static_cast<int>(c.y) + 20, box));
    EXPECT_NEAR(box.x + 0.5 * box.width, c.frameX, 1.5);
    EXPECT_NEAR(box.y + 0.5 * box.height, c.frameY, 1.5);
  }
}

}  // namespace
