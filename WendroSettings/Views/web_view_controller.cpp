#include "WendroSettings/Views/web_view_controller.h"

#include <QFile>
#include <QStringDecoder>
#include <QPushButton>

#include "WendroSettings/Helpers/link_policy.h"
#include "WendroSettings/Helpers/outside_link.h"
#include "WendroSettings/Views/slide_transition.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/screen_controller.h"
#include "platform/ui/view_animation.h"
#include "platform/ui/web_view.h"
#include "platform/log.h"
#include "platform/url_opener.h"

namespace {

constexpr int kFadeInMs = 300;
// Far above any page of ours; a larger file is not shown.
constexpr qint64 kMaxPageBytes = 4 << 20;
// Chromium's code for a load that was stopped, as when a request is handed
// elsewhere: no error to show.
constexpr int kLoadAborted = -3;

// A "javascript:" link runs in the page without a navigation request, so
// the viewer's policy (which refuses such addresses) would never be asked.
// This script, in a world of its own that the page cannot reach, cancels
// the activation of such links before the engine runs them.
const char* const kRefuseScriptLinks = R"JS(
document.addEventListener('click', function (e) {
  var a = e.target && e.target.closest ? e.target.closest('a[href], area[href]') : null;
  if (a && /^[\s\u0000-\u001f]*javascript:/i.test(a.getAttribute('href'))) {
    e.preventDefault();
    e.stopImmediatePropagation();
  }
}, true);
)JS";

}  // namespace

WebViewController::WebViewController(const QString& resourceFolder, platform::UrlOpener* opener)
    : mResourceFolder(resourceFolder), mOpener(opener) {
  resize(568, 320);
}

// The page goes while the viewer is whole: what it reports as it goes
// (a load's end, a request) reaches the viewer's own fields.
WebViewController::~WebViewController() { delete myWebView; }

void WebViewController::loadView(bool isRestrictive, const QString& title) {
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  restrictive = isRestrictive;

  theNavigationBar = new NavigationBar(title, NavigationBar::Style::Black, this);
  connect(theNavigationBar->rightButton(), &QPushButton::clicked, this,
          [this] { transitionOutAndRemoveView(); });

  myWebView = new WebView(this);
  // Every request of the page asks the viewer first.
  myWebView->setNavigationPolicy(
      [this](const QUrl& url, bool typed) { return shouldStartLoad(url, typed); });
  platform::WebScript refuseScriptLinks;
  refuseScriptLinks.name = QStringLiteral("refuse-script-links");
  refuseScriptLinks.when = platform::WebScript::When::DocumentCreation;
  refuseScriptLinks.world = platform::WebWorld::Own;
  refuseScriptLinks.subFrames = true;
  refuseScriptLinks.source = QString::fromUtf8(kRefuseScriptLinks);
  myWebView->setScript(refuseScriptLinks);
  myWebView->setBackgroundColor(Qt::black);
  connect(myWebView, &WebView::loadEnded, this,
          [this](platform::WebLoadEnd end, int errorCode, const QString& errorText) {
            switch (end) {
              case platform::WebLoadEnd::Succeeded:
                webViewDidFinishLoad();
                emit pageLoaded(true);
                break;
              case platform::WebLoadEnd::Failed:
                if (errorCode == kLoadAborted) break;
                didFailLoadWithError(errorText);
                emit pageLoaded(false);
                break;
              case platform::WebLoadEnd::Stopped:
                break;
            }
          });
  // A view that can show no page says why at once.
  if (blackScreenUntilLoad && myWebView->engineView()) blankTheDisplay();
  // The bar lies over the web view.
  theNavigationBar->raise();
  layoutViews();

  if (!displayLater && !waitUntilLoad) addViewAndTransitionIn();
}

void WebViewController::layoutViews() {
  if (theNavigationBar) theNavigationBar->setGeometry(0, 0, width(), NavigationBar::kHeight);
  if (myWebView)
    myWebView->setGeometry(0, NavigationBar::kHeight, width(), height() - NavigationBar::kHeight);
}

void WebViewController::resizeEvent(QResizeEvent*) { layoutViews(); }

void WebViewController::loadURL(const QString& address) {
  if (!myWebView) return;
  mShowingErrorPage = false;
  // The engine runs a "javascript:" address without a navigation request:
  // the policy is asked here, as for every other address.
  const QUrl url(address);
  if (url.scheme().compare(QLatin1String("javascript"), Qt::CaseInsensitive) == 0 &&
      !shouldStartLoad(url, true))
    return;
  myWebView->load(url);
}

void WebViewController::loadLocalFile(const QString& path) {
  if (!myWebView) return;
  mShowingErrorPage = false;
  QString html;
  QFile file(path);
  if (file.open(QIODevice::ReadOnly) && file.size() <= kMaxPageBytes) {
    const QByteArray bytes = file.read(kMaxPageBytes);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    if (!utf8.hasError()) html = text;
  }
  if (html.isEmpty()) platform::logLine("Page %s could not be read as UTF-8 text", qPrintable(path));
  // Its links resolve beside it, as a page read from its own address does.
  myWebView->setHtml(html, path.isEmpty() ? resourceBaseUrl(mResourceFolder) : resourcePageUrl(path));
}

bool WebViewController::shouldStartLoad(const QUrl& url, bool ownLoad) {
  switch (viewerRequestAction(url, restrictive, ownLoad, mResourceFolder)) {
    case LinkAction::LoadInViewer:
      return true;
    case LinkAction::OpenOutside:
      openOutside(mOpener, url.toString(), isShown() ? window() : mKeyWindow.data(),
                  theNavigationBar ? theNavigationBar->title() : QString());
      return false;
    case LinkAction::Refuse:
      platform::logLine("The page viewer refused a %s link", qPrintable(url.scheme()));
      return false;
  }
  return false;
}

void WebViewController::webViewDidFinishLoad() {
  if (displayLater) return;
  if (waitUntilLoad) addViewAndTransitionIn();
  if (blackScreenUntilLoad) fadeInDisplay();
}

void WebViewController::didFailLoadWithError(const QString& description) {
  // The error page itself failing would otherwise start this again.
  if (mShowingErrorPage) return;
  mShowingErrorPage = true;
  const QString html = QStringLiteral(
                           "<html><center><font size=+5 color='red'>An error occurred:<br>%1"
                           "</font></center></html>")
                           .arg(escapeHtml(description));
  myWebView->setHtml(html, QUrl());
}

void WebViewController::blankTheDisplay() { setViewAlpha(myWebView, 0.0); }

void WebViewController::fadeInDisplay() {
  ViewAnimation a;
  a.durationMs = kFadeInMs;
  a.allowInteraction = true;
  animateAlpha(myWebView, 1.0, a);
}

bool WebViewController::isShown() const { return parentWidget() && isVisible(); }

void WebViewController::addViewAndTransitionIn() {
  if (!mKeyWindow) {
    platform::logLine("The page viewer has no window to show in");
    return;
  }
  slideIntoWindow(this, mKeyWindow);
}

void WebViewController::transitionOutAndRemoveView() { slideOutOfWindow(this); }
