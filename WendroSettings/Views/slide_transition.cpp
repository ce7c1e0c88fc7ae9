#include "WendroSettings/Views/slide_transition.h"

#include <QPointer>
#include <QWidget>

#include "platform/ui/view_animation.h"

namespace {

constexpr int kSlideMs = 300;

}  // namespace

void slideIntoWindow(QWidget* view, QWidget* window) {
  const QRect shown = window->rect();
  if (view->parentWidget() != window) view->setParent(window);
  view->setGeometry(shown.translated(shown.width(), 0));
  view->show();
  view->raise();
  ViewAnimation a;
  a.durationMs = kSlideMs;
  animateFrame(view, shown, a);
}

void slideOutOfWindow(QWidget* view) {
  QPointer<QWidget> guard(view);
  ViewAnimation a;
  a.durationMs = kSlideMs;
  a.completion = [guard] {
    if (!guard) return;
    guard->hide();
    guard->setParent(nullptr);
  };
  animateFrame(view, view->geometry().translated(view->width(), 0), a);
}
