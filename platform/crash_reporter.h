#ifndef VELMORA_PLATFORM_CRASH_REPORTER_H
#define VELMORA_PLATFORM_CRASH_REPORTER_H

// The crash reporter, started once at launch. Without a key it is off.

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class CrashReporter {
 public:
  virtual ~CrashReporter() = default;
  // `userData` goes with every report; `sendImmediately` sends a report at
  // once instead of at the next launch. False when off.
  virtual bool start(const std::string& key, const std::map<std::string, std::string>& userData,
                     bool sendImmediately) = 0;
};

// Linux: records the start in "crashreporter.log" in the documents folder.
std::unique_ptr<CrashReporter> makeLogCrashReporter();

class RecordingCrashReporter : public CrashReporter {
 public:
  bool start(const std::string& key, const std::map<std::string, std::string>& userData,
             bool sendImmediately) override {
    starts.push_back(key);
    lastUserData = userData;
    lastSendImmediately = sendImmediately;
    return !key.empty();
  }
  std::vector<std::string> starts;
  std::map<std::string, std::string> lastUserData;
  bool lastSendImmediately = true;
};

}  // namespace platform

#endif
