#ifndef VELMORA_TOOLS_ENGINE_FEED_H
#define VELMORA_TOOLS_ENGINE_FEED_H

// The driving screen's side of the engine, without its screen: frames copied
// into the frame record, the engine run on the replay's clock, and its twelve
// values written out. Reads and writes no file, so a program that only feeds
// frames starts without the video and picture libraries.

#include <cstdint>
#include <string>

#include "app/driving/engine_exchange.h"
#include "app/driving/frame_record.h"
#include "platform/media/capture_source.h"

namespace velmora {

// Crop of the driving screen's device row: 120 x 136 (the engine's width
// offset of 240 comes from the crop width), image scale 1.
constexpr int kReplayCropWidth = 120;
constexpr int kReplayCropHeight = 136;
constexpr int kReplayImageScale = 1;
// Latest start column of the analysed 720 columns in a 960-wide frame.
constexpr int kMaxCropX = kVLMCameraWidth - kVLMWideWidth;

// One analysed frame: its index in the source, its time, the speed handed to
// the engine and the twelve values the engine returned.
struct ReplayRow {
  long frame = 0;
  double time = 0.0;
  int speedKmh = 0;
  float values[kResCount] = {};
};

// The twelve values' names, in the engine's order.
const char* const* resultNames();

// Results file: CSV with a header, or JSON Lines when the name ends in
// ".jsonl" or ".json".
std::string resultsHeaderCsv();
std::string resultsRowCsv(const ReplayRow& r);
std::string resultsRowJson(const ReplayRow& r);

// Origin of the engine clock in a replay: frame times are offsets from it.
constexpr int64_t kReplayEpochMicros = 1500000000LL * 1000000LL;

// Brings the engine back to its start values with its clock on the replay's
// origin, so that nothing in it holds the time of day.
void resetEngineForReplay();

// Copies a camera frame into the frame record as the driving screen does
// (rows 136-539), with the 720 columns starting at camera column `cropX`.
// False when the frame does not hold that cut.
bool fillFrameRecord(const CaptureFrame& frame, int cropX, VLMImage* record);

// The driving screen's side of one drive: the engine from its start values on
// the replay's clock, one frame record and one exchange for the whole drive.
// Frames are handed in one by one, as the capture step hands them.
class EngineFeed {
 public:
  EngineFeed();
  ~EngineFeed();
  EngineFeed(const EngineFeed&) = delete;
  EngineFeed& operator=(const EngineFeed&) = delete;

  // False when the frame record could not be made.
  bool ready() const { return record_ != nullptr; }
  // Runs one considered frame: copies it into the record with the analysed
  // columns from `cropX`, sets the engine clock to the frame's time and runs
  // the exchange at `row.speedKmh` and `fps` analysed frames per second.
  // Fills `row.values`; `ran` tells whether the engine ran (7 km/h or more).
  // False when the frame does not fit the frame record.
  // With `hold` > 0 the engine starts from its start values and analyses
  // the frame `hold` times, one analysed-frame period apart (a picture held
  // as a steady scene).
  bool feed(const CaptureFrame& frame, int cropX, float fps, ReplayRow& row, bool& ran,
            int hold = 0);
  const EngineExchange& exchange() const { return ex_; }
  // Engine calls so far.
  long calls() const { return calls_; }

 private:
  VLMImage* record_ = nullptr;
  EngineExchange ex_;
  long calls_ = 0;
};

// Speed handed to the engine: whole km/h, 0 for no or a negative speed.
int roundSpeed(double kmh);

}  // namespace velmora

#endif
