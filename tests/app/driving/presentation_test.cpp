// Child screens laid over their presenter, on an animation clock the test
// moves by hand: where a child starts, where it is half-way and at the end,
// and what a tap at a covered button reaches.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <string>

#include "app/driving/main_view_controller.h"
#include "platform/ui/transparent_modal.h"
#include "tests/platform/ui/manual_animation_clock.h"
#include "platform/files.h"
#include "platform/log.h"
#include "tests/app/screens/screen_test_support.h"

namespace {

// Animations start on the next turn of the event loop; then the clock moves.
void step(ManualAnimationClock& clock, qint64 ms) {
  QCoreApplication::processEvents();
  clock.advance(ms);
  QCoreApplication::processEvents();
}

class DrivingScreenPresents : public AgreedUserTest {
 protected:
  void SetUp() override {
    AgreedUserTest::SetUp();
    DrivingServices s;
    s.machineModel = "x86_64";
    screen = std::make_unique<MainViewController>(std::move(s));
    screen->loadViewIfNeeded();
    screen->show();
    // A button of the test's own where the menu button is, above the
    // overlay: what a tap beneath the child reaches (the menu button would
    // open the menu over everything).
    beneath = new QPushButton(screen.get());
    beneath->setGeometry(screen->widgetNamed("menuButton")->geometry());
    QObject::connect(beneath, &QPushButton::clicked, [this] { ++beneathClicks; });
    beneath->show();
    beneath->raise();
    child = new CountingChild(screen->screen());
    child->setParent(screen.get());
    child->hide();
  }
  void TearDown() override {
    screen.reset();
    AgreedUserTest::TearDown();
  }
  int beneathTaps() const { return beneathClicks; }
  void tapBeneath() { tapThroughWindow(screen.get(), beneath); }

