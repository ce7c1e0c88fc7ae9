#include "app/screens/web/analytics_view_controller.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QUrl>
#include <cmath>

#include "app/screens/app_delegate.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/screen_layout.h"
#include "platform/ui/turned_content.h"
#include "platform/ui/view_animation.h"
#include "platform/ui/web_view.h"
#include "app/telemetry/server_connection.h"
#include "app/telemetry/statistics.h"
#include "platform/log.h"

namespace {

// A quarter turn against the clock, in single precision as the page keeps it.
constexpr float kPortraitRotation = -1.5707964f;
// The platform's default duration and curve of a view animation.
constexpr int kRotateMs = 200;
constexpr QEasingCurve::Type kRotateCurve = QEasingCurve::InOutQuad;
constexpr int kLandscapeHeight = 320;
constexpr int kPortraitDegrees = -90;
const char* const kTurnScriptName = "velmoraTurn";

// The page inside the web view turns with the content around it: the
// document is laid out in the shape the device is held in and turned a
// quarter turn against the clock, its top against the bar. It runs in a
// world of its own, apart from the page's scripts, on every page loaded
// and again whenever the view changes its size.
QString turnScript(int degrees) {
  // The turned document scrolls inside its body: the window's own scroll
  // bars would run along the unturned sides.
  return QString(
             "(function () {"
             "  window.velmoraTurnDegrees = %1;"
             "  var rootKeys = ['transform', 'transform-origin', 'width', 'height', 'overflow'];"
             "  var bodyKeys = ['height', 'overflow', 'box-sizing'];"
             "  function turn() {"
             "    var e = document.documentElement, b = document.body;"
             "    if (!e) return;"
             "    rootKeys.forEach(function (k) { e.style.removeProperty(k); });"
             "    if (b) bodyKeys.forEach(function (k) { b.style.removeProperty(k); });"
             "    if (window.velmoraTurnDegrees === 0) return;"
             "    var w = window.innerWidth, h = window.innerHeight;"
             "    e.style.width = h + 'px';"
             "    e.style.height = w + 'px';"
             "    e.style.overflow = 'hidden';"
             "    e.style.transformOrigin = '0 0';"
             "    e.style.transform = 'translate(0px, ' + h + 'px) rotate(-90deg)';"
             "    if (!b) return;"
             "    var c = getComputedStyle(b);"
             "    var margins = parseFloat(c.marginTop) + parseFloat(c.marginBottom);"
             "    b.style.boxSizing = 'border-box';"
             "    b.style.height = Math.max(0, w - margins) + 'px';"
             "    b.style.overflow = 'auto';"
             "  }"
             "  if (!window.velmoraTurnFollowsSize) {"
             "    window.velmoraTurnFollowsSize = true;"
             "    window.addEventListener('resize', turn);"
             "  }"
             "  turn();"
             "})();")
      .arg(degrees);
}

const char* const kNoServerPage =
    "<html><body style=\"background:#1e2126;color:#e8ecf2;font-family:sans-serif;"
    "text-align:center;padding-top:60px\"><p>%1</p></body></html>";

}  // namespace

std::vector<std::string> AnalyticsViewController::dashboardAddresses(const ServerAddress& server) {
  ServerAddress secure = server;
  secure.scheme = "https";
  const std::string secureBase = secure.baseUrl();
  if (secureBase.empty() || server.baseUrl().empty()) return {};
  std::vector<std::string> out{secureBase + kDashboardPath};
  if (server.scheme == "http") out.push_back(server.baseUrl() + kDashboardPath);
  return out;
}

AnalyticsViewController::AnalyticsViewController(CompanionServices services,
                                                 const VirtualScreen& screen)
    : ScreenController(screen), mServices(std::move(services)) {
  setObjectName("AnalyticsViewController");
}

AnalyticsViewController::~AnalyticsViewController() {
  stopObserving();
  // The page goes while this controller is whole: what it reports as it
  // goes (a load's end) reaches the controller's own fields.
  delete webView();
}

WebView* AnalyticsViewController::webView() const {
  return findChild<WebView*>("webView", Qt::FindDirectChildrenOnly);
}

NavigationBar* AnalyticsViewController::navigationBar() const { return mBar; }

std::string AnalyticsViewController::currentAddress() const {
  return mNext == 0 ? std::string() : mAddresses[mNext - 1];
}

