#include "app/screens/web/analytics_view_controller.h"

#include <QUrl>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "app/screens/app_delegate.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/screen_layout.h"
#include "platform/ui/view_animation.h"
#include "app/telemetry/server_connection.h"
#include "app/telemetry/statistics.h"
#include "platform/log.h"

namespace {

// A quarter turn against the clock, in single precision as the page keeps it.
constexpr float kPortraitRotation = -1.5707964f;
// The platform's default duration of a view animation.
constexpr int kRotateMs = 200;
constexpr int kLandscapeHeight = 320;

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

AnalyticsViewController::~AnalyticsViewController() { stopObserving(); }

QWebEngineView* AnalyticsViewController::webView() const {
  return findChild<QWebEngineView*>("webView", Qt::FindDirectChildrenOnly);
}

NavigationBar* AnalyticsViewController::navigationBar() const {
  return findChild<NavigationBar*>("navigationBar", Qt::FindDirectChildrenOnly);
}

std::string AnalyticsViewController::currentAddress() const {
  return mNext == 0 ? std::string() : mAddresses[mNext - 1];
}

void AnalyticsViewController::viewDidLoad() {
  loadLayout(this, "AnalyticsViewController", {});
  if (mServices.app) mServices.app->bDontShowOrientationAlert = true;

  QWebEngineView* web = webView();
  if (web) {
    connect(web, &QWebEngineView::loadStarted, this, [] { platform::logLine("Start Loading..."); });
    connect(web, &QWebEngineView::loadFinished, this, [this](bool ok) {
      platform::logLine("Finished Loading...");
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
  QWebEngineView* web = webView();
  if (!web) return;
  // While another address remains, a failed load shows no error page: the
  // engine commits that page after the failure is reported, over the
  // fallback's page. The last address shows its error as usual.
  const bool last = mNext + 1 >= mAddresses.size();
  web->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, last);
  web->load(QUrl(QString::fromStdString(mAddresses[mNext++])));
}

void AnalyticsViewController::orientationChanged() {
  const platform::DeviceOrientation o = mServices.orientation
                                            ? mServices.orientation->orientation()
                                            : platform::DeviceOrientation::LandscapeHomeRight;
  if (o == platform::DeviceOrientation::Portrait) {
    mRotation = kPortraitRotation;
    platform::logLine("Portrait");
  } else if (o == platform::DeviceOrientation::LandscapeHomeRight) {
    mRotation = 0.0f;
    platform::logLine("Landscape");
  } else {
    return;
  }
  mStatusBar = o;
  const QRect frame(0, 0, static_cast<int>(screen().boundsHeight()), kLandscapeHeight);
  // A view not on screen yet takes the frame at once.
  if (!isVisible()) {
    setGeometry(frame);
    return;
  }
  ViewAnimation a;
  a.durationMs = kRotateMs;
  a.allowInteraction = true;
  animateFrame(this, frame, a);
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
  if (QWebEngineView* web = webView()) web->stop();
  if (mServices.app) mServices.app->bDontShowOrientationAlert = false;
  if (delegate) delegate->analyticsViewController(this);
}

void AnalyticsViewController::viewDidUnload() { stopObserving(); }

void AnalyticsViewController::resizeEvent(QResizeEvent*) {
  // The bar keeps its height across the top; the page fills the rest.
  NavigationBar* bar = navigationBar();
  const int barHeight = bar ? bar->height() : 0;
  if (bar) bar->setGeometry(0, 0, width(), barHeight);
  if (QWebEngineView* web = webView())
    web->setGeometry(0, barHeight, width(), height() - barHeight);
}
