#include "app/screens/phone/tabbed_dialer_view_controller.h"

#include <QTabBar>

#include "platform/ui/screen_layout.h"
#include "app/telemetry/statistics.h"

TabbedDialerViewController::TabbedDialerViewController(CompanionServices services,
                                                       const VirtualScreen& screen, QWidget* parent)
    : ScreenController(screen, parent), mServices(std::move(services)) {
  setObjectName("TabbedDialerViewController");
  resize(screen.width, screen.height);
  moreTabViewController = new DialerViewController(mServices, screen, this);
  moreTabViewController->hide();
  favTabViewController = new FavoritesViewController(mServices, screen, this);
  favTabViewController->hide();
  viewControllers = {favTabViewController, moreTabViewController};
  loadViewIfNeeded();
  showTab(favTabViewController);
  mServices.trackEvent("PhoneDialog");
  countInDriveRecord(&Statistics::mPhoneActivations);
}

void TabbedDialerViewController::viewDidLoad() {
  loadLayout(this, "TabbedDialerViewController", {});
  tabBar = new QTabBar(this);
  tabBar->setObjectName("tabBar");
  tabBar->setExpanding(true);
  tabBar->setDrawBase(false);
  tabBar->setFocusPolicy(Qt::NoFocus);
  tabBar->addTab(QIcon(resourcePicture("tab_favorites.png")), "Favorites");
  tabBar->addTab(QIcon(resourcePicture("tab_keypad.png")), "Keypad");
  tabBar->setIconSize(QSize(24, 24));
  // The bar's look and place come from the layout's "tabBar" frame.
  QWidget* frame = outlet<QWidget>(this, "tabBarFrame");
  tabBar->setStyleSheet(frame->styleSheet());
  tabBar->setGeometry(frame->geometry());
  frame->hide();
  tabBar->setCurrentIndex(favouritesTabBarItem);
  connect(tabBar, &QTabBar::tabBarClicked, this, &TabbedDialerViewController::tabBarDidSelectItem);
}

void TabbedDialerViewController::resizeEvent(QResizeEvent* e) {
  ScreenController::resizeEvent(e);
  if (tabBar) tabBar->setGeometry(0, height() - tabBar->height(), width(), tabBar->height());
  for (ScreenController* tab : viewControllers) tab->setGeometry(rect());
}

void TabbedDialerViewController::showTab(ScreenController* tab) {
  if (selectedViewController) selectedViewController->hide();
  tab->loadViewIfNeeded();
  tab->setGeometry(rect());
  tab->show();
  if (tabBar) tabBar->raise();
  selectedViewController = tab;
  if (tab == favTabViewController) favTabViewController->setDelegate(this);
  if (tab == moreTabViewController) moreTabViewController->setDelegate(this);
}

void TabbedDialerViewController::tabBarDidSelectItem(int item) {
  // While a number is being picked the shown content stays, and so does
  // the bar's choice.
  if (favTabViewController->bOnContactsPicker) {
    const int shown = selectedViewController == moreTabViewController ? moreTabBarItem
                                                                       : favouritesTabBarItem;
    QMetaObject::invokeMethod(tabBar, [this, shown] { tabBar->setCurrentIndex(shown); },
                              Qt::QueuedConnection);
    return;
  }
  if (item == favouritesTabBarItem)
    showTab(favTabViewController);
  else if (item == moreTabBarItem)
    showTab(moreTabViewController);
}

void TabbedDialerViewController::close() {
  if (selectedViewController) selectedViewController->hide();
  if (delegate) delegate->tabbedDialerViewController(this);
}

void TabbedDialerViewController::dialerViewController(DialerViewController*) { close(); }

void TabbedDialerViewController::favoritesViewController(FavoritesViewController*) { close(); }