void AnalyticsViewController::viewDidLoad() {
  // The bar and the page's place are content that turns on a stage; the
  // web view is a window of its own that cannot be turned as a widget, so
  // it stands over its place and turns the page inside it.
  const QSize full(screen().width, screen().height);
  const TurnStage stage = makeScreenTurnStage(this, full, "contentStage", false);
  mScene = stage.scene;
  mStage = stage.view;
  mContent = makeTurnContent(full, "analyticsContent");
  loadLayout(mContent, "AnalyticsViewController", {});
  mBar = mContent->findChild<NavigationBar*>("navigationBar", Qt::FindDirectChildrenOnly);
  if (auto* web = mContent->findChild<WebView*>("webView", Qt::FindDirectChildrenOnly)) {
    mWebHost = new QWidget(mContent);
    mWebHost->setObjectName("webHost");
    copyLayoutPlace(web, mWebHost);
    web->setParent(this);
    web->show();
  }
  mContentItem = mScene->addWidget(mContent);
  if (mServices.app) mServices.app->bDontShowOrientationAlert = true;

  WebView* web = webView();
  if (web) {
    connect(web, &WebView::loadStarted, this, [] { platform::logDebug("Start Loading..."); });
    connect(web, &WebView::loadFinished, this, [this](bool ok) {
      platform::logDebug("Finished Loading...");
      // The https address failed: the server may offer plain http only.
      // (Asked for once the web view is done with the failed load.)
      if (!ok && !mClosed && mNext < mAddresses.size())
        QMetaObject::invokeMethod(
            this, [this] { loadNext(); }, Qt::QueuedConnection);
    });
    const ServerAddress server =
        mServices.defaults ? ServerAddress::fromSettings(*mServices.defaults) : ServerAddress();
    mAddresses = dashboardAddresses(server);
    if (mAddresses.empty())
      web->setHtml(QString::fromLatin1(kNoServerPage).arg(kNoServerText));
    else
      loadNext();
  }

  if (NavigationBar* bar = navigationBar())
    bar->pushItem(kTitle, "Done", [this] { closeDialog(); });

  if (mServices.orientation) {
    mOrientationListener = mServices.orientation->addListener(
        [this](platform::DeviceOrientation) { orientationChanged(); });
  }
  orientationChanged();

  if (std::shared_ptr<Statistics> stats = Statistics::GetInstance()) {
    auto lock = stats->lock();
    stats->mAccessories = true;
  }
}

void AnalyticsViewController::loadNext() {
  WebView* web = webView();
  if (!web) return;
  // While another address remains, a failed load shows no error page: the
  // engine commits that page after the failure is reported, over the
  // fallback's page. The last address shows its error as usual.
  const bool last = mNext + 1 >= mAddresses.size();
  web->setSetting(platform::WebSetting::ErrorPageEnabled, last);
  web->load(QUrl(QString::fromStdString(mAddresses[mNext++])));
}

void AnalyticsViewController::orientationChanged() {
  const platform::DeviceOrientation o = mServices.orientation
                                            ? mServices.orientation->orientation()
                                            : platform::DeviceOrientation::LandscapeHomeRight;
  if (o == platform::DeviceOrientation::Portrait) {
    mRotation = kPortraitRotation;
    platform::logDebug("Portrait");
  } else if (o == platform::DeviceOrientation::LandscapeHomeRight) {
    mRotation = 0.0f;
    platform::logDebug("Landscape");
  } else {
    return;
  }
  mStatusBar = o;
  const QRect frame(0, 0, static_cast<int>(screen().boundsHeight()), kLandscapeHeight);
  // A view not on screen yet takes its frame and turn at once.
  if (!isVisible()) {
    setGeometry(frame);
    placeContent();
    return;
  }
  ViewAnimation a;
  a.durationMs = kRotateMs;
  a.curve = kRotateCurve;
  a.allowInteraction = true;
  animateFrame(this, frame, a);
  if (!mContentItem) return;
  // The web view cannot turn as a widget: it steps aside while the content
  // turns and comes back turned at the end.
  if (WebView* web = webView()) web->hide();
  animateTurn(mContentItem, mContent, frame.size(), contentDegrees(), a, [this] {
    if (mContentItem && mContentItem->rotation() == contentDegrees()) placeWebView();
  });
}

int AnalyticsViewController::contentDegrees() const {
  return mRotation == 0.0f ? 0 : kPortraitDegrees;
}

double AnalyticsViewController::shownContentRotation() const {
  return mContentItem ? mContentItem->rotation() : 0.0;
}

void AnalyticsViewController::placeContent() {
  if (!mContentItem) return;
  mStage->setGeometry(rect());
  mScene->setSceneRect(QRectF(rect()));
  placeTurned(mContentItem, mContent, size(), contentDegrees());
  placeWebView();
}

void AnalyticsViewController::placeWebView() {
  WebView* web = webView();
  if (!web || !mWebHost || !mContentItem) return;
  web->setGeometry(mContentItem->mapRectToScene(QRectF(mWebHost->geometry())).toAlignedRect());
  // Pages loaded from now on turn as they come; the one shown turns now.
  platform::WebScript turn;
  turn.name = kTurnScriptName;
  turn.when = platform::WebScript::When::DocumentReady;
  turn.world = platform::WebWorld::Own;
  turn.source = turnScript(contentDegrees());
  web->setScript(turn);
  web->runJavaScript(turn.source, platform::WebWorld::Own);
  web->show();
  web->raise();
}

void AnalyticsViewController::stopObserving() {
  if (mOrientationListener && mServices.orientation)
    mServices.orientation->removeListener(mOrientationListener);
  mOrientationListener = 0;
}

void AnalyticsViewController::closeDialog() {
  // Nothing of the page may act after it closed: no orientation handling,
  // no further loads.
  mClosed = true;
  stopObserving();
  if (WebView* web = webView()) web->stop();
  if (mServices.app) mServices.app->bDontShowOrientationAlert = false;
  if (delegate) delegate->analyticsViewController(this);
}

void AnalyticsViewController::viewDidUnload() {
  stopObserving();
  // The content goes with its scene; the stage and the web view go with
  // the page's other views.
  mBar = nullptr;
  mWebHost = nullptr;
  mContentItem = nullptr;
  mContent = nullptr;
  mStage = nullptr;
  delete mScene;
  mScene = nullptr;
}

void AnalyticsViewController::resizeEvent(QResizeEvent*) {
  // The stage covers the page; a turn under way goes on from here.
  if (mStage && !isAnimating(mContent)) placeContent();
}
