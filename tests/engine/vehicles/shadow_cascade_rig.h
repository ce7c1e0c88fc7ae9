#ifndef VELMORA_TESTS_ENGINE_VEHICLES_SHADOW_CASCADE_RIG_H
#define VELMORA_TESTS_ENGINE_VEHICLES_SHADOW_CASCADE_RIG_H

// The pass rig with one band labelled, ready for the shadow candidates'
// rules: the views of the frame, the detector's per-frame values as the pass
// sets them at the rig's scale, the call's arguments, and the candidate's
// measures of a fresh track without overlap.

#include "tests/engine/vehicles/pass_rig.h"

struct CascadeRig : PassRig {
  Analyze* labels = nullptr;
  ShadowCandidateCall call;
  ShadowCandidate m;
  int top = 0, bottom = 0;

  explicit CascadeRig(int s = 1) : PassRig(s) {
    const int W = kWidth / s, H = kHeight / s;
    det->refScale = static_cast<float>(2 / s) * 1.25f;  // the rig's frame is cropped
    det->widthFactor = 1.25f;
    det->threshold = 60;
    det->horizonRow = kHorizonY / s;
    det->horizonCol = kHorizonX / s;
    top = kHorizonY / s - W / 15;
    bottom = getBottom(top, H, nullptr, &results) / s;
    call.horizonCol = kHorizonX / s;
    call.topLimit = top;
    call.bottomLimit = bottom;
    call.roadLeft = kHorizonX / s - W / 5;
    call.topRow = top;
    call.bandHeight = H - 1 - top;
    call.windowWidth = static_cast<int>(W / 2.5);
    call.fps = 10.0f;
    call.darkMean = call.bandMean = kRoad;
    call.identifier = identifier.get();
    call.pixels = bgra.data();
  }
  ~CascadeRig() { det->deleteTmpImages(); }

  // A car whose band spans full-resolution columns [left, right).
  void paintCarBand(int left, int right) {
    paint(left, kBodyTop, right, kBandTop, 120, 120, 120);
    paint(left, kStripeTop, right, kStripeBottom, 40, 180, 60);
    paint(left, kBandTop, right, kBandBottom, 20, 20, 20);
  }
  // Labels the dark mask and returns its widest component.
  Cmp* label() {
    det->buildTmpImages(bgra.data());
    det->doAnalyze(&labels, top, bottom, nullptr, 0);
    if (labels == nullptr || labels->compCount < 1) return nullptr;
    Cmp* c = labels->comps[0];
    c->inLane = 1;
    c->rejected = 0;
    return c;
  }
  bool judge(Cmp* c, Cmp* best = nullptr) { return det->cascadeCandidate(c, m, call, best); }
};

#endif
