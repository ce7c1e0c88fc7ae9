// The phone screen: its two tabs, the keypad's keys, tones and calls, and
// how the screen reports that it is done.

#include <gtest/gtest.h>

#include <QLabel>
#include <QTabBar>
#include <memory>

#include "platform/ui/alert_view.h"
#include "app/screens/phone/tabbed_dialer_view_controller.h"
#include "tests/app/screens/phone_test_support.h"
#include "tests/platform/ui/manual_animation_clock.h"

namespace {

class DialerCloses : public TabbedDialerViewControllerDelegate {
 public:
  void tabbedDialerViewController(TabbedDialerViewController* p) override { closed.push_back(p); }
  std::vector<TabbedDialerViewController*> closed;
};

class PhoneScreen : public PhoneScreenTest {
 protected:
  std::unique_ptr<TabbedDialerViewController> open(const VirtualScreen& vs = VirtualScreen::tall()) {
    auto p = std::make_unique<TabbedDialerViewController>(services(), vs);
    p->setDelegate(&closes);
    p->show();
    QCoreApplication::processEvents();
    return p;
  }
  void chooseTab(TabbedDialerViewController* p, int item) {
    QTest::mouseClick(p->tabBar, Qt::LeftButton, {}, p->tabBar->tabRect(item).center());
    QCoreApplication::processEvents();
  }
  DialerViewController* keypad(TabbedDialerViewController* p) {
    chooseTab(p, TabbedDialerViewController::moreTabBarItem);
    return p->moreTabViewController;
  }
  void press(DialerViewController* k, const std::string& keys) {
    for (char c : keys) {
      QPushButton* b = c == '#'   ? k->hashButton
                       : c == '*' ? k->asterikButton
                                  : k->findChild<QPushButton*>(QString("number%1Button").arg(c));
      ASSERT_TRUE(b) << c;
      tapThroughWindow(k->window(), b);
    }
  }

