/*
 * Tests for the detectCrash engine object: its start values, the followed-car record and buffers
 * its parts share, buffer sizes set by the first frame's dimensions, the followed-car record's
 * copy, and how engineReset treats the global object. Every test runs between two engineReset
 * calls, so none sees state left by another.
 */
#include "engine/vehicles/detect_crash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "engine/frame/engine_reset.h"
#include "engine/lanes/find_lanes.h"
#include "engine/primitives/scene_tables.h"
#include "engine/vehicles/shadow_detector.h"

namespace {

// SetUp and TearDown both reset, so a global DetectCrash set in one test is gone before the next
// begins.
class EngineObjectTest : public ::testing::Test {
 protected:
  void SetUp() override { engineReset(); }
  void TearDown() override { engineReset(); }
};

TEST_F(EngineObjectTest, StartValuesAfterConstruction) {
  DetectCrash = new detectCrash(720, 404, 2);
  const detectCrash& e = *DetectCrash;
  EXPECT_EQ(e.width, 720);
  EXPECT_EQ(e.height, 404);
  EXPECT_EQ(e.scale, 2);
  EXPECT_EQ(e.myCar->detectionMode, -1);
  EXPECT_EQ(e.myCar->nightState, 1);
  EXPECT_EQ(e.myCar->carGrayMax, -1);
  EXPECT_EQ(e.myCar->scale[0], 2);
  EXPECT_EQ(e.myCar->scale[1], 2);
  EXPECT_EQ(e.myCar->hueBoxUsed.width, 0);
  EXPECT_EQ(e.nightCounter, 10);
  EXPECT_EQ(e.topY, -1.0f);
  EXPECT_EQ(e.currentCart.rect.width, 0);
  EXPECT_EQ(e.currentCart.leftLight.width, -1);
  EXPECT_EQ(e.stableCopy.leftLight.width, 0);  // the identifier's empty car
  // The 360 hue bins start filled with the byte 0x07; the entry just past them starts at 0.
  for (int i = 0; i < 360; ++i) {
    ASSERT_EQ(e.lightsHueHist[i], 0x07070707) << i;
    ASSERT_EQ(e.nightHueHist[i], 0x07070707) << i;
  }
  EXPECT_EQ(e.lightsHueHist[360], 0);
  // With no lanes found yet, the point is outside the lane of interest and its distance is the
  // -9999 value.
  EXPECT_FALSE(isInLaneOfInterest(360, 200));
  EXPECT_EQ(DistLaneOfInterest(360, 200), -9999.0f);
  // The parts share the followed-car record and the working-scale buffers.
  EXPECT_EQ(e.findLanes->car, e.myCar);
  EXPECT_EQ(e.carIdentifier->myCar, e.myCar);
  EXPECT_EQ(e.shadowDet->myCar, e.myCar);
  EXPECT_EQ(e.shadowDet->lightsCart, e.lightsCart);
  EXPECT_EQ(e.shadowDet->darkMask, e.maskBuffer);
  EXPECT_EQ(e.findLanes->edgeMask, e.maskBuffer);
  EXPECT_EQ(e.shadowDet->frameBuffer, e.workPicture);
  EXPECT_EQ(e.shadowDet->initialScale, 2);
}

TEST_F(EngineObjectTest, BuffersAreSizedByTheFirstFrame) {
  // Writing the last byte of each buffer is clean under the sanitizers only
  // when the buffer has its full size.
  struct Case {
    int w, h, scale;
  } cases[] = {{720, 404, 2}, {720, 404, 1}, {640, 480, 1}};
  for (const Case& c : cases) {
    // The trace key tells the cases apart, for example 720 * 10 + 2 = 7202.
    SCOPED_TRACE(c.w * 10 + c.scale);
    detectCrash e(c.w, c.h, c.scale);
    // The mask buffer is at working scale, for example (720 / 2) * (404 / 2) = 72720 bytes. The
    // work picture keeps the full w * h.
    const int mask = (c.w / c.scale) * (c.h / c.scale);
    e.maskBuffer[mask - 1] = 1;
    e.workPicture[c.w * c.h - 1] = 1u;
    e.lightsHueHist[detectCrash::kHueHistSize - 1] = 1;
  }
}

TEST_F(EngineObjectTest, FollowedCarCopyEqualsItsSource) {
  // Both records sit in zeroed storage so that padding compares equal.
  alignas(MY_CAR) unsigned char sa[sizeof(MY_CAR)] = {};
  alignas(MY_CAR) unsigned char sb[sizeof(MY_CAR)] = {};
  MY_CAR& a = *new (sa) MY_CAR();
  a.shadowBox = createRect(1, 2, 3, 4);
  a.detectionMode = 2;
  a.lastDistance = 12.5f;
  a.newCar = true;
  a.scale[1] = 2;
  a.leftLaneAge = 7;
  // The copy is built in zeroed storage, so memcmp compares every byte, padding included.
  const MY_CAR& b = *new (sb) MY_CAR(a);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof(MY_CAR)), 0);
}

TEST_F(EngineObjectTest, ResetDropsTheEngineObject) {
  DetectCrash = new detectCrash(640, 480, 1);
  // After engineReset the global pointer is null, so it must not be used until it is set again.
  engineReset();
  EXPECT_EQ(DetectCrash, nullptr);
}

}  // namespace
