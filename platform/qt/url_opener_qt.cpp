#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

#include "platform/url_opener.h"

namespace platform {
namespace {

class DesktopUrlOpener : public UrlOpener {
 public:
  bool openURL(const std::string& url) override {
    // Without a display there is nobody to open it for.
    if (!QGuiApplication::instance() || QGuiApplication::platformName() == "offscreen" ||
        QGuiApplication::platformName() == "minimal")
      return false;
    const QUrl u(QString::fromStdString(url), QUrl::StrictMode);
    return u.isValid() && QDesktopServices::openUrl(u);
  }
};

}  // namespace

std::unique_ptr<UrlOpener> makeDesktopUrlOpener() { return std::make_unique<DesktopUrlOpener>(); }

}  // namespace platform
