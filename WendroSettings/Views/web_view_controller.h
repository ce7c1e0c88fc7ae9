#ifndef VELMORA_WENDROSETTINGS_VIEWS_WEB_VIEW_CONTROLLER_H
#define VELMORA_WENDROSETTINGS_VIEWS_WEB_VIEW_CONTROLLER_H

// The page viewer of the settings' link rows: a black bar with the page
// title and Done over a web view, filling the window it slides into from the
// right; Done slides it out again. It shows a web address or one of the
// app's own pages (HTML from the resource folder, read as UTF-8). Where each
// request may go is the link policy's: the app's own pages load here; a
// restrictive viewer sends web pages (its first address included) to the
// system; mail goes to the system; anything else is refused.
//
// Display flags, set before loadView: `displayLater` loads now and shows
// only on request (preloading); `waitUntilLoad` shows the viewer once the
// page has loaded; `blackScreenUntilLoad` keeps the web view invisible until
// then, when it fades in.

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

class NavigationBar;
class WebView;
namespace platform {
class UrlOpener;
}

class WebViewController : public QWidget {
  Q_OBJECT

 public:
  // Pages are read from `resourceFolder` (":/..." for the compiled-in
  // resources); `opener` (not owned, may be null) is the system's handler.
  WebViewController(const QString& resourceFolder, platform::UrlOpener* opener);
  ~WebViewController() override;

  void setDisplayLater(bool on) { displayLater = on; }
  void setWaitUntilLoad(bool on) { waitUntilLoad = on; }
  void setBlackScreenUntilLoad(bool on) { blackScreenUntilLoad = on; }
  bool getDisplayLater() const { return displayLater; }
  bool getWaitUntilLoad() const { return waitUntilLoad; }
  bool getBlackScreenUntilLoad() const { return blackScreenUntilLoad; }
  bool isRestrictive() const { return restrictive; }

  // The window the viewer slides into (not owned).
  void setKeyWindow(QWidget* window) { mKeyWindow = window; }

  // Builds the bar and the web view and, unless told to wait, shows the
  // viewer.
  void loadView(bool restrictive, const QString& title);
  void loadURL(const QString& address);
  // Shows a page file as HTML whose relative links resolve beside the file
  // (a link to "help.html" in "pages/about.html" is "pages/help.html"). A
  // file that is missing or not valid UTF-8 shows an empty page.
  void loadLocalFile(const QString& path);

  void addViewAndTransitionIn();
  void transitionOutAndRemoveView();

  NavigationBar* navigationBar() const { return theNavigationBar; }
  WebView* webView() const { return myWebView; }
  // Whether the viewer is in its window (slid in, or sliding).
  bool isShown() const;

  // What the viewer does with a request its page makes (or it makes
  // itself): true when it loads here.
  bool shouldStartLoad(const QUrl& url, bool ownLoad);

 signals:
  // A load ended (the page, or the error page after a failure).
  void pageLoaded(bool ok);

 private:
  void webViewDidFinishLoad();
  void didFailLoadWithError(const QString& description);
  void blankTheDisplay();
  void fadeInDisplay();
  void layoutViews();

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  QString mResourceFolder;
  platform::UrlOpener* mOpener;
  QPointer<QWidget> mKeyWindow;
  NavigationBar* theNavigationBar = nullptr;
  WebView* myWebView = nullptr;
  bool restrictive = false;
  bool waitUntilLoad = false;
  bool blackScreenUntilLoad = false;
  bool displayLater = false;
  bool mShowingErrorPage = false;
};

#endif
