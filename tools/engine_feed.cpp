#include "tools/engine_feed.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/frame/engine_reset.h"
#include "engine/primitives/engine_clock.h"
#include "platform/media/capture_convert.h"

namespace velmora {

// The capture sources refuse pictures smaller than the frame record's cut.
static_assert(kEngineFrameWidth == kVLMWideWidth &&
                  kEngineFrameHeight == kVLMCameraHeight - kVLMCropFirstRow,
              "the capture sources' engine frame is the frame record's cut");

namespace {

const char* const kNames[kResCount] = {
    "isNight", "distance", "impactTime", "relativeSpeed", "carX",     "horizonX",
    "horizonY", "laneLeftX", "laneRightX", "bottomY",     "skipFrame", "ldw"};

std::string number(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
  return buf;
}

std::string jsonNumber(float v) {
  // JSON has no NaN or infinity.
  return std::isfinite(v) ? number(v) : std::string("null");
}
}  // namespace

int roundSpeed(double kmh) {
  if (!(kmh > 0.0)) return 0;
  if (kmh > 1000.0) return 1000;
  return static_cast<int>(std::lround(kmh));
}

EngineFeed::EngineFeed() {
  resetEngineForReplay();
  record_ = allocVLMImage(false);
  ex_.yOffset = kVLMCropFirstRow;
}

EngineFeed::~EngineFeed() {
  if (record_) destroyVLMImage(record_);
  useSystemClock();
}

bool EngineFeed::feed(const CaptureFrame& frame, int cropX, float fps, ReplayRow& row, bool& ran,
                      int hold) {
  ran = false;
  if (!record_ || !fillFrameRecord(frame, cropX, record_)) return false;
  if (hold > 0) {
    // Each held picture on its own, as a steady scene seen for a while.
    resetEngineForReplay();
    ex_ = EngineExchange();
    ex_.yOffset = kVLMCropFirstRow;
  }
  const int64_t period = fps > 0.0f ? std::llround(1e6 / fps) : 0;
  for (int k = 0; k < std::max(1, hold); ++k) {
    setEngineClock(kReplayEpochMicros + frame.timeMicros + k * period);
    ran = exchangeWithEngine(ex_, record_, fps, row.speedKmh, kReplayImageScale, kReplayCropWidth,
                             kReplayCropHeight);
    ++calls_;
  }
  std::copy(ex_.results, ex_.results + kResCount, row.values);
  return true;
}

const char* const* resultNames() { return kNames; }

void resetEngineForReplay() {
  // The distance filter must start from the replay's own time origin, or
  // its first interval would span years and differ from run to run.
  engineReset(kReplayEpochMicros);
}

bool fillFrameRecord(const CaptureFrame& frame, int cropX, VLMImage* record) {
  if (cropX < 0 || cropX >= frame.width || frame.height <= 0 ||
      frame.bgra.size() < static_cast<size_t>(frame.width) * frame.height * 4)
    return false;
  const uint8_t* base = frame.bgra.data() + static_cast<size_t>(cropX) * 4;
  return createVLMImage(base, static_cast<size_t>(frame.width) * 4, frame.width - cropX,
                        frame.height, record, false);
}

std::string resultsHeaderCsv() {
  std::string h = "frame,time,speed_kmh";
  for (const char* n : kNames) {
    h += ',';
    h += n;
  }
  return h;
}

std::string resultsRowCsv(const ReplayRow& r) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%ld,%.6f,%d", r.frame, r.time, r.speedKmh);
  std::string s = buf;
  for (float v : r.values) {
    s += ',';
    s += number(v);
  }
  return s;
}

std::string resultsRowJson(const ReplayRow& r) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "{\"frame\":%ld,\"time\":%.6f,\"speed_kmh\":%d", r.frame, r.time,
                r.speedKmh);
  std::string s = buf;
  for (int i = 0; i < kResCount; ++i) {
    s += ",\"";
    s += kNames[i];
    s += "\":";
    s += jsonNumber(r.values[i]);
  }
  s += '}';
  return s;
}
}  // namespace velmora
