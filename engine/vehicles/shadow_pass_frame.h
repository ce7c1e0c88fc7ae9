#ifndef VELMORA_ENGINE_VEHICLES_SHADOW_PASS_FRAME_H
#define VELMORA_ENGINE_VEHICLES_SHADOW_PASS_FRAME_H

// The working values of one shadow pass that its stages hand to each other
// (shadow_pass.cpp, shadow_track.cpp, shadow_marks.cpp).

#include "engine/vehicles/shadow_detector.h"

struct shadowDetector::Frame {
  CCarIdentifier* identifier = nullptr;
  unsigned int* pixels = nullptr;
  float fps = 0.0f;
  ResultsData* results = nullptr;
  MyRect prev{};  // lastBox as the frame found it
  Cmp* best = nullptr;
  Cmp* second = nullptr;
  Cmp* third = nullptr;
  Cmp* fourth = nullptr;
  double dist = -1.0;           // the frame's distance; -1 until a candidate passes the gates
  bool lightSearchRun = false;  // the light search around the candidate ran
  bool gatesPassed = false;
  Cmp* handled[2] = {nullptr, nullptr};  // third and fourth, judged on their own
};

#endif
