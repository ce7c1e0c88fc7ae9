// How the identifier's tracked car evolves: a chosen car is compared with the
// prediction until its count reaches the stable limit, a stable car is
// confirmed, coasted by day, rebuilt from one light, decayed and dropped.

#include <algorithm>
#include <cstdlib>

#include "engine/primitives/hood_row.h"
#include "engine/primitives/scene_tables.h"
#include "engine/vehicles/car_identifier.h"
#include "engine/vehicles/light_geometry.h"

namespace {

// Box colours passed to drawRect: one for cars confirmed or re-found, one for predictions moved by
// the motion estimate, one for cars rebuilt from a single light.
const unsigned int kConfirmedColour = 0xFF00FF00u;
const unsigned int kPredictedColour = 0xFF008000u;
const unsigned int kSingleLightColour = 0xFFFF8000u;

}  // namespace

// Sets the per-edge pixel tolerance used when matching boxes. It grows as the frame rate drops
// below 30, grows with the stable car's width, and gets two extra pixels for each count still
// short of stableLimit.
void CCarIdentifier::updateMatchTolerance(float fps) {
  const float f = fps == fps ? fps : 30.0f;  // NaN counts as a full rate
  // a is how far the rate falls short of 30, clamped to [0, 30]. At 30 fps or more it is 0; at 0
  // fps or less it is 30, and the width divisor below shrinks from 12 to 2.
  const float a = 30.0f - std::min(30.0f, std::max(f, 0.0f));
  const float byWidth = static_cast<float>(stableCar.rect.width) / (12.0f - a / 3.0f);
  // Example: at 15 fps, a = 15 and the floor is 8.75. A 70-pixel stable car gives 70 / 7 = 10, so
  // t = 10 after truncation.
  int t = static_cast<int>(std::max(5.0f + a / 4.0f, byWidth));
  if (stableCar.rect.width >= 1 && stableCount >= 1) t += 2 * (stableLimit - stableCount);
  matchTolerance = t;
  // With no count left, the motion estimates start again from zero, so a new track is not
  // predicted with the old car's drift.
  if (stableCount == 0)
    motionX = motionWidth = motionLeftX = motionLeftY = motionRightX = motionRightY = 0;
}

// Matches the new car against lastCar shifted by the motion estimate, checking each of the four
// edges within matchTolerance. A match adds 2 to both counts; a miss zeroes them. It returns the
// car only once a stable car exists and the count has reached stableLimit.
bool CCarIdentifier::OnChosenCar(Cart& car, Cart& out) {
  if (lastCar.rect.width >= 1) {
    const int t = matchTolerance;
    const MyRect& C = car.rect;
    // Example: lastCar x=100, width 60, motionX 4, motionWidth 2. The predicted left edge is 104
    // and the right edge is 166.
    const int px = lastCar.rect.x + motionX;
    const int pw = lastCar.rect.width + motionWidth;
    const MyRect& P = lastCar.rect;
    const bool matches = std::abs(C.x - px) <= t && std::abs((C.x + C.width) - (px + pw)) <= t &&
                         std::abs(C.y - P.y) <= t &&
                         std::abs((C.y + C.height) - (P.y + P.height)) <= t;
    if (matches) {
      stableCount += 2;
      stableCountUnlimited += 2;
    } else {
      stableCount = stableCountUnlimited = 0;
    }
  }
  // By day, a wide, flat box seen while no distance is known cannot rise above 3. It then needs
  // more matching frames before it reaches the limit.
  if (!isNight && car.rect.width > 100 && car.rect.height < 15 && myCar != nullptr &&
      myCar->lastDistance == 0.0f)
    stableCount = std::min(stableCount, 3);
  if (stableCount > 0) {
    // The new motion averages the observed shift with the old estimate, truncating toward zero.
    // From x 100 to 110 with motionX 4 gives (110+4-100)/2 = 7. This must run before lastCar is
    // overwritten.
    motionX = (car.rect.x + motionX - lastCar.rect.x) / 2;
    motionWidth = (car.rect.width + motionWidth - lastCar.rect.width) / 2;
  }
  lastCar = car;

  const MyRect& L = car.leftLight;
  const MyRect& R = car.rightLight;
  if (sizeMismatch(L, R) > 4.0f && stableCar.rect.width <= 0 &&
      static_cast<float>(R.width) * static_cast<float>(R.height) >
          3.0f * static_cast<float>(L.width) * static_cast<float>(L.height)) {
    // A lopsided pair counts against the track: from 0 the count goes
    // below 0, so two more matching frames are needed before it grows.
    stableCount -= 2;
  } else if (stableCount >= stableLimit) {
    // Reaching the limit adopts the car as stable and clamps the count, so extra matches do not
    // push it above stableLimit.
    stableCar = car;
    stableCount = stableLimit;
  }

  if (stableCar.rect.width < 1 || stableCount < stableLimit) {
    out = GetEmptyCar();
    return false;
  }
  drawRect(image, width, car.rect, kConfirmedColour, height);
  out = car;
  return true;
}

