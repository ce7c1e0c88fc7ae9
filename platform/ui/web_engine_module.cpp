// The module behind platform/ui/web_engine.h: the only code that calls Qt
// WebEngine, so that only this module links it. Built on its own (not part
// of the widget kit).

#include <QColor>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "platform/ui/web_engine.h"

namespace {

using platform::WebEngineEvents;
using platform::WebLoadEnd;
using platform::WebScript;
using platform::WebSetting;
using platform::WebWorld;

quint32 worldId(WebWorld world) {
  return world == WebWorld::Own ? QWebEngineScript::ApplicationWorld : QWebEngineScript::MainWorld;
}

// Every request of the page asks the widget the view stands in, and so do
// its script errors.
class Page : public QWebEnginePage {
 public:
  Page(WebEngineEvents* events, QObject* parent) : QWebEnginePage(parent), mEvents(events) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool) override {
    return mEvents->pageNavigationRequested(url, type == NavigationTypeTyped);
  }

  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                int line, const QString& source) override {
    if (level == ErrorMessageLevel && mEvents->pageScriptError(message, line)) return;
    QWebEnginePage::javaScriptConsoleMessage(level, message, line, source);
  }

 private:
  WebEngineEvents* mEvents;
};

class View : public QWebEngineView, public platform::WebEngineView {
 public:
  View(QWidget* parent, WebEngineEvents* events) : QWebEngineView(parent) {
    setObjectName("engineView");
    setPage(new Page(events, this));
    connect(page(), &QWebEnginePage::loadStarted, this, [events] { events->pageLoadStarted(); });
    connect(page(), &QWebEnginePage::loadingChanged, this,
            [events](const QWebEngineLoadingInfo& info) {
              switch (info.status()) {
                case QWebEngineLoadingInfo::LoadSucceededStatus:
                  events->pageLoadEnded(WebLoadEnd::Succeeded, 0, QString());
                  break;
                case QWebEngineLoadingInfo::LoadFailedStatus:
                  events->pageLoadEnded(WebLoadEnd::Failed, info.errorCode(), info.errorString());
                  break;
                case QWebEngineLoadingInfo::LoadStoppedStatus:
                  events->pageLoadEnded(WebLoadEnd::Stopped, 0, QString());
                  break;
                default:
                  break;
              }
            });
    connect(page(), &QWebEnginePage::titleChanged, this,
            [events](const QString& title) { events->pageTitleChanged(title); });
  }

  QWidget* widget() override { return this; }
  void setHtml(const QString& html, const QUrl& baseUrl) override {
    QWebEngineView::setHtml(html, baseUrl);
  }
  void load(const QUrl& url) override { QWebEngineView::load(url); }
  void stop() override { QWebEngineView::stop(); }
  void runJavaScript(const QString& source, WebWorld world) override {
    page()->runJavaScript(source, worldId(world));
  }
  void setScript(const WebScript& s) override {
    QWebEngineScriptCollection& scripts = page()->scripts();
    for (const QWebEngineScript& old : scripts.find(s.name)) scripts.remove(old);
    QWebEngineScript script;
    script.setName(s.name);
    script.setSourceCode(s.source);
    script.setInjectionPoint(s.when == WebScript::When::DocumentCreation
                                 ? QWebEngineScript::DocumentCreation
                                 : QWebEngineScript::DocumentReady);
    script.setWorldId(worldId(s.world));
    script.setRunsOnSubFrames(s.subFrames);
    scripts.insert(script);
  }
  void setSetting(WebSetting setting, bool on) override {
    QWebEngineSettings::WebAttribute a = QWebEngineSettings::ErrorPageEnabled;
    switch (setting) {
      case WebSetting::LocalContentCanAccessRemoteUrls:
        a = QWebEngineSettings::LocalContentCanAccessRemoteUrls;
        break;
      case WebSetting::LocalContentCanAccessFileUrls:
        a = QWebEngineSettings::LocalContentCanAccessFileUrls;
        break;
      case WebSetting::LocalStorageEnabled:
        a = QWebEngineSettings::LocalStorageEnabled;
        break;
      case WebSetting::PluginsEnabled:
        a = QWebEngineSettings::PluginsEnabled;
        break;
      case WebSetting::ErrorPageEnabled:
        a = QWebEngineSettings::ErrorPageEnabled;
        break;
    }
    settings()->setAttribute(a, on);
  }
  void setBackgroundColor(const QColor& colour) override { page()->setBackgroundColor(colour); }
};

class Engine : public platform::WebEngine {
 public:
  platform::WebEngineView* makeView(QWidget* parent, WebEngineEvents* events) const override {
    return new View(parent, events);
  }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const platform::WebEngine* velmora_web_engine() {
  static const Engine engine;
  return &engine;
}
