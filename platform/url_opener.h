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
  bool answer = true;
  std::vector<std::string> opened;
};

}  // namespace platform

#endif
