/*
 * Writes each start of the reporter as one line in "crashreporter.log" instead of reporting
 * crashes: the user data as key=value pairs in map order, then when reports would be sent. An
 * empty key writes nothing and returns false.
 */
#include "platform/crash_reporter.h"

#include "platform/service_log.h"

namespace platform {
namespace {

class LogCrashReporter : public CrashReporter {
 public:
  bool start(const std::string& key, const std::map<std::string, std::string>& userData,
             bool sendImmediately) override {
    if (key.empty()) return false;
    std::string line = "start";
    for (const auto& kv : userData) line += " " + kv.first + "=" + kv.second;
    line += sendImmediately ? ", sending at once" : ", sending at next launch";
    return appendServiceLog("crashreporter.log", line);
  }
};

}  // namespace

std::unique_ptr<CrashReporter> makeLogCrashReporter() {
  return std::make_unique<LogCrashReporter>();
}

}  // namespace platform