  ManualAnimationClock clock;
  std::unique_ptr<MainViewController> screen;
  CountingChild* child = nullptr;
  QPushButton* beneath = nullptr;
  int beneathClicks = 0;
  const VirtualScreen vs = VirtualScreen::tall();
};

TEST_F(DrivingScreenPresents, NotAnimatedSlidesUpOverHalfASecondAndDimsTheOverlay) {
  screen->presentTransparentModalViewController(child, false, 1.0,
                                                MainViewController::Transition::FromLeft);
  EXPECT_EQ(child->loads, 1);
  EXPECT_EQ(child->geometry(), vs.entryFrame());
  for (QWidget* w : screen->overlayControls()) EXPECT_DOUBLE_EQ(viewAlpha(w), 0.4);
  EXPECT_DOUBLE_EQ(viewAlpha(screen->widgetNamed("labelWeatherDarkBackground")), 0.0);

  step(clock, 250);
  EXPECT_EQ(child->y(), 160);  // half-way up
  // While it slides it takes no taps: the button beneath gets them.
  tapBeneath();
  EXPECT_EQ(beneathTaps(), 1);
  EXPECT_EQ(child->taps, 0);

  step(clock, 260);
  EXPECT_EQ(child->geometry(), vs.fullFrame());
  tapBeneath();
  EXPECT_EQ(beneathTaps(), 1);
  EXPECT_EQ(child->taps, 1);

  // For a person to look at: the child over the dimmed driving screen, its
  // button half-transparent so the overlay shows through.
  setViewAlpha(child->button, 0.6);
  const std::string keep = std::string(VELMORA_BINARY_DIR) + "/screens";
  ASSERT_TRUE(platform::makeFolders(keep));
  EXPECT_TRUE(screen->grab().save(QString::fromStdString(keep + "/child-over-driving-screen.png")));
}

TEST_F(DrivingScreenPresents, AnimatedPushesInFromTheTransitionsSide) {
  using T = MainViewController::Transition;
  const struct {
    T transition;
    const char* name;
    QPoint start;
  } sides[] = {{T::FromLeft, "left", {-568, 0}},
               {T::FromRight, "right", {568, 0}},
               {T::FromTop, "top", {0, -320}},
               {T::FromBottom, "bottom", {0, 320}}};
  for (const auto& side : sides) {
    SCOPED_TRACE(side.name);
    child->hide();
    const QImage before = screen->grab().toImage();
    screen->presentTransparentModalViewController(child, true, 1.0, side.transition);
    EXPECT_EQ(child->pos(), side.start);
    // What the screen showed is pushed out to the other side, under the
    // child, as the child moves in.
    auto* pushed = screen->findChild<QLabel*>("pushedOutContent", Qt::FindDirectChildrenOnly);
    ASSERT_NE(pushed, nullptr);
    EXPECT_EQ(pushed->pos(), QPoint(0, 0));
    EXPECT_EQ(pushed->pixmap().toImage(), before);
    EXPECT_LT(screen->children().indexOf(pushed), screen->children().indexOf(child));
    step(clock, 150);
    EXPECT_EQ(child->pos(), side.start / 2);
    EXPECT_EQ(pushed->pos(), -side.start / 2);
    // A push leaves the arriving screen tappable: half-way in from the left
    // or the bottom it covers the button beneath and takes the tap.
    const bool covers = side.transition == T::FromLeft || side.transition == T::FromBottom;
    const int taps = child->taps;
    const int beneath = beneathTaps();
    tapBeneath();
    EXPECT_EQ(child->taps - taps, covers ? 1 : 0);
    EXPECT_EQ(beneathTaps() - beneath, covers ? 0 : 1);
    step(clock, 160);
    EXPECT_EQ(child->geometry(), vs.fullFrame());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(screen->findChild<QLabel*>("pushedOutContent"), nullptr);
  }
  EXPECT_EQ(child->loads, 1);  // loaded on first use only
}

TEST_F(DrivingScreenPresents, DismissalsTakeTheChildAwayAndRestoreTheOverlay) {
  for (bool animated : {true, false}) {
    SCOPED_TRACE(animated ? "animated" : "not animated");
    screen->presentTransparentModalViewController(child, false, 1.0,
                                                  MainViewController::Transition::FromLeft);
    step(clock, 600);
    screen->dismissTransparentModalViewControllerAnimated(child, animated);
    for (QWidget* w : screen->overlayControls()) EXPECT_DOUBLE_EQ(viewAlpha(w), 1.0);
    step(clock, 250);
    EXPECT_TRUE(isShownOver(child, screen.get()));
    if (animated) {
      EXPECT_GT(child->y(), 0);  // sliding down
    } else {
      EXPECT_EQ(child->geometry(), vs.fullFrame());  // no movement at all
    }
    step(clock, 260);
    EXPECT_FALSE(isShownOver(child, screen.get()));
    EXPECT_EQ(child->geometry(), vs.exitFrame());
    tapBeneath();
  }
  EXPECT_EQ(beneathTaps(), 2);
}

// ---- the companion screens' copies

class CompanionPresents : public ::testing::Test {
 protected:
  void SetUp() override {
    presenter = std::make_unique<ScreenController>(vs);
    presenter->setFixedSize(vs.width, vs.height);
    button = new QPushButton("beneath", presenter.get());
    button->setGeometry(20, 250, 60, 60);
    QObject::connect(button, &QPushButton::clicked, [this] { ++presenterTaps; });
    presenter->show();
    child = new CountingChild(vs);
    child->setParent(presenter.get());
    child->hide();
  }
  void tap() { tapThroughWindow(presenter.get(), button); }

