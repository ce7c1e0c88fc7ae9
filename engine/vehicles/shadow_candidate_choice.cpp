// The candidate choice, last part: survivors compete for best and second as
// they arrive; after the last candidate the boxes are kept for the next
// frame, a runner-up may come from the second-widest component, fixed swap
// rules weigh best against second, both are marked in the mark mask, best is
// re-checked against the followed shadow and may move down to a band just
// under it.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/primitives/colour_tests.h"
#include "engine/primitives/distance_model.h"
#include "engine/primitives/scene_tables.h"
#include "engine/vehicles/shadow_detector.h"

namespace {

bool live(const Cmp* c) { return c != nullptr && c->label > 0; }

int centreColumn(Cmp* c) { return c->CenterBox().x; }

// How evenly the window centre `c` splits the component's end columns:
// 1 midway, towards 0 as c nears one end.
double balance(Cmp* x, int c) {
  const double dl = std::max(std::abs(c - x->minx), 1);
  const double dr = std::max(std::abs(c - x->maxx), 1);
  return std::min(dl, dr) / std::max(dl, dr);
}

// Distance of the window centre from the component's nearer end, plus one.
double nearEdge(Cmp* x, int c) {
  const int e = std::abs(c - x->minx) < std::abs(c - x->maxx) ? x->minx : x->maxx;
  return std::abs(c - e) + 1;
}

// How much farther from the horizon column best lies than second.
double axisRatio(Cmp* a, Cmp* b, int horizonCol) {
  return std::abs(centreColumn(a) - horizonCol) /
         static_cast<double>(std::max(std::abs(centreColumn(b) - horizonCol) + 1, 1));
}

}  // namespace

bool shadowDetector::onFollowedShadow(Cmp* x, float fps) {
  return x->toFollow(*followMaskView, *colourView, lastBox, truncToInt(fps));
}

void shadowDetector::compete(Cmp* p, const ShadowCandidate& m, const ShadowCandidateCall& call,
                             Cmp*& best, Cmp*& second) {
  const CmpIplImage& gv = *grayView;
  const float ref = refScale;
  const int hc = call.horizonCol;
  const int pw = lastBox.width, ph = lastBox.height;
  const int tc = trackCount;
  const int c = call.windowCentre();
  auto follows = [&](Cmp* x) { return onFollowedShadow(x, call.fps); };
  Cmp* A = best;
  Cmp* B = second;
  // The band's overlap with the previous box as the crops left it, the code
  // best is read with too: a band weighs the same whether it arrives or
  // already holds the slot.
  const int pov = p->overlapCode;

  if (A == nullptr) {
    if (m.supported) {
      best = p;
      return;
    }
    p->markFlag = 1;
    if (myCar != nullptr && myCar->carDist > 0.0f && pov > 0 &&
        (p->shmoneUpOut(gv) > 10 || m.corners >= 21))
      best = p;
    return;
  }

  // A band centred on the road axis while best is another one.
  const int offAxis = std::abs(centreColumn(p) - hc);
  if ((p->Dx() / ref > 15 && offAxis < 15) || (p->Dx() / ref > 10 && offAxis < 10))
    p->markFlag = 1;

  // A band above a tracked best.
  if (A->overlapCode != 0 && A->Dx() > p->Dx() / ref && tc > 10) {
    const bool closerToPrevious =
        pov != 0 && std::fabs(pw - p->Dx()) + 20 < std::fabs(pw - A->Dx());
    if (!closerToPrevious && p->miny < A->miny) p->rejected = 1;
  }
  if (!m.supported || p->rejected != 0) return;

  if (tc > 10 && pov >= 1) {
    if (A->overlapCode == 0 && p->maxy > A->maxy) {
      second = A;
      best = p;
      return;
    }
    if (A->maxy < p->maxy && std::fabs(pw - p->Dx()) < std::fabs(pw - A->Dx())) {
      second = A;
      best = p;
      return;
    }
  }
  if (!follows(A) && follows(p)) {
    second = A;
    best = p;
    return;
  }

  // Take-over by the followed shadow.
  if (!A->isCarWithLights(*colourView, 0, 0) && follows(p) &&
      (checkOverlapLine(p, lastBox) >= 1 || checkOverlap(p, lastBox) >= 1) &&
      p->Dx() / static_cast<float>(pw) > 0.6 &&
      (A->Dx() / static_cast<float>(pw) < 0.85 || static_cast<float>(pw) / A->Dx1() < 0.6 ||
       A->Dy() / ref < 3) &&
      !(checkOverlap(A, lastBox) >= 1 && std::fabs(p->Dy() - ph) > std::fabs(A->Dy() - ph) &&
        myCar != nullptr && myCar->detectionMode == 0)) {
    if (B == nullptr || std::abs(centreColumn(A) - hc) < std::abs(centreColumn(B) - hc))
      second = A;
    best = p;
    return;
  }

  if (follows(p)) {
    if (B == nullptr || p->Dx() > 0.5f * B->Dx() ||
        (std::abs(centreColumn(B) - hc) /
                 static_cast<double>(std::max(std::abs(centreColumn(p) - hc) + 1, 1)) > 1.5 &&
         p->Dx() / ref > 15))
      second = p;
    return;
  }

  // p does not lie on the followed shadow.
  const bool centreInA = A->minx < c && c < A->maxx;
  const bool centreInP = p->minx < c && c < p->maxx;
  if (centreInA && !centreInP) return;
  const int pc = centreColumn(p);
  if (A->minx < pc && pc < A->maxx) return;
  if (checkOverlap(A, lastBox) >= 1 || follows(A)) {
    second = p;
    return;
  }
  second = A;
  best = p;
}

