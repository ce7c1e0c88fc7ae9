// The flip-side screen over the driving screen, on a phone (a modal screen)
// and on a tablet (a popover): the segue that opens it, its done button,
// the popover toggle and a popover the user taps away.

#include <gtest/gtest.h>

#include <QPushButton>
#include <memory>
#include <string>

#include "app/driving/main_view_controller.h"
#include "platform/ui/popover_controller.h"
#include "tests/app/screens/screen_test_support.h"
#include "tests/platform/ui/manual_animation_clock.h"

namespace {

class FlipsideScreen : public AgreedUserTest {
 protected:
  void TearDown() override {
    screen.reset();
    AgreedUserTest::TearDown();
  }
  MainViewController& drivingScreen(const char* deviceModel) {
    DrivingServices s;
    s.machineModel = "x86_64";
    s.deviceModel = deviceModel;
    screen = std::make_unique<MainViewController>(std::move(s));
    screen->loadViewIfNeeded();
    screen->show();
    return *screen;
  }
  // Runs the event loop, moves the animation clock on, and lets dropped
  // screens go.
  void settleFlipside() {
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::processEvents();
      clock.advance(400);
      QCoreApplication::processEvents();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The flip-side screen shown now, on either device.
  FlipsideViewController* shownFlipside() const {
    for (auto* f : screen->findChildren<FlipsideViewController*>())
      if (f->isVisibleTo(screen.get())) return f;
    return nullptr;
  }

  ManualAnimationClock clock;
  std::unique_ptr<MainViewController> screen;
};

TEST_F(FlipsideScreen, ToggleOpensItAndItsDoneButtonClosesIt) {
  const struct {
    const char* device;
    bool popover;
  } cases[] = {{"Desktop", false}, {"iPhone", false}, {"iPad", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    MainViewController& s = drivingScreen(c.device);
    EXPECT_EQ(s.isTablet(), c.popover);
    s.togglePopover();
    FlipsideViewController* flipside = shownFlipside();
    ASSERT_NE(flipside, nullptr);
    // The segue made the driving screen its delegate; its content is its
    // layout's, and it asked for a 320 x 480 popover.
    EXPECT_EQ(flipside->delegate, static_cast<FlipsideViewControllerDelegate*>(&s));
    EXPECT_EQ(flipside->contentSizeForViewInPopover(), QSize(320, 480));
    auto* done = flipside->findChild<QPushButton*>("doneButton");
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->text(), "Done");
    if (c.popover) {
      ASSERT_TRUE(s.flipsidePopoverController);
      EXPECT_EQ(s.flipsidePopoverController->contentViewController(), flipside);
      EXPECT_EQ(s.flipsidePopoverController->delegate,
                static_cast<PopoverControllerDelegate*>(&s));
      EXPECT_TRUE(s.flipsidePopoverController->isPopoverVisible());
      // The panel lies centred on the screen, the driving screen around it.
      const QRect panel(flipside->mapTo(&s, QPoint(0, 0)), flipside->size());
      EXPECT_TRUE(s.rect().contains(panel));
      EXPECT_LT(flipside->width(), s.width());
      EXPECT_LE((panel.center() - s.rect().center()).manhattanLength(), 1);
    } else {
      EXPECT_FALSE(s.flipsidePopoverController);
      EXPECT_EQ(flipside->geometry(), s.screen().fullFrame());
    }
    QPointer<FlipsideViewController> opened(flipside);
    tapThroughWindow(&s, done);
    EXPECT_FALSE(s.flipsideViewController);  // let go at once, gone after its slide
    settleFlipside();
    // Dismissed (the phone's modal screen, the tablet's popover) and dropped.
    EXPECT_TRUE(opened.isNull());
    EXPECT_EQ(shownFlipside(), nullptr);
    EXPECT_FALSE(s.flipsidePopoverController);
    screen.reset();
  }
}

TEST_F(FlipsideScreen, OnATabletTheToggleClosesAnOpenPopoverAndATapOutsideDropsIt) {
  MainViewController& s = drivingScreen("iPad");
  s.togglePopover();
  QPointer<PopoverController> first = s.flipsidePopoverController.data();
  ASSERT_TRUE(first);
  s.togglePopover();  // open: closes it, opens nothing
  settleFlipside();
  EXPECT_TRUE(first.isNull());
  EXPECT_FALSE(s.flipsidePopoverController);
  EXPECT_EQ(shownFlipside(), nullptr);

  // Open again; the user taps beside the panel.
  s.togglePopover();
  QPointer<PopoverController> second = s.flipsidePopoverController.data();
  ASSERT_TRUE(second);
  QTest::mouseClick(s.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(s.flipsidePopoverController);
  settleFlipside();
  EXPECT_TRUE(second.isNull());
  EXPECT_EQ(shownFlipside(), nullptr);
  // A tap inside the panel keeps it.
  s.togglePopover();
  FlipsideViewController* third = shownFlipside();
  ASSERT_NE(third, nullptr);
  QTest::mouseClick(s.windowHandle(), Qt::LeftButton, {},
                    third->mapTo(&s, QPoint(10, 60)));
  settleFlipside();
  EXPECT_TRUE(s.flipsidePopoverController);
  EXPECT_EQ(shownFlipside(), third);
}

// A popover shown again while its fade-out runs stays shown.
TEST_F(FlipsideScreen, APopoverShownAgainDuringItsFadeStays) {
  MainViewController& s = drivingScreen("iPad");
  auto* panel = new QWidget;
  PopoverController popover(panel, QSize(100, 100), &s);
  popover.present();
  popover.dismissPopoverAnimated(true);
  EXPECT_FALSE(popover.isPopoverVisible());
  popover.present();
  settleFlipside();
  EXPECT_TRUE(popover.isPopoverVisible());
  EXPECT_TRUE(popover.isVisibleTo(&s));
  // Dismissed and left alone, it goes.
  popover.dismissPopoverAnimated(true);
  settleFlipside();
  EXPECT_FALSE(popover.isVisibleTo(&s));
}

TEST_F(FlipsideScreen, OnlyTheShowAlternateSegueIsPrepared) {
  const struct {
    const char* device;
    const char* identifier;
    bool delegated, popoverKept;
  } cases[] = {{"iPad", "showAlternate", true, true},
               {"iPad", "showOther", false, false},
               {"Desktop", "showAlternate", true, false},
               {"Desktop", "showOther", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.device) + " " + c.identifier);
    MainViewController& s = drivingScreen(c.device);
    auto* flipside = new FlipsideViewController(s.screen(), &s);
    auto* popover = new PopoverController(flipside, flipside->contentSizeForViewInPopover(), &s);
    FlipsideSegue segue{c.identifier, flipside, popover};
    s.prepareForSegue(segue);
    EXPECT_EQ(flipside->delegate != nullptr, c.delegated);
    EXPECT_EQ(s.flipsidePopoverController.data() == popover, c.popoverKept);
    EXPECT_EQ(popover->delegate != nullptr, c.popoverKept);
    // Another identifier performs nothing.
    s.performSegueWithIdentifier("showOther");
    EXPECT_EQ(shownFlipside(), nullptr);
    screen.reset();
  }
}

TEST_F(FlipsideScreen, TurnsEveryWayOnATabletAndAllButUpsideDownOnAPhone) {
  using O = FlipsideViewController::Orientation;
  const struct {
    O orientation;
    bool phone, tablet;
  } cases[] = {{O::Portrait, true, true},
               {O::PortraitUpsideDown, false, true},
               {O::LandscapeLeft, true, true},
               {O::LandscapeRight, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.orientation));
    EXPECT_EQ(FlipsideViewController::shouldAutorotateToInterfaceOrientation(c.orientation, false),
              c.phone);
    EXPECT_EQ(FlipsideViewController::shouldAutorotateToInterfaceOrientation(c.orientation, true),
              c.tablet);
  }
}

}  // namespace
