// How the pickers and the page viewer slide: 320 points from the right,
// scaled to the window, easing in, and out the same way to leave the window.

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <string>

#include "WendroSettings/Views/slide_transition.h"
#include "tests/platform/ui/manual_animation_clock.h"

namespace {

TEST(SlideTransition, ThreeHundredTwentyPointsScaledToTheWindowEasingIn) {
  // Ease-in covers a quarter of the way in half the time.
  const struct {
    QSize window;
    int distance;
    int halfWay;  // left edge after 150 ms of the slide in
  } cases[] = {
      {QSize(568, 320), 320, 240},
      {QSize(480, 320), 320, 240},
      {QSize(1136, 640), 640, 480},
      {QSize(852, 480), 480, 360},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.window.width()) + "x" + std::to_string(c.window.height()));
    ManualAnimationClock clock;
    QWidget window;
    window.resize(c.window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(slideDistance(&window), c.distance);
    QWidget view;
    slideIntoWindow(&view, &window);
    EXPECT_EQ(view.parentWidget(), &window);
    EXPECT_EQ(view.geometry(), QRect(QPoint(c.distance, 0), c.window));
    clock.advance(150);
    EXPECT_EQ(view.geometry(), QRect(QPoint(c.halfWay, 0), c.window));
    clock.advance(150);
    EXPECT_EQ(view.geometry(), QRect(QPoint(0, 0), c.window));

    slideOutOfWindow(&view);
    clock.advance(150);
    EXPECT_EQ(view.geometry(), QRect(QPoint(c.distance - c.halfWay, 0), c.window));
    EXPECT_EQ(view.parentWidget(), &window);
    clock.advance(150);
    EXPECT_EQ(view.geometry(), QRect(QPoint(c.distance, 0), c.window));  // straight to the right
    EXPECT_EQ(view.parentWidget(), nullptr);
    EXPECT_FALSE(view.isVisible());
  }
}

}  // namespace
