#ifndef VELMORA_PLATFORM_URL_OPENER_H
#define VELMORA_PLATFORM_URL_OPENER_H

// Opens a URL with whatever the system has for its scheme (a browser, a
// phone or navigation app). One opener is handed to every screen that opens
// URLs, so tests give a recording one.

#include <memory>
#include <string>
#include <vector>

namespace platform {

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // False when nothing could open it.
  virtual bool openURL(const std::string& url) = 0;
  // Why the last URL handed in was not opened, in words that follow "could
  // not be placed: " ("no program on this desktop takes tel: links"); empty
  // when it opened or the opener cannot say.
  virtual std::string whyNotOpened() const { return std::string(); }
};

// The desktop's opener (needs a running QGuiApplication; false without a
// display, as on the offscreen platform). Built with the screens.
std::unique_ptr<UrlOpener> makeDesktopUrlOpener();

// True when the desktop names a program for URLs of `scheme` ("waze"), as
// xdg-mime reports it. Built with the screens.
bool desktopHandlesScheme(const std::string& scheme);

class RecordingUrlOpener : public UrlOpener {
 public:
  bool openURL(const std::string& url) override {
    opened.push_back(url);
    return answer;
  }
  std::string whyNotOpened() const override { return answer ? std::string() : why; }
  bool answer = true;
  std::string why;  // what a refusal says
  std::vector<std::string> opened;
};

}  // namespace platform

#endif
