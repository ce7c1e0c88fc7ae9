#include "platform/ui/web_view.h"

#include <QColor>
#include <QMetaMethod>

#include "platform/log.h"
#include "platform/module.h"

namespace platform {

const WebEngine* webEngine(std::string& error) {
  static const LoadedModule<WebEngine> loaded = [] {
    LoadedModule<WebEngine> m = loadModule<WebEngine>(
        VELMORA_WEB_ENGINE_MODULE, VELMORA_WEB_ENGINE_ENTRY, "cannot load the web engine module: ");
    if (!m.object) logLine("%s", m.error.c_str());
    return m;
  }();
  if (!loaded.object) error = loaded.error;
  return loaded.object;
}

}  // namespace platform

WebView::WebView(QWidget* parent) : QWidget(parent) {
  std::string error;
  if (const platform::WebEngine* engine = platform::webEngine(error)) {
    mEngine = engine->makeView(this, this);
    mEngine->widget()->setGeometry(rect());
  }
}

WebView::~WebView() {
  // The engine's view goes first: it may still report while it goes, and
  // this object must be whole to hear it.
  if (mEngine) delete mEngine->widget();
}

QWidget* WebView::engineView() const { return mEngine ? mEngine->widget() : nullptr; }

void WebView::setHtml(const QString& html, const QUrl& baseUrl) {
  if (mEngine) mEngine->setHtml(html, baseUrl);
}

void WebView::load(const QUrl& url) {
  if (mEngine) mEngine->load(url);
}

void WebView::stop() {
  if (mEngine) mEngine->stop();
}

void WebView::runJavaScript(const QString& source, platform::WebWorld world) {
  if (mEngine) mEngine->runJavaScript(source, world);
}

void WebView::setScript(const platform::WebScript& script) {
  if (mEngine) mEngine->setScript(script);
}

void WebView::setSetting(platform::WebSetting setting, bool on) {
  if (mEngine) mEngine->setSetting(setting, on);
}

void WebView::setBackgroundColor(const QColor& colour) {
  if (mEngine) mEngine->setBackgroundColor(colour);
}

void WebView::setNavigationPolicy(std::function<bool(const QUrl&, bool)> policy) {
  mPolicy = std::move(policy);
}

void WebView::resizeEvent(QResizeEvent*) {
  if (mEngine) mEngine->widget()->setGeometry(rect());
}

void WebView::pageLoadStarted() { emit loadStarted(); }

void WebView::pageLoadEnded(platform::WebLoadEnd end, int errorCode, const QString& errorText) {
  emit loadEnded(end, errorCode, errorText);
  emit loadFinished(end == platform::WebLoadEnd::Succeeded);
}

void WebView::pageTitleChanged(const QString& title) {
  mTitle = title;
  emit titleChanged(title);
}

bool WebView::pageNavigationRequested(const QUrl& url, bool typed) {
  return !mPolicy || mPolicy(url, typed);
}

bool WebView::pageScriptError(const QString& message, int line) {
  if (!isSignalConnected(QMetaMethod::fromSignal(&WebView::scriptError))) return false;
  emit scriptError(message, line);
  return true;
}
