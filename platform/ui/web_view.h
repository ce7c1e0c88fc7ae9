#ifndef VELMORA_PLATFORM_UI_WEB_VIEW_H
#define VELMORA_PLATFORM_UI_WEB_VIEW_H

// A web page in a widget: Qt WebEngine's view, filling this one, loaded with
// its module when the first page view is made (platform/ui/web_engine.h).
// Where the engine cannot start (its sandbox cannot, as for root) or its
// module cannot be loaded, the view shows why in the page's place, and the
// log says so once.

#include <functional>

#include <QWidget>

#include "platform/ui/web_engine.h"

class QLabel;

class WebView : public QWidget, private platform::WebEngineEvents {
  Q_OBJECT

 public:
  explicit WebView(QWidget* parent = nullptr);
  ~WebView() override;

  void setHtml(const QString& html, const QUrl& baseUrl = QUrl());
  void load(const QUrl& url);
  void stop();
  void runJavaScript(const QString& source, platform::WebWorld world = platform::WebWorld::Page);
  void setScript(const platform::WebScript& script);
  void setSetting(platform::WebSetting setting, bool on);
  void setBackgroundColor(const QColor& colour);
  // Asked for every request the page makes and every load this view starts
  // (`typed`); without one, all load here.
  void setNavigationPolicy(std::function<bool(const QUrl& url, bool typed)> policy);

  QString title() const { return mTitle; }
  // The engine's own view (a QWebEngineView), null without the engine.
  QWidget* engineView() const;
  // Why no page can be shown here, as the view shows it; empty with the
  // engine.
  QString unavailableReason() const;

 signals:
  void loadStarted();
  void loadFinished(bool ok);
  // Every end of a load, with the engine's error for a failed one.
  void loadEnded(platform::WebLoadEnd end, int errorCode, const QString& errorText);
  void titleChanged(const QString& title);
  // A script error of the page; with nothing connected it goes to the
  // engine's own log.
  void scriptError(const QString& message, int line);

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void pageLoadStarted() override;
  void pageLoadEnded(platform::WebLoadEnd end, int errorCode, const QString& errorText) override;
  void pageTitleChanged(const QString& title) override;
  bool pageNavigationRequested(const QUrl& url, bool typed) override;
  bool pageScriptError(const QString& message, int line) override;

  platform::WebEngineView* mEngine = nullptr;
  QLabel* mUnavailable = nullptr;
  std::function<bool(const QUrl&, bool)> mPolicy;
  QString mTitle;
};

#endif