  const VirtualScreen vs = VirtualScreen::tall();
  ManualAnimationClock clock;
  std::unique_ptr<ScreenController> presenter;
  QPushButton* button = nullptr;
  CountingChild* child = nullptr;
  int presenterTaps = 0;
};

TEST_F(CompanionPresents, AnimatedPresentsByVariant) {
  const struct {
    ModalVariant variant;
    const char* name;
    int ms;              // to the full frame
    bool tappableWhileMoving;
  } cases[] = {
      {ModalVariant::Slide, "slide", 600, false},
      {ModalVariant::Fade, "fade", 600, false},
      {ModalVariant::FadeIndications, "speed units", 600, true},
      {ModalVariant::FadingSlide, "car mount", 500, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    child->hide();
    TransparentModal modal(presenter.get(), c.variant);
    modal.present(child, true, 1.0);
    EXPECT_EQ(child->geometry(), vs.entryFrame());
    step(clock, c.ms / 2);
    EXPECT_EQ(child->y(), 160);
    const int taps = child->taps;
    const int beneath = presenterTaps;
    tap();
    EXPECT_EQ(child->taps - taps, c.tappableWhileMoving ? 1 : 0);
    EXPECT_EQ(presenterTaps - beneath, c.tappableWhileMoving ? 0 : 1);
    step(clock, c.ms / 2 + 10);
    EXPECT_EQ(child->geometry(), vs.fullFrame());
    EXPECT_DOUBLE_EQ(viewAlpha(child), 1.0);
  }
}

TEST_F(CompanionPresents, NotAnimatedPresentsAtOnceOrFadesIn) {
  for (ModalVariant v : {ModalVariant::Slide, ModalVariant::Fade}) {
    SCOPED_TRACE(v == ModalVariant::Slide ? "slide" : "fade");
    child->hide();
    setViewAlpha(child, 1.0);
    TransparentModal modal(presenter.get(), v);
    modal.present(child, false, 1.0);
    EXPECT_EQ(child->geometry(), vs.fullFrame());
    EXPECT_DOUBLE_EQ(viewAlpha(child), v == ModalVariant::Slide ? 1.0 : 0.0);
    step(clock, 250);
    if (v == ModalVariant::Fade) {
      EXPECT_NEAR(viewAlpha(child), 0.5, 0.01);
    }
    step(clock, 260);
    EXPECT_DOUBLE_EQ(viewAlpha(child), 1.0);
    EXPECT_TRUE(isShownOver(child, presenter.get()));
    // The whole landscape screen is the child's: a tap near the bottom
    // right corner (where a dialog's Next button sits) reaches it.
    const int taps = child->taps;
    QTest::mouseClick(presenter->windowHandle(), Qt::LeftButton, {},
                      QPoint(vs.width - 30, vs.height - 20));
    EXPECT_EQ(child->taps, taps + 1);
  }
}

TEST_F(CompanionPresents, SlideDismissals) {
  TransparentModal slide(presenter.get(), ModalVariant::Slide);
  int dismissCalls = 0;
  slide.onEveryDismissal = [&] { ++dismissCalls; };
  slide.present(child, false, 1.0);

  // Not animated: nothing happens, the child stays and still covers.
  slide.dismiss(child, false);
  step(clock, 1000);
  EXPECT_TRUE(isShownOver(child, presenter.get()));
  EXPECT_EQ(child->geometry(), vs.fullFrame());
  tap();
  EXPECT_EQ(presenterTaps, 0);

  // Animated: slides to the exit frame over 0.6 s and is taken away.
  slide.dismiss(child, true);
  step(clock, 300);
  EXPECT_GT(child->y(), 0);
  step(clock, 310);
  EXPECT_FALSE(isShownOver(child, presenter.get()));
  tap();
  EXPECT_EQ(presenterTaps, 1);
  EXPECT_EQ(dismissCalls, 2);

  // The launch menu: no visible slide, gone after 0.5 s.
  TransparentModal menu(presenter.get(), ModalVariant::Slide, true);
  menu.present(child, false, 1.0);
  menu.dismiss(child, true);
  step(clock, 250);
  EXPECT_EQ(child->geometry(), vs.fullFrame());
  EXPECT_TRUE(isShownOver(child, presenter.get()));
  step(clock, 260);
  EXPECT_FALSE(isShownOver(child, presenter.get()));
  EXPECT_EQ(child->geometry(), vs.exitFrame());
}

TEST_F(CompanionPresents, FadeDismissesTheHeldChild) {
  TransparentModal fade(presenter.get(), ModalVariant::Fade);
  fade.dismissHeld(true);  // nothing held: nothing happens
  step(clock, 700);

  fade.present(child, false, 1.0, true);
  EXPECT_EQ(fade.heldChild(), child);
  step(clock, 600);
  fade.dismissHeld(false);  // not animated: nothing
  step(clock, 700);
  EXPECT_TRUE(isShownOver(child, presenter.get()));
  EXPECT_EQ(fade.heldChild(), child);

  fade.dismissHeld(true);
  step(clock, 610);
  EXPECT_FALSE(isShownOver(child, presenter.get()));
  EXPECT_EQ(fade.heldChild(), nullptr);
}

TEST_F(CompanionPresents, CarMountDismissalDropsTheChildsView) {
  TransparentModal mount(presenter.get(), ModalVariant::FadingSlide);
  mount.present(child, true, 1.0);
  step(clock, 510);
  mount.dismiss(child, true);
  step(clock, 610);
  EXPECT_FALSE(isShownOver(child, presenter.get()));
  EXPECT_FALSE(child->isViewLoaded());
  mount.present(child, true, 1.0);
  EXPECT_EQ(child->loads, 2);  // its layout loaded afresh
}

}  // namespace