  DialerCloses closes;
};

TEST_F(PhoneScreen, OpensOnTheFavouritesAndCountsTheOpening) {
  auto drive = Statistics::NewInstance();
  auto p = open();
  EXPECT_EQ(p->selectedViewController, p->favTabViewController);
  EXPECT_TRUE(p->favTabViewController->isViewLoaded());
  EXPECT_FALSE(p->moreTabViewController->isViewLoaded());  // on its first choice only
  EXPECT_EQ(p->tabBar->currentIndex(), TabbedDialerViewController::favouritesTabBarItem);
  EXPECT_EQ(events("PhoneDialog"), 1);
  EXPECT_EQ(drive->mPhoneActivations, 1);
  keepPicture(p.get(), "phone-favourites");
  Statistics::DumpInstance();
  open();  // no drive record: only the event
  EXPECT_EQ(events("PhoneDialog"), 2);
}

TEST_F(PhoneScreen, KeysAppendWithTheirTonesAndDeleteTakesTheLast) {
  auto p = open();
  DialerViewController* k = keypad(p.get());
  EXPECT_EQ(p->selectedViewController, k);
  EXPECT_EQ(events("Dialer"), 1);
  EXPECT_EQ(sounds.loaded.size(), 12u);
  press(k, "0541*#");
  EXPECT_EQ(k->NumberLabel->text(), "0541*#");
  EXPECT_EQ(sounds.played, (std::vector<std::string>{"dtmf-0", "dtmf-5", "dtmf-4", "dtmf-1",
                                                      "dtmf-s", "dtmf-#"}));
  keepPicture(p.get(), "phone-keypad");
  tapThroughWindow(p.get(), k->deleteButton);
  EXPECT_EQ(k->NumberLabel->text(), "0541*");
  for (int i = 0; i < 7; ++i) tapThroughWindow(p.get(), k->deleteButton);
  EXPECT_EQ(k->NumberLabel->text(), "");
}

// The keypad's tones go with its view; what else the handed-in player
// holds (the driving screen's sounds) stays.
TEST_F(PhoneScreen, TheKeypadsTonesAreUnloadedWithItsView) {
  sounds.load("tooclose");
  auto p = open();
  DialerViewController* k = keypad(p.get());
  ASSERT_EQ(sounds.loaded.size(), 13u);
  k->dropView();
  EXPECT_EQ(sounds.loaded, std::vector<std::string>{"tooclose"});
  k->loadViewIfNeeded();
  EXPECT_EQ(sounds.loaded.size(), 13u);
  p.reset();
  EXPECT_EQ(sounds.loaded, std::vector<std::string>{"tooclose"});
}

TEST_F(PhoneScreen, ACallOpensTheNumberAsTypedAndRemindsAfterTenSeconds) {
  auto p = open();
  DialerViewController* k = keypad(p.get());
  tapThroughWindow(p.get(), k->callButton);  // nothing typed: nothing at all
  EXPECT_TRUE(opener.opened.empty());
  EXPECT_TRUE(reminders.empty());
  press(k, "*31#054");
  tapThroughWindow(p.get(), k->callButton);
  EXPECT_EQ(opener.opened, std::vector<std::string>{"tel://*31%23054"});
  ASSERT_EQ(reminders.size(), 1u);
  EXPECT_EQ(reminders[0].seconds, 10.0);
  EXPECT_EQ(reminders[0].text, "Velmora protection is off, click here to reactivate while you talk");
  EXPECT_EQ(k->NumberLabel->text(), "*31#054");  // the keypad stays, the number too
  tapThroughWindow(p.get(), k->callButton);
  EXPECT_EQ(reminders.size(), 2u);
  EXPECT_TRUE(closes.closed.empty());
}

TEST_F(PhoneScreen, ACallThatFailsSaysSo) {
  opener.answer = false;
  auto p = open();
  DialerViewController* k = keypad(p.get());
  press(k, "100");
  tapThroughWindow(p.get(), k->callButton);
  EXPECT_TRUE(reminders.empty());
  ASSERT_TRUE(k->findChild<AlertView*>());
  keepPicture(p.get(), "phone-call-failed");
}

TEST_F(PhoneScreen, TallerScreensMoveTheKeysRight) {
  auto tall = open(VirtualScreen::tall());
  auto shorter = open(VirtualScreen::shorter());
  DialerViewController* t = keypad(tall.get());
  DialerViewController* s = keypad(shorter.get());
  for (const char* name : {"number0Button", "number1Button", "number5Button", "number9Button",
                           "asterikButton", "hashButton", "callButton", "deleteButton"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(t->findChild<QWidget*>(name)->x(), s->findChild<QWidget*>(name)->x() + 44);
  }
  EXPECT_EQ(t->closeButton->x(), s->closeButton->x() + 88);
  EXPECT_EQ(t->NumberLabel->x(), s->NumberLabel->x());
}

TEST_F(PhoneScreen, TheNumberSurvivesTabSwitches) {
  auto p = open();
  DialerViewController* k = keypad(p.get());
  press(k, "42");
  chooseTab(p.get(), TabbedDialerViewController::favouritesTabBarItem);
  EXPECT_EQ(p->selectedViewController, p->favTabViewController);
  EXPECT_FALSE(k->isVisible());
  EXPECT_EQ(keypad(p.get())->NumberLabel->text(), "42");
}

TEST_F(PhoneScreen, TabsStayWhileANumberIsBeingPicked) {
  ManualAnimationClock clock;
  auto p = open();
  p->favTabViewController->_addBarButton->click();
  clock.advance(700);
  chooseTab(p.get(), TabbedDialerViewController::moreTabBarItem);
  EXPECT_EQ(p->selectedViewController, p->favTabViewController);
  EXPECT_FALSE(p->moreTabViewController->isViewLoaded());
  EXPECT_EQ(p->tabBar->currentIndex(), TabbedDialerViewController::favouritesTabBarItem);
}

TEST_F(PhoneScreen, BothTabsCloseThePhoneScreen) {
  auto p = open();
  p->favTabViewController->_doneBarButton->click();
  EXPECT_EQ(closes.closed, std::vector<TabbedDialerViewController*>{p.get()});
  EXPECT_FALSE(p->favTabViewController->isVisible());
  auto q = open();
  tapThroughWindow(q.get(), keypad(q.get())->closeButton);
  EXPECT_EQ(closes.closed.back(), q.get());
}

}  // namespace
