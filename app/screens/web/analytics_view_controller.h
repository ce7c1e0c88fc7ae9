#ifndef VELMORA_APP_SCREENS_WEB_ANALYTICS_VIEW_CONTROLLER_H
#define VELMORA_APP_SCREENS_WEB_ANALYTICS_VIEW_CONTROLLER_H

// The driving-analytics page: the dashboard on the statistics server in a
// web view under a bar with a Done button. While it is open the driving
// screen does not warn about how the device is held, and the page turns a
// quarter turn with the device into portrait and back.

#include <string>
#include <vector>

#include "app/screens/companion_services.h"
#include "platform/ui/screen_controller.h"
#include "platform/orientation_source.h"

class AnalyticsViewController;
class NavigationBar;
class QGraphicsProxyWidget;
class QGraphicsScene;
class QGraphicsView;
class WebView;
struct ServerAddress;

class AnalyticsViewControllerDelegate {
 public:
  virtual ~AnalyticsViewControllerDelegate() = default;
  virtual void analyticsViewController(AnalyticsViewController* page) = 0;
};

class AnalyticsViewController : public ScreenController {
  Q_OBJECT

 public:
  // The dashboard's path and query on the statistics server. The "email"
  // key is the server's; nothing of the user's is ever put in it.
  static constexpr const char* kDashboardPath = "/VelmoraServer/DashBoard/mdash.jsp?email=";
  static constexpr const char* kTitle = "DRIVING ANALYTICS";
  // What the page says when no statistics server is set.
  static constexpr const char* kNoServerText =
      "The driving analytics are not available: no statistics server is set.";

  // The addresses to try, in order: over https first; where the server is
  // set for plain http, the http address after it (used when the https one
  // does not load). Empty when no usable server is set.
  static std::vector<std::string> dashboardAddresses(const ServerAddress& server);

  AnalyticsViewController(CompanionServices services, const VirtualScreen& screen);
  ~AnalyticsViewController() override;

  AnalyticsViewControllerDelegate* delegate = nullptr;

  void closeDialog();
  void orientationChanged();

  WebView* webView() const;
  NavigationBar* navigationBar() const;
  // The quarter turn the page's content has (radians; 0 in landscape;
  // where a turn under way ends).
  float rotation() const { return mRotation; }
  // The turn shown now in degrees, part-way while the content turns.
  double shownContentRotation() const;
  // The way the status bar would follow the page.
  platform::DeviceOrientation statusBarOrientation() const { return mStatusBar; }
  // The address being loaded or shown (empty for the no-server page).
  std::string currentAddress() const;
  bool isObservingOrientation() const { return mOrientationListener != 0; }

 protected:
  void viewDidLoad() override;
  void viewDidUnload() override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void loadNext();
  void stopObserving();
  void placeContent();
  void placeWebView();
  int contentDegrees() const;

  CompanionServices mServices;
  std::vector<std::string> mAddresses;
  size_t mNext = 0;
  float mRotation = 0.0f;
  platform::DeviceOrientation mStatusBar = platform::DeviceOrientation::LandscapeHomeRight;
  int mOrientationListener = 0;
  bool mClosed = false;
  QGraphicsView* mStage = nullptr;  // the bar and the page's place, turned as the device is held
  QGraphicsScene* mScene = nullptr;
  QWidget* mContent = nullptr;
  QGraphicsProxyWidget* mContentItem = nullptr;
  NavigationBar* mBar = nullptr;
  QWidget* mWebHost = nullptr;      // where the web view stands in the content
};

#endif
