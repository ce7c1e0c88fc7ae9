#include "app/screens/screen_controller.h"

#include <QGraphicsOpacityEffect>

ScreenController::ScreenController(const VirtualScreen& screen, QWidget* parent)
    : QWidget(parent), mScreen(screen) {}

void ScreenController::loadViewIfNeeded() {
  if (mViewLoaded) return;
  mViewLoaded = true;
  viewDidLoad();
}

void ScreenController::dropView() {
  if (!mViewLoaded) return;
  viewDidUnload();
  for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    delete child;
  mViewLoaded = false;
}

double viewAlpha(const QWidget* w) {
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
  return effect ? effect->opacity() : 1.0;
}

void setViewAlpha(QWidget* w, double alpha) {
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
  if (!effect && alpha == 1.0) return;  // fully opaque needs no effect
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
