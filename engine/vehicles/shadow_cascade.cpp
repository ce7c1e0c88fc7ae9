// The rules that judge a measured shadow candidate: its position against the
// lanes, its size, its surroundings, its symmetry and texture, and the
// evidence that it is the followed vehicle. They decide which candidates
// compete for best and with what support.
//
// Until those rules are in place every candidate that the first rejections
// left standing survives with support; a candidate they rejected ends its
// turn here, as the rules' checkpoints would end it.

#include "engine/vehicles/shadow_detector.h"

bool shadowDetector::cascadeCandidate(Cmp* c, ShadowCandidate& m, const ShadowCandidateCall&,
                                      Cmp*) {
  c->role = 1;
  if (c->rejected != 0) return false;
  c->role = 2;
  m.supported = true;
  return true;
}