// With a candidate, it is re-found through OnStableCarFound, after trimming the wider light when
// the box has grown. Without one, the stable car may coast by day for up to two frames, or be
// rebuilt from a single light if enough lights are present. Otherwise the track decays through
// OnNoCarFound.
bool CCarIdentifier::OnNoChosenCar(const Cart* best, Cart& out, carLight* lights, int count,
                                   bool& kept) {
  if (best != nullptr) {
    Cart B = *best;
    if (stableCar.rect.width >= 1) {
      coastCount = 0;
      MyRect& L = B.leftLight;
      MyRect& R = B.rightLight;
      // Safe to divide: this branch requires a stable width of at least 1.
      const float grown = static_cast<float>(B.rect.width) / static_cast<float>(stableCar.rect.width);
      if (grown > 1.2 && widthRatio(L.width, R.width) < 0.6 &&
          widthRatio(std::max(L.height, 0), std::max(R.height, 0)) > 0.8) {
        // The wider light is cut to half on its outer side, and the gap is
        // measured again from the trimmed lights.
        if (R.width > L.width) {
          const int half = R.width / 2;
          R.width = half;
          B.rect.width -= half;
        } else {
          const int half = L.width / 2;
          L.width = half;
          B.rect.width -= half;
          B.rect.x += half;
          L.x = B.rect.x;
        }
        // Both gap fields follow the trimmed lights, so the gap lies between the new light edges.
        B.gapStart = L.x + L.width;
        B.gapWidth = B.rect.width - L.width - R.width;
      }
    }
    return OnStableCarFound(image, out, pairHorizonX, B);
  }

  const MyRect& S = stableCar.rect;
  if (!isNight && S.width >= 1) {
    // Boxes wider than 180 must be taller than 7 to coast.
    const bool shapeOk = (S.width > 180 && S.height > 7) || S.width <= 180;
    if (shapeOk && stableCount > 2 && myCar != nullptr && myCar->visorCount > 10 &&
        stableCountUnlimited > 20 && coastCount < 2) {
      ++coastCount;
      out = stableCar;
      return true;
    }
    // By day, with no distance measured and frameStartMode 0, it returns empty without aging any
    // count.
    if (myCar != nullptr && myCar->lastDistance <= 0.0f && myCar->frameStartMode == 0) {
      out = GetEmptyCar();
      return false;
    }
  }

  const bool shapeOk = (S.width < 190 && S.width > 0) || (S.width >= 190 && S.height > 8);
  if (shapeOk && stableCount > 2 && count >= 1) {
    bool blocked = false;
    for (int k = 0; k < count; ++k) {
      const carLight& l = lights[k];
      // A light blocks the single-light search when it lies between the stable box's side edges,
      // its middle row is below the box top, and it is not partnered with either light of the
      // stable pair.
      if (l.x > S.x && l.partner != stableCar.leftIndex && l.partner != stableCar.rightIndex &&
          l.x + l.width - 1 < S.x + S.width - 1 && l.y + l.height / 2 > S.y) {
        blocked = true;
        break;
      }
    }
    const int visor = myCar != nullptr ? myCar->visorCount : 0;
    // Being blocked only ends young tracks: a track of 51 or more survives, and so does one of 21
    // or more once visorCount exceeds 10.
    if (blocked && stableCountUnlimited < 51 && (visor <= 10 || stableCountUnlimited < 21))
      return OnNoCarFound(image, out);
    kept = true;
    return IdentifyCarBySingleLight(image, out, lights, count, kept);
  }
  return OnNoCarFound(image, out);
}

