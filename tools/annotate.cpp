#include "tools/annotate.h"

#include <cstdio>

#include <opencv2/imgproc.hpp>

#include "app/driving/frame_record.h"

namespace velmora {

namespace {

const cv::Scalar kFrameColour(128, 128, 128, 255);
const cv::Scalar kHorizonColour(0, 230, 255, 255);
const cv::Scalar kLaneColour(60, 220, 60, 255);
const cv::Scalar kCarColour(40, 40, 255, 255);
const cv::Scalar kWarnColour(0, 0, 255, 255);
const cv::Scalar kText(255, 255, 255, 255);

void label(cv::Mat& m, const std::string& text, cv::Point at, const cv::Scalar& colour) {
  cv::putText(m, text, at, cv::FONT_HERSHEY_SIMPLEX, 0.55, cv::Scalar(0, 0, 0, 255), 3,
              cv::LINE_AA);
  cv::putText(m, text, at, cv::FONT_HERSHEY_SIMPLEX, 0.55, colour, 1, cv::LINE_AA);
}

// Engine values are whole numbers as floats; anything else (NaN, huge) must
// not reach an int conversion.
int px(float v) {
  if (!(v > -100000.0f && v < 100000.0f)) return -100000;
  return static_cast<int>(v);
}

}  // namespace

void annotateFrame(cv::Mat& frame, const ReplayRow& row, int cropX, const MyRect* carBox) {
  const float* v = row.values;
  const int bottom = frame.rows - 1;
  cv::rectangle(frame,
                cv::Rect(cropX, kVLMCropFirstRow, kVLMWideWidth, frame.rows - kVLMCropFirstRow),
                kFrameColour, 1);

  const bool hasHorizon = v[kResHorizonX] != -1.0f && v[kResHorizonY] != -1.0f;
  const cv::Point horizon(px(v[kResHorizonX]) + cropX,
                          px(v[kResHorizonY]) + kVLMCropFirstRow);
  if (hasHorizon) cv::drawMarker(frame, horizon, kHorizonColour, cv::MARKER_CROSS, 18, 2);

  for (int slot : {static_cast<int>(kResLaneLeftX), static_cast<int>(kResLaneRightX)}) {
    if (v[slot] == -1.0f) continue;
    const cv::Point foot(px(v[slot]) + cropX, bottom);
    if (hasHorizon)
      cv::line(frame, horizon, foot, kLaneColour, 2, cv::LINE_AA);
    else
      cv::drawMarker(frame, foot, kLaneColour, cv::MARKER_TRIANGLE_UP, 16, 2);
  }

  const bool hasCar = v[kResDistance] > 0.0f;
  if (hasCar) {
    const int cx = px(v[kResCarX]) + cropX;
    cv::line(frame, cv::Point(cx, bottom - 30), cv::Point(cx, bottom), kCarColour, 3);
    if (carBox && carBox->width > 0 && carBox->height > 0)
      cv::rectangle(frame,
                    cv::Rect(carBox->x + cropX, carBox->y + kVLMCropFirstRow, carBox->width,
                             carBox->height),
                    kCarColour, 2);
  }

  char buf[160];
  std::snprintf(buf, sizeof buf, "frame %ld  %.2f s  %d km/h%s", row.frame, row.time,
                row.speedKmh, v[kResIsNight] != 0.0f ? "  night" : "");
  label(frame, buf, cv::Point(10, 22), kText);
  if (hasCar)
    std::snprintf(buf, sizeof buf, "distance %.1f m  impact %.1f s  closing %.1f m/s",
                  v[kResDistance], v[kResImpactTime], v[kResRelativeSpeed]);
  else
    std::snprintf(buf, sizeof buf, "no vehicle");
  const bool warn = v[kResImpactTime] > 0.0f && v[kResImpactTime] <= 2.5f;
  label(frame, buf, cv::Point(10, 46), warn ? kWarnColour : kText);
  std::snprintf(buf, sizeof buf, "ldw %.0f", v[kResLdw]);
  label(frame, buf, cv::Point(10, 70), (v[kResLdw] > 3.0f || v[kResLdw] < -3.0f) ? kWarnColour : kText);
}

}  // namespace velmora
