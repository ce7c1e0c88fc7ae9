#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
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
    mWhy.clear();
    const QString text = QString::fromStdString(url);
    const QString scheme = text.left(text.indexOf(':')).toLower();
    static const QRegularExpression kScheme("^[a-z][a-z0-9+.-]*$");
    if (!kScheme.match(scheme).hasMatch()) return refuse("its address names no kind of link");
    // The desktop's opener reports success for any scheme it could hand on,
    // handler or not: an app's own scheme counts only when one is registered.
    if (!commonScheme(scheme) && !desktopHandlesScheme(scheme.toStdString()))
      return refuse("no program on this desktop takes " + scheme.toStdString() + ": links");
    // Without a display there is nobody to open it for.
    if (!QGuiApplication::instance() || QGuiApplication::platformName() == "offscreen" ||
        QGuiApplication::platformName() == "minimal")
      return refuse("there is no display to open its program on");
    if (commonScheme(scheme)) {
      const QUrl u(text, QUrl::StrictMode);
      if (!u.isValid() || !QDesktopServices::openUrl(u)) return refuse("the desktop could not open it");
      return true;
    }
    // An app's own link goes to the desktop's launcher as written: QUrl
    // reads what follows "tel://" as a host, so "+44..." is no URL to it and
    // "5550101" an IP address.
    const QString launcher = QStandardPaths::findExecutable("xdg-open");
    if (launcher.isEmpty() || !QProcess::startDetached(launcher, {text}))
      return refuse("the desktop has no xdg-open to start its program");
    return true;
  }
  std::string whyNotOpened() const override { return mWhy; }

 private:
  bool refuse(const std::string& why) {
    mWhy = why;
    return false;
  }
  std::string mWhy;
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
