#ifndef VELMORA_PLATFORM_UI_WEB_ENGINE_H
#define VELMORA_PLATFORM_UI_WEB_ENGINE_H

// Qt WebEngine, in a module of its own (libvelmora_web_engine.so, beside the
// program) that a WebView loads when the first page view is made. Linked
// in, Qt WebEngine and Qt Quick would be loaded by every process before
// main (docs/measurements.md, "Start-up"), a headless drive of 4K footage
// included, which shows no page. Only Qt's own types cross: Qt's widgets are the same on both sides.
// Screens use WebView (platform/ui/web_view.h), never this.

#include <QString>
#include <QUrl>

class QColor;
class QWidget;

namespace platform {

// The page's own scripts, or a world of the app's that they cannot reach.
enum class WebWorld { Page, Own };

// A script the view runs on every page it loads from now on.
struct WebScript {
  enum class When { DocumentCreation, DocumentReady };
  QString name;
  QString source;
  When when = When::DocumentReady;
  WebWorld world = WebWorld::Own;
  bool subFrames = false;
};

enum class WebSetting {
  LocalContentCanAccessRemoteUrls,
  LocalContentCanAccessFileUrls,
  LocalStorageEnabled,
  PluginsEnabled,
  ErrorPageEnabled,
};

enum class WebLoadEnd { Succeeded, Failed, Stopped };

// What a page reports to the widget it stands in, which outlives it.
class WebEngineEvents {
 public:
  virtual void pageLoadStarted() = 0;
  // `errorCode` and `errorText` are the engine's, for a failed load.
  virtual void pageLoadEnded(WebLoadEnd end, int errorCode, const QString& errorText) = 0;
  virtual void pageTitleChanged(const QString& title) = 0;
  // Whether a request of the page (or a load typed in) loads here.
  virtual bool pageNavigationRequested(const QUrl& url, bool typed) = 0;
  // A script error of the page; false leaves it to the engine's own log.
  virtual bool pageScriptError(const QString& message, int line) = 0;

 protected:
  ~WebEngineEvents() = default;
};

// The engine's view of one page, a widget that its parent owns.
class WebEngineView {
 public:
  virtual QWidget* widget() = 0;
  virtual void setHtml(const QString& html, const QUrl& baseUrl) = 0;
  virtual void load(const QUrl& url) = 0;
  virtual void stop() = 0;
  virtual void runJavaScript(const QString& source, WebWorld world) = 0;
  // Replaces the scripts of the same name.
  virtual void setScript(const WebScript& script) = 0;
  virtual void setSetting(WebSetting setting, bool on) = 0;
  virtual void setBackgroundColor(const QColor& colour) = 0;

 protected:
  ~WebEngineView() = default;
};

class WebEngine {
 public:
  // A new view, a child of `parent`, reporting to `events`.
  virtual WebEngineView* makeView(QWidget* parent, WebEngineEvents* events) const = 0;

 protected:
  ~WebEngine() = default;
};

// The module's one entry, looked up by this name.
#define VELMORA_WEB_ENGINE_ENTRY "velmora_web_engine"

// The module, loaded on the first call and kept for the process's life;
// null with a one-line reason, the same on every call, when it cannot be
// loaded.
const WebEngine* webEngine(std::string& error);

}  // namespace platform

#endif
