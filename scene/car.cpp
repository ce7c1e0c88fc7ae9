#include "scene/car.h"

namespace velmora {

namespace {

// Heights above the road at the rear face, metres.
constexpr double kClearance = 0.30;   // under the bumper: shadowed road and tyres
constexpr double kBumperTop = 0.45;
constexpr double kBeltLine = 0.95;    // top of the lit body, foot of the window
constexpr double kWindowFoot = 1.02, kWindowTop = 1.38;
constexpr double kLampFoot = 0.72, kLampTop = 0.92;
constexpr double kPlateFoot = 0.50, kPlateTop = 0.64;

constexpr double kTyreWidth = 0.22;   // each tyre, seen from behind
constexpr double kLampWidth = 0.32;
constexpr double kPlateHalf = 0.26;
constexpr double kPillar = 0.09;      // body beside the window

// Road under the car in its own shadow, and the tyres: both far darker than
// any road in daylight, and so alike that a camera's noise mixes them.
constexpr SceneColour kUnderCar{21, 21, 22};
constexpr SceneColour kTyre{18, 18, 18};
constexpr SceneColour kBumper{62, 60, 60};
constexpr SceneColour kPaint{150, 104, 78};  // a blue-gray car
constexpr SceneColour kPlate{214, 220, 224};
constexpr SceneColour kGlass{58, 50, 46};
constexpr SceneColour kTailLamp{36, 34, 184};
constexpr SceneColour kBrakeLamp{60, 50, 255};

SceneColour scaled(const SceneColour& c, double k) { return {c.b * k, c.g * k, c.r * k}; }

}  // namespace

SceneColour dayLeadColour(double y, double dx, double half, bool braking) {
  if (y < kClearance) {
    return dx > half - kTyreWidth ? kTyre : kUnderCar;
  }
  if (y < kBumperTop) return kBumper;
  if (y < kBeltLine) {
    if (y >= kLampFoot && y < kLampTop && dx > half - kLampWidth)
      return braking ? kBrakeLamp : kTailLamp;
    if (y >= kPlateFoot && y < kPlateTop && dx < kPlateHalf) return kPlate;
    // The sun from above: the body is in its own shade low down and lit
    // towards the belt line.
    const double lit = 0.70 + 0.30 * (y - kBumperTop) / (kBeltLine - kBumperTop);
    return scaled(kPaint, lit);
  }
  if (y >= kWindowFoot && y < kWindowTop && dx < half - kPillar) return kGlass;
  return scaled(kPaint, 1.05);
}

}  // namespace velmora
