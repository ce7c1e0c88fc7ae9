#ifndef VELMORA_APP_SCREENS_PHONE_TABBED_DIALER_VIEW_CONTROLLER_H
#define VELMORA_APP_SCREENS_PHONE_TABBED_DIALER_VIEW_CONTROLLER_H

// The phone screen: two tabs, the favourites shelf and the keypad, with the
// tab bar at the bottom. Whoever opens it (the driving screen on a swipe to
// the right, the launch menu's phone button) makes a new one with the plain
// constructor, sets itself as delegate, presents it and releases it when
// tabbedDialerViewController() reports that it is done.

#include <vector>

#include "app/screens/companion_services.h"
#include "app/screens/phone/dialer_view_controller.h"
#include "app/screens/phone/favorites_view_controller.h"
#include "platform/ui/screen_controller.h"

class QTabBar;
class TabbedDialerViewController;

class TabbedDialerViewControllerDelegate {
 public:
  virtual ~TabbedDialerViewControllerDelegate() = default;
  // The phone screen is done and must be dismissed.
  virtual void tabbedDialerViewController(TabbedDialerViewController* phone) = 0;
};

class TabbedDialerViewController : public ScreenController,
                                   public DialerViewControllerDelegate,
                                   public FavoritesViewControllerDelegate {
  Q_OBJECT

 public:
  // Builds the whole phone screen: both tabs, the favourites shown (which
  // reads the favourites file), the usage event and counter.
  TabbedDialerViewController(CompanionServices services, const VirtualScreen& screen,
                             QWidget* parent = nullptr);

  void setDelegate(TabbedDialerViewControllerDelegate* d) { delegate = d; }

  // The tab bar's report of a chosen item (0 favourites, 1 keypad).
  void tabBarDidSelectItem(int item);
  void dialerViewController(DialerViewController* keypad) override;
  void favoritesViewController(FavoritesViewController* favourites) override;

  FavoritesViewController* favTabViewController = nullptr;
  DialerViewController* moreTabViewController = nullptr;
  std::vector<ScreenController*> viewControllers;
  ScreenController* selectedViewController = nullptr;
  QTabBar* tabBar = nullptr;
  static constexpr int favouritesTabBarItem = 0;
  static constexpr int moreTabBarItem = 1;
  TabbedDialerViewControllerDelegate* delegate = nullptr;

 protected:
  void viewDidLoad() override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void showTab(ScreenController* tab);
  void close();

  CompanionServices mServices;
};

#endif