bool CCarIdentifier::OnStableCarFound(unsigned int* picture, Cart& out, int, Cart& car) {
  const int cx = car.rect.x + car.rect.width / 2;
  // The car must sit in the lane of interest nine rows below its bottom, or have its top or bottom
  // row in the area of interest. Otherwise it costs one count and falls back to the prediction.
  if (!isInLaneOfInterest(cx, car.rect.y + car.rect.height + 9) &&
      !isInAreaOfInterest(cx, car.rect.y, 0, 1) &&
      !isInAreaOfInterest(cx, car.rect.y + car.rect.height - 1, 0, 1)) {
    --stableCount;
    --stableCountUnlimited;
    OnNoCarFound(picture, out);
    return false;
  }
  stableCount = stableLimit;
  stableCountUnlimited += 2;
  ++confirmCount;
  // Every motion term, for the box and for each light, averages the old estimate with the shift
  // from stableCar. stableCar is replaced only after this, at the next step.
  motionX = (motionX + car.rect.x - stableCar.rect.x) / 2;
  motionWidth = (motionWidth + car.rect.width - stableCar.rect.width) / 2;
  motionLeftX = (motionLeftX + car.leftLight.x - stableCar.leftLight.x) / 2;
  motionLeftY = (motionLeftY + car.leftLight.y - stableCar.leftLight.y) / 2;
  motionRightX = (motionRightX + car.rightLight.x - stableCar.rightLight.x) / 2;
  motionRightY = (motionRightY + car.rightLight.y - stableCar.rightLight.y) / 2;
  stableCar = car;
  lastCar = car;
  out = car;
  drawRect(picture, width, car.rect, kConfirmedColour, height);
  return true;
}

bool CCarIdentifier::OnNoCarFound(unsigned int* picture, Cart& out) {
  // Any miss clears the single-light side flags and the confirmation run.
  singleLeft = singleRight = false;
  confirmCount = 0;
  // Only a live count ages the track: frames without a track leave the
  // age alone (it would otherwise sink without bound through a night
  // without cars, and the next track would start deep below 0).
  if (stableCount > 0) {
    --stableCount;
    --stableCountUnlimited;
  }
  bool clear = false;
  const MyRect S = stableCar.rect;
  if (S.width >= 1) {
    // A stable box narrower than a thirtieth of the image loses its counts. Since stableCount is
    // then 0, the branch below clears it unless WrongRedLights already did.
    if (S.width < width / 30) stableCount = stableCountUnlimited = 0;
    if (WrongRedLights(picture, stableCar)) {
      stableCount = stableCountUnlimited = 0;
      clear = true;
    } else if (stableCount == 0) {
      clear = true;
    }
  } else if (stableCount == 0) {
    clear = true;
  }
  // A cleared track takes its age with it, or the next car would start as
  // old as the lost one.
  if (clear) {
    lastCar = stableCar = GetEmptyCar();
    stableCountUnlimited = 0;
  }

  // A surviving stable car is moved by motionX and motionWidth on each missed frame and reported
  // as a prediction. This call always returns false.
  if (stableCar.rect.width >= 1) {
    stableCar.rect.x += motionX;
    stableCar.rect.width += motionWidth;
    out = stableCar;
    drawRect(picture, width, stableCar.rect, kPredictedColour, height);
  } else {
    out = GetEmptyCar();
  }
  return false;
}