void shadowDetector::finishChoice(const ShadowCandidateCall& call, bool matched, Cmp*& best,
                                  Cmp*& second, Cmp** third, Cmp** fourth) {
  const int s = scale;
  const float ref = refScale;
  const int hc = call.horizonCol;
  const int px = lastBox.x, pw = lastBox.width;
  const int tc = trackCount;
  const int c = call.windowCentre();
  Analyze* a = call.analyze;
  auto follows = [&](Cmp* x) { return onFollowedShadow(x, call.fps); };
  auto inArea = [](int x, int y) { return isInAreaOfInterest(x, y, 0, 1); };

  // Boxes for the next frame's persistence test and threshold choice.
  candidateBoxCount = 0;
  for (int i = 0; i < candidateCount; ++i) {
    Cmp* g = a->comps[i];
    if (!live(g)) continue;
    candidateBoxes[candidateBoxCount++] =
        MyRect{g->minx, g->miny, static_cast<int>(g->Dx()), static_cast<int>(g->Dy())};
  }
  if (!matched) lastCarMatched = 0;
  if (grayView == nullptr || followMaskView == nullptr || colourView == nullptr) {
    *third = best;
    *fourth = second;
    return;
  }
  const CmpIplImage& gv = *grayView;

  // A runner-up from the second-widest component.
  if (best != nullptr && candidateCount >= 2 && (second == nullptr || second == best)) {
    Cmp* q = a->comps[1];
    if (live(q) && q != best && q->rejected == 0) {
      const Pixel qc = q->CenterBox();
      const float qdx = q->Dx() / ref;
      if (qdx < 240 && !(qdx > 160 && pw < 20 && distanceInt == -1 && frameCount >= 11) &&
          !(qdx > 90 && q->maxy > call.bandHeight - 20 && q->miny > call.topRow + 10 &&
            q->avgUpOut(gv) < 85) &&
          !(q->miny > call.topRow + call.bandHeight - 150 && q->Dy() / ref < 10) &&
          inArea(s * qc.x, s * qc.y) &&
          (q->shmoneUpOut(gv) >= 11 || q->maxy <= call.bottomLimit - 10) &&
          !q->IsColoredBelow(*colourView) &&
          (static_cast<double>(q->Dx()) / call.windowWidth <= 0.15 ||
           q->maxy >= call.topRow + 30) &&
          q->Dx() * s > 30 && q->boxBySizeR() > 0.4)
        second = q;
    }
  }

  // A wider second nearer the road axis.
  if (best != nullptr && live(second)) {
    Cmp* A = best;
    Cmp* B = second;
    if ((B->IsGoodHist(*widthHistoryView, historyPlane, false) || A->overlapCode < 1 ||
         tc <= 30) &&
        inArea(s * B->minx, s * B->miny) && inArea(s * B->maxx, s * B->miny) &&
        B->rejected == 0 &&
        std::abs(centreColumn(B) - hc) + 10 < std::abs(centreColumn(A) - hc) &&
        2 * B->Dx() > A->Dx() && (B->minx <= A->minx || B->maxx >= A->maxx) &&
        (B->miny >= topLimit + 15 || B->miny >= A->miny) &&
        (B->overlapCode != 0 || A->overlapCode <= 0))
      best = B;
  }

  // Swap rules, only while best does not continue the previous box.
  auto mayTakeSecond = [&]() {
    return best != nullptr && second != nullptr && best != second && live(second) &&
           second->rejected == 0 && checkOverlap(best, lastBox) == 0;
  };
  if (mayTakeSecond() && balance(best, c) < 0.2 && best->Dx() > 100 &&
      balance(second, c) > 0.5 && second->Dx() > 50)
    best = second;
  if (mayTakeSecond() && balance(best, c) < 0.3 && best->Dx() > 130 &&
      balance(second, c) > 0.5 && second->Dx() > 50)
    best = second;
  if (mayTakeSecond() && second->Dx() / best->Dx1() > 2 &&
      nearEdge(best, c) / nearEdge(second, c) < 1.2)
    best = second;
  if (mayTakeSecond() && !(std::abs(px - best->minx) < 4 && std::abs(px + pw - best->maxx) < 4) &&
      std::abs(px - second->minx) < 4 && std::abs(px + pw - second->maxx) < 4 &&
      best->Dx() < second->Dx())
    best = second;
  if (mayTakeSecond()) {
    Cmp* A = best;
    Cmp* B = second;
    const int bc = centreColumn(B);
    // Second is a smaller band above best, inside its columns.
    const bool above = follows(A) && B->Dx() < A->Dx() && B->miny < A->miny && A->minx < bc &&
                       bc < A->maxx;
    if (!above) {
      if (B->Dx() > 20 && axisRatio(A, B, hc) > 1.8) best = B;
      if (best != second && B->Dx() > 14 && axisRatio(A, B, hc) > 3 && A->Dx() < 120) best = B;
    }
  }

  *third = best;
  *fourth = second;

  // Marks of best and second in the mark mask.
  if (best != nullptr &&
      (!best->shadowLine(gv, threshold) || best->maxy > call.bandHeight - 60) &&
      !best->IsDiag() &&
      !(best->IsColoredBelow(*colourView) && best->Dy() / ref <= 12 &&
        best->miny <= call.topRow + 25 && best->avgUpOut(gv) <= 85))
    best->markCmp(*followMaskView);
  if (second != nullptr && second != best && live(second)) {
    if (!second->IsDiag() && second->rejected == 0 &&
        (!second->shadowLine(gv, threshold) || second->maxy > call.bandHeight - 60))
      second->markCmp(*followMaskView);
    if (best == nullptr) return;

    // Second lies on the followed shadow: it may take best's place.
    if (second->rejected == 0 && follows(second)) {
      const bool swap =
          !follows(best) ||
          (best->IsColoredBelow(*colourView) && best->Dy() / ref < 12 &&
           best->miny < call.topRow + 25 && best->avgUpOut(gv) < 85) ||
          (checkOverlap(second, lastBox) >= 1 && best->Dx() > second->Dx() &&
           best->miny < second->miny && best->Dy() / ref < 12 &&
           best->miny < call.topRow + 25 && best->avgUpOut(gv) < 87);
      if (swap) {
        best = second;
        second = nullptr;
        if (!follows(best) || (best->IsColoredBelow(*colourView) && best->Dy() / ref < 12 &&
                               best->miny < call.topRow + 25))
          best = nullptr;
        if (best == nullptr) return;
      }
    }
  }

  // A band just under best, about as wide: the shadow's lower edge.
  if (best != nullptr && candidateCount >= 1) {
    Cmp* A = best;
    for (int i = 0; i < candidateCount; ++i) {
      Cmp* g = a->comps[i];
      if (g == A || !live(g) || g->miny <= A->maxy) continue;
      if (A->overlapCode >= 1) {
        const float below = static_cast<float>(s * g->miny) - s * topY;
        if (tc >= 3 && below > 20 && g->Dx() * s < 40) continue;
        if (below > 30 && g->Dx() / g->Dy1() > 7) continue;
      }
      const int gc = centreColumn(g);
      auto inside = [&](int x) { return A->minx < x && x < A->maxx; };
      if (!inside(gc) && !inside(g->minx) && !inside(g->maxx)) continue;
      if (g->miny - A->maxy >= 10) continue;
      if (std::fabs(A->Dx() - g->Dx()) >= 8) continue;
      best = g;
      break;
    }
  }
}
