#include "WendroSettings/Views/slide_transition.h"

#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "platform/ui/view_animation.h"

namespace {

constexpr int kSlideMs = 300;
// The slide's length in points, and the window's short side in points (the
// phone's screen is 320 points across on every model), from which the
// window's points are scaled.
constexpr int kSlidePoints = 320;
constexpr int kShortSidePoints = 320;

ViewAnimation slide() {
  ViewAnimation a;
  a.durationMs = kSlideMs;
  a.curve = QEasingCurve::InQuad;
  return a;
}

}  // namespace

int slideDistance(const QWidget* window) {
  const int shortSide = std::min(window->width(), window->height());
  return static_cast<int>(std::lround(double(kSlidePoints) * shortSide / kShortSidePoints));
}

void slideIntoWindow(QWidget* view, QWidget* window) {
  const QRect shown = window->rect();
  if (view->parentWidget() != window) view->setParent(window);
  view->setGeometry(shown.translated(slideDistance(window), 0));
  view->show();
  view->raise();
  animateFrame(view, shown, slide());
}

void slideOutOfWindow(QWidget* view) {
  QPointer<QWidget> guard(view);
  ViewAnimation a = slide();
  const int distance = view->parentWidget() ? slideDistance(view->parentWidget()) : view->width();
  a.completion = [guard] {
    if (!guard) return;
    guard->hide();
    guard->setParent(nullptr);
  };
  animateFrame(view, view->geometry().translated(distance, 0), a);
}
