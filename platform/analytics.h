#ifndef VELMORA_PLATFORM_ANALYTICS_H
#define VELMORA_PLATFORM_ANALYTICS_H

// A usage-analytics client: a session started with a key, events, page views
// and custom variables. Every call answers whether it was accepted; a client
// without a key is off and accepts nothing.

#include <memory>
#include <string>
#include <vector>

namespace platform {

class Analytics {
 public:
  virtual ~Analytics() = default;
  // `dispatchSeconds` is how often queued events go out (0: the client's own).
  virtual bool start(const std::string& key, int dispatchSeconds) = 0;
  virtual bool setCustomVariable(int index, const std::string& name,
                                 const std::string& value) = 0;
  virtual bool trackEvent(const std::string& category, const std::string& action,
                          const std::string& label, int value) = 0;
  virtual bool trackPageview(const std::string& page) = 0;
  virtual void stop() = 0;
};

// Linux: appends one line per accepted call to `logName` in the documents
// folder. Off (every call false) until started with a non-empty key.
std::unique_ptr<Analytics> makeLogAnalytics(const std::string& logName);

// Tests: records every call as one line of text and answers `accept`.
class RecordingAnalytics : public Analytics {
 public:
  bool start(const std::string& key, int dispatchSeconds) override;
  bool setCustomVariable(int index, const std::string& name, const std::string& value) override;
  bool trackEvent(const std::string& category, const std::string& action,
                  const std::string& label, int value) override;
  bool trackPageview(const std::string& page) override;
  void stop() override;

  bool accept = true;
  std::vector<std::string> calls;
};

}  // namespace platform

#endif
