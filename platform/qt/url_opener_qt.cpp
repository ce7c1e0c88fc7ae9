#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "platform/url_opener.h"

namespace platform {
namespace {

// How long the desktop may take to say which program handles a scheme.
constexpr int kHandlerQueryMs = 3000;

// Schemes every desktop opens itself (a browser or a file manager).
bool commonScheme(const QString& scheme) {
  return scheme == "http" || scheme == "https" || scheme == "file" || scheme == "mailto";
}

class DesktopUrlOpener : public UrlOpener {
 public:
  bool openURL(const std::string& url) override {
    // Without a display there is nobody to open it for.
    if (!QGuiApplication::instance() || QGuiApplication::platformName() == "offscreen" ||
        QGuiApplication::platformName() == "minimal")
      return false;
    const QUrl u(QString::fromStdString(url), QUrl::StrictMode);
    if (!u.isValid()) return false;
    // The desktop's opener reports success for any scheme it could hand on,
    // handler or not: an app's own scheme counts only when one is registered.
    if (!commonScheme(u.scheme()) && !desktopHandlesScheme(u.scheme().toStdString())) return false;
    return QDesktopServices::openUrl(u);
  }
};

}  // namespace

bool desktopHandlesScheme(const std::string& scheme) {
  const QString tool = QStandardPaths::findExecutable("xdg-mime");
  if (tool.isEmpty() || scheme.empty()) return false;
  QProcess query;
  query.start(tool, {"query", "default",
                     "x-scheme-handler/" + QString::fromStdString(scheme)});
  if (!query.waitForFinished(kHandlerQueryMs)) {
    query.kill();
    query.waitForFinished();
    return false;
  }
  return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0 &&
         !query.readAllStandardOutput().trimmed().isEmpty();
}

std::unique_ptr<UrlOpener> makeDesktopUrlOpener() { return std::make_unique<DesktopUrlOpener>(); }

}  // namespace platform
