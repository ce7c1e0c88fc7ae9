#include "platform/ui/screen_controller.h"

#include <QGraphicsOpacityEffect>

ScreenController::ScreenController(const VirtualScreen& screen, QWidget* parent)
    : QWidget(parent), mScreen(screen) {}

void ScreenController::loadViewIfNeeded() {
  if (mViewLoaded) return;
  mViewLoaded = true;
  viewDidLoad();
  // Subviews made after the screen was shown stay hidden until shown; the
  // ones the screen hid on purpose stay hidden.
  for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (!child->testAttribute(Qt::WA_WState_ExplicitShowHide)) child->show();
}

void ScreenController::dropView() {
  if (!mViewLoaded) return;
  viewDidUnload();
  for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    delete child;
  mViewLoaded = false;
}

namespace {

const char* const kAlpha = "velmoraAlpha";

bool ancestorHasEffect(const QWidget* w) {
  for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
    if (p->graphicsEffect()) return true;
  return false;
}

}  // namespace

double viewAlpha(const QWidget* w) {
  if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect()))
    return effect->opacity();
  const QVariant a = w->property(kAlpha);
  return a.isValid() ? a.toDouble() : 1.0;
}

void setViewAlpha(QWidget* w, double alpha) {
  w->setProperty(kAlpha, alpha);
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
  // Qt cannot paint an opacity effect inside another one: a view inside a
  // faded view is drawn with its ancestor's opacity only.
  if (!effect && (alpha == 1.0 || ancestorHasEffect(w))) return;
  if (!effect) {
    effect = new QGraphicsOpacityEffect(w);
    w->setGraphicsEffect(effect);
  }
  effect->setOpacity(alpha);
}

void applyPresentAlpha(ScreenController* child, double alpha) {
  child->loadViewIfNeeded();
  child->setAttribute(Qt::WA_NoSystemBackground);
  setViewAlpha(child, alpha);
  for (QWidget* sub : child->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    setViewAlpha(sub, alpha);
}

bool isShownOver(const QWidget* child, const QWidget* presenter) {
  return child && child->parentWidget() == presenter && child->isVisibleTo(presenter);
}
