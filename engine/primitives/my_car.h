#ifndef VELMORA_ENGINE_PRIMITIVES_MY_CAR_H
#define VELMORA_ENGINE_PRIMITIVES_MY_CAR_H

#include "engine/primitives/image_view.h"

// The engine's record of the followed car. The engine object owns the one
// instance and hands it by pointer to the lane detector, the car identifier
// and the shadow detector. Every field starts at zero unless the engine
// object's constructor sets it otherwise; copies are member-wise.
struct MY_CAR {
  MyRect shadowBox{};       // followed car at the shadow detector's scale
  MyRect dayLightsBox{};    // car box of the day lights / correlation stages
  MyRect lastLightsBox{};   // last day lights box (correlation source)
  MyRect nightLightsBox{};  // car box of the night lights mode
  int detectionMode = 0;    // -1 none, 0 shadow, 1 night lights, 2 day lights
  float carGrayAvg = 0.0f;  // mean gray of the shadow candidate
  int carGrayMin = 0;
  int carGrayMax = 0;       // -1 when there is no car
  float carDist = 0.0f;     // distance chosen in the frame
  float carFill = 0.0f;     // fill ratio of the shadow candidate
  bool lightsFound = false;  // the light stage found a car this frame
  int lightsOnShadowCode = 0;
  int shadowThreshold = 0;
  int trackHits = 0;
  int reidentified = 0;
  float lightsDistance = 0.0f;
  int hueState = 0;
  int correlationRun = 0;
  int nightRun = 0;
  int frameStartMode = 0;   // detectionMode at the start of the frame
  float lastDistance = 0.0f;  // distance after the first gate, last frame
  MyRect carBox{};          // full-resolution box found this frame
  MyRect hueBoxDay{};
  MyRect hueBoxNight{};
  MyRect hueBoxShadow{};
  MyRect hueBoxUsed{};      // width -1 at every frame start
  MyRect lastShadowBox{};
  int lightsHueLife = 0;
  int hueLife = 0;
  float hueCorrelation = 0.0f;
  int lightsCaller = 0;
  int visorCount = 0;
  bool shadowConfirmed = false;
  bool laneChosen = false;
  bool newCar = false;
  bool suppressAlert = false;
  bool distanceJump = false;
  bool lightStatsDone = false;
  bool lightScanDone = false;
  float laneDistance = 0.0f;  // metres from the lane width at the car's row
  int nightState = 0;
  int redTotal = 0;
  MyRect distanceBox{};
  MyRect confirmedCarBox{};
  MyRect laneCandidateBox{};
  int shadowConfirmCount = 0;
  float roadTexture = 0.0f;
  float roadLuma = 0.0f;
  int savedCountRed = 0;
  int savedCountBright = 0;
  int savedLightCount = 0;
  int scale[2] = {0, 0};    // the engine's working scale, twice
  float leftLaneAngle = 0.0f;   // degrees from the vertical
  float rightLaneAngle = 0.0f;
  int largestLaneArea = 0;
  int leftLaneAge = 0;
  int rightLaneAge = 0;
};

#endif
