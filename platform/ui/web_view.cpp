#include "platform/ui/web_view.h"

#include <QColor>
#include <QLabel>
#include <QMetaMethod>

#include "platform/log.h"
#include "platform/module.h"
#include "platform/ui/web_engine_sandbox.h"

namespace platform {

const WebEngine* webEngine(std::string& error) {
  static const LoadedModule<WebEngine> loaded = [] {
    // Where the engine's sandbox cannot start, the engine would end the
    // process with the first page: it is not even loaded.
    LoadedModule<WebEngine> m;
    m.error = webSandboxRefusal(currentWebSandboxFacts());
    if (m.error.empty())
      m = loadModule<WebEngine>(VELMORA_WEB_ENGINE_MODULE, VELMORA_WEB_ENGINE_ENTRY,
                                "cannot load the web engine module: ");
    if (!m.object) logLine("%s", m.error.c_str());
    return m;
  }();
  if (!loaded.object) error = loaded.error;
  return loaded.object;
}

}  // namespace platform

namespace {

// The page's place where no page can be shown: why, in a sentence.
QString unavailableText(const std::string& error) {
  QString text = QString::fromStdString(error);
  if (!text.isEmpty()) text[0] = text[0].toUpper();
  return text + QLatin1Char('.');
}

}  // namespace

WebView::WebView(QWidget* parent) : QWidget(parent) {
  std::string error;
  const platform::WebEngine* engine = platform::webEngine(error);
  if (!engine) {
    mUnavailable = new QLabel(unavailableText(error), this);
    mUnavailable->setObjectName("webUnavailable");
    mUnavailable->setWordWrap(true);
    mUnavailable->setAlignment(Qt::AlignCenter);
    mUnavailable->setMargin(16);
    mUnavailable->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setBackgroundColor(Qt::white);
    mUnavailable->setGeometry(rect());
    return;
  }
  // The first view starts the engine and its helper processes, which
  // write their own lines (the browser engine's, Fontconfig's) to the
  // standard error they inherit: not the terminal's.
  static bool started = false;
  if (started) {
    mEngine = engine->makeView(this, this);
  } else {
    started = true;
    platform::runWithStderrQuiet([&] { mEngine = engine->makeView(this, this); });
  }
  mEngine->widget()->setGeometry(rect());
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
  if (!mUnavailable) return;
  // The page's own background, and writing that shows on it.
  QPalette p = palette();
  p.setColor(QPalette::Window, colour);
  p.setColor(QPalette::WindowText, colour.lightness() < 128 ? QColor(0xe8, 0xec, 0xf2)
                                                             : QColor(0x22, 0x22, 0x22));
  setPalette(p);
  setAutoFillBackground(true);
}

QString WebView::unavailableReason() const { return mUnavailable ? mUnavailable->text() : QString(); }

void WebView::setNavigationPolicy(std::function<bool(const QUrl&, bool)> policy) {
  mPolicy = std::move(policy);
}

void WebView::resizeEvent(QResizeEvent*) {
  if (mEngine) mEngine->widget()->setGeometry(rect());
  if (mUnavailable) mUnavailable->setGeometry(rect());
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