bool CCarIdentifier::IdentifyCarBySingleLight(unsigned int* picture, Cart& out,
                                              const carLight* lights, int count, bool& kept) {
  kept = false;
  // Only long tracks, with stableCountUnlimited of 80 or more, may be rebuilt from one light.
  if (stableCountUnlimited < 80) return OnNoCarFound(picture, out);
  const MyRect S = stableCar.rect;
  const int t = matchTolerance;

  int seed = -1;
  bool seedLeft = false;
  // The seed is the first light, skipping red ones at night, whose top, bottom and one side edge
  // lie within tolerance of the stable box. The side flags keep a rebuilt car on the side it was
  // first seeded from. A left match wins when both sides match.
  for (int k = 0; k < count && seed < 0; ++k) {
    if (isNight && lights[k].red != 0) continue;
    const MyRect b = boxOf(lights[k]);
    const int dl = b.x - S.x, dr = (b.x + b.width) - (S.x + S.width);
    const int dt = b.y - S.y, db = (b.y + b.height) - (S.y + S.height);
    if (((!singleRight && std::abs(dl) < t) || (!singleLeft && std::abs(dr) < t)) &&
        std::abs(dt) < t && std::abs(db) < t) {
      seed = k;
      seedLeft = std::abs(dl) < t;
    }
  }
  if (seed < 0) return OnNoCarFound(picture, out);

  const MyRect k = boxOf(lights[seed]);
  const int dl = k.x - S.x, dr = (k.x + k.width) - (S.x + S.width);
  int X, Wd, cols[3];
  if (seedLeft) {
    X = k.x;
    // The box mirrors the seed's offset about the stable box's centre. Example: S.x=100, width 80,
    // seed x=104 gives dl=4, Wd=72, right edge 175.
    Wd = S.width - 2 * dl;
    const int e = k.x + Wd - 1;
    cols[0] = e, cols[1] = e - k.width / 2, cols[2] = e - k.width;
  } else {
    X = S.x - dr;
    Wd = S.width + 2 * dr;
    // The three columns probe where the partner light should lie: the outer edge, half a light
    // width in, and a full light width in.
    cols[0] = X, cols[1] = X + k.width / 2, cols[2] = X + k.width;
  }

  int partner = -1;
  for (int j = 0; j < count && partner < 0; ++j) {
    if (j == seed) continue;
    const MyRect b = boxOf(lights[j]);
    const int row = (k.y + b.y + k.height / 2 + b.height / 2) / 2;
    // A partner must contain the row halfway between the two lights' centres and at least two of
    // the probe columns.
    if (row < b.y || row > bottomOf(b)) continue;
    int inside = 0;
    for (int c : cols)
      if (c >= b.x && c <= rightOf(b)) ++inside;
    if (inside >= 2) partner = j;
  }

  if (partner >= 0) {
    const MyRect j = boxOf(lights[partner]);
    if (seedLeft) {
      if (rightOf(j) < X + Wd - 1) Wd = rightOf(j) - X;
    } else if (X < j.x) {
      X = j.x;
    }
    Cart car = GetEmptyCar();
    car.rect = MyRect{X, k.y, Wd, k.height};
    int g = X + k.width;
    int gw = Wd - 2 * k.width;
    // When no light-wide gap fits with a 3-pixel margin, the lights fall back to 3-pixel stubs at
    // both ends, the same layout as fixCar.
    if (g <= 0) gw = g;
    if (gw < 1 || g + gw > X + Wd - 3) {
      car.leftLight = MyRect{X, k.y, 3, k.height};
      car.rightLight = MyRect{X + Wd - 5, k.y, 3, k.height};
      car.gapStart = X + 3;
      car.gapWidth = Wd - 6;
    } else {
      car.leftLight = MyRect{X, k.y, k.width, k.height};
      car.rightLight = MyRect{g + gw, k.y, Wd - k.width - gw, k.height};
      car.gapStart = g;
      car.gapWidth = gw;
    }
    lastCar = car;
    stableCar = lastCar;
    out = car;
    stableCount = stableLimit;
    singleLeft = seedLeft;
    singleRight = !seedLeft;
    drawRect(picture, width, car.rect, kSingleLightColour, height);
    return true;
  }

  // By day, a very old track with no partner keeps the stable box, with its lights rebuilt by
  // fixCar.
  if (!isNight && stableCountUnlimited > 100) {
    kept = true;
    fixCar(stableCar);
    out = stableCar;
    lastCar = stableCar;
    stableCount = stableLimit;
    singleLeft = seedLeft;
    singleRight = !seedLeft;
    return true;
  }
  return OnNoCarFound(picture, out);
}

bool CCarIdentifier::IsInStableCarLight(int x, int y) const {
  const MyRect& S = stableCar.rect;
  if (S.width <= 0) return false;
  if (x < S.x || x > S.x + S.width - 1 || y < S.y || y > S.y + S.height - 1) return false;
  // Inside the box, only the gap's interior is excluded; the columns at gapStart and at gapStart +
  // gapWidth - 1 count as light.
  return x <= stableCar.gapStart || x >= stableCar.gapStart + stableCar.gapWidth - 1;
}

void CCarIdentifier::fixCar(Cart& car) const {
  const MyRect& r = car.rect;
  // Lights follow the stored gap when it is positive and ends at least 3 pixels inside the right
  // edge. Otherwise they become 3-wide stubs, the right one starting 5 pixels from the right edge,
  // with the gap set between them.
  if (car.gapStart > 0 && car.gapWidth > 0 && car.gapStart + car.gapWidth <= r.x + r.width - 3) {
    car.leftLight = MyRect{r.x, r.y, car.gapStart - r.x, r.height};
    car.rightLight = MyRect{car.gapStart + car.gapWidth, r.y,
                            r.width - (car.gapStart - r.x) - car.gapWidth, r.height};
  } else {
    car.leftLight = MyRect{r.x, r.y, 3, r.height};
    car.rightLight = MyRect{r.x + r.width - 5, r.y, 3, r.height};
    car.gapWidth = r.width - 6;
    car.gapStart = r.x + 3;
  }
}
