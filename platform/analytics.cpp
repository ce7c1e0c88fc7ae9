/*
 * Provides two Analytics implementations. One writes each call as a text line to a named service
 * log. The other keeps each call's text in `calls` and answers with `accept`. Both word events
 * through eventText, so a recorded event reads as the logged one would. The log one writes nothing
 * until start gets a non-empty key, and nothing after stop.
 */
#include "platform/analytics.h"

#include "platform/service_log.h"

namespace platform {
namespace {

// For category "nav", action "tap", label "menu" and value 3 this gives "event nav / tap / menu /
// 3".
std::string eventText(const std::string& category, const std::string& action,
                      const std::string& label, int value) {
  return "event " + category + " / " + action + " / " + label + " / " + std::to_string(value);
}

class LogAnalytics : public Analytics {
 public:
  explicit LogAnalytics(std::string logName) : mLogName(std::move(logName)) {}

  bool start(const std::string& key, int dispatchSeconds) override {
    // An empty key leaves the log off: start returns false, and every later call writes nothing
    // and returns false.
    mOn = !key.empty();
    return mOn && write("start, dispatch every " + std::to_string(dispatchSeconds) + " s");
  }
  bool setCustomVariable(int index, const std::string& name, const std::string& value) override {
    return write("variable " + std::to_string(index) + " " + name + " = " + value);
  }
  bool trackEvent(const std::string& category, const std::string& action,
                  const std::string& label, int value) override {
    return write(eventText(category, action, label, value));
  }
  bool trackPageview(const std::string& page) override { return write("page " + page); }
  void stop() override {
    // Written before mOn is cleared, since write drops every line once off.
    write("stop");
    mOn = false;
  }

 private:
  // The key itself is never written: the log says what was sent, not how.
  bool write(const std::string& line) { return mOn && appendServiceLog(mLogName, line); }

  std::string mLogName;
  // False until a start with a non-empty key; stop clears it again.
  bool mOn = false;
};

}  // namespace

std::unique_ptr<Analytics> makeLogAnalytics(const std::string& logName) {
  return std::make_unique<LogAnalytics>(logName);
}

// Unlike the log, records the key itself, and returns accept whatever the key is.
bool RecordingAnalytics::start(const std::string& key, int dispatchSeconds) {
  calls.push_back("start " + key + " " + std::to_string(dispatchSeconds));
  return accept;
}
bool RecordingAnalytics::setCustomVariable(int index, const std::string& name,
                                           const std::string& value) {
  calls.push_back("variable " + std::to_string(index) + " " + name + " = " + value);
  return accept;
}
bool RecordingAnalytics::trackEvent(const std::string& category, const std::string& action,
                                    const std::string& label, int value) {
  calls.push_back(eventText(category, action, label, value));
  return accept;
}
bool RecordingAnalytics::trackPageview(const std::string& page) {
  calls.push_back("page " + page);
  return accept;
}
// Recorded even with no start before it.
void RecordingAnalytics::stop() { calls.push_back("stop"); }

}  // namespace platform
