/*
 * True only when all four hold; for example, max 26 and speed 15 qualify.
 */
#include "app/driving/parking_rule.h"

bool parkingRuleApplies(int maxSpeedKmh, int speedKmh, bool testMode, long framesAnalysed) {
  return maxSpeedKmh > 25 && speedKmh <= 15 && !testMode && framesAnalysed >= 1;
}
