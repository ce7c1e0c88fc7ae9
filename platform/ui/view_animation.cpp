#include "platform/ui/view_animation.h"

#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QVariantAnimation>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "platform/ui/screen_controller.h"

namespace {

const char* const kRunning = "velmoraViewAnimation";

bool gManualClock = false;
std::vector<QPointer<QAbstractAnimation>>& manualAnimations() {
  static std::vector<QPointer<QAbstractAnimation>> all;
  return all;
}

QAbstractAnimation* runningOn(const QWidget* view) {
  return view->property(kRunning).value<QAbstractAnimation*>();
}

// Starts `anim` on `view` in place of any animation running there.
void run(QWidget* view, QAbstractAnimation* anim, const ViewAnimation& a) {
  if (QAbstractAnimation* old = runningOn(view)) {
    old->stop();
    old->deleteLater();
  }
  view->setProperty(kRunning, QVariant::fromValue(anim));
  if (!a.allowInteraction) view->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  QPointer<QWidget> guard(view);
  std::function<void()> completion = a.completion;
  QObject::connect(anim, &QAbstractAnimation::finished, view, [guard, anim, completion] {
    if (guard) {
      guard->setAttribute(Qt::WA_TransparentForMouseEvents, false);
      guard->setProperty(kRunning, QVariant());
    }
    anim->deleteLater();
    if (completion) completion();
  });
  if (auto* v = qobject_cast<QVariantAnimation*>(anim)) v->setEasingCurve(a.curve);
  if (auto* g = qobject_cast<QAnimationGroup*>(anim))
    for (int i = 0; i < g->animationCount(); ++i)
      if (auto* v = qobject_cast<QVariantAnimation*>(g->animationAt(i))) v->setEasingCurve(a.curve);
  anim->start();
  if (gManualClock) {
    // Held still on Qt's clock; the manual clock moves it.
    anim->pause();
    manualAnimations().push_back(anim);
  }
}

QPropertyAnimation* frameAnimation(QWidget* view, const QRect& to, int ms) {
  auto* anim = new QPropertyAnimation(view, "geometry", view);
  anim->setDuration(ms);
  anim->setStartValue(view->geometry());
  anim->setEndValue(to);
  return anim;
}

QPropertyAnimation* alphaAnimation(QWidget* view, double alpha, int ms) {
  if (!view->graphicsEffect()) view->setGraphicsEffect(new QGraphicsOpacityEffect(view));
  auto* anim = new QPropertyAnimation(view->graphicsEffect(), "opacity", view);
  anim->setDuration(ms);
  anim->setEndValue(alpha);
  return anim;
}

// A view faded in to full opacity drops its opacity effect: Qt cannot paint
// an effect inside another one, so a dialog kept under an effect would hide
// every dialog later faded in over it.
void dropEffectWhenOpaque(QWidget* view, QAbstractAnimation* anim, double alpha) {
  if (alpha != 1.0) return;
  QPointer<QWidget> guard(view);
  QObject::connect(anim, &QAbstractAnimation::finished, view, [guard] {
    if (!guard || !guard->graphicsEffect()) return;
    guard->setGraphicsEffect(nullptr);
    setViewAlpha(guard, 1.0);
  });
}

}  // namespace

void animateFrame(QWidget* view, const QRect& to, const ViewAnimation& a) {
  run(view, frameAnimation(view, to, a.durationMs), a);
}

void animateFrameAndAlpha(QWidget* view, const QRect& to, double alpha, const ViewAnimation& a) {
  auto* group = new QParallelAnimationGroup(view);
  group->addAnimation(frameAnimation(view, to, a.durationMs));
  group->addAnimation(alphaAnimation(view, alpha, a.durationMs));
  run(view, group, a);
  dropEffectWhenOpaque(view, group, alpha);
}

void animateAlpha(QWidget* view, double alpha, const ViewAnimation& a) {
  QAbstractAnimation* anim = alphaAnimation(view, alpha, a.durationMs);
  run(view, anim, a);
  dropEffectWhenOpaque(view, anim, alpha);
}

void animateNothing(QWidget* view, const ViewAnimation& a) {
  // A plain animation of nothing rather than a pause: Qt times pauses on the
  // wall clock, and this must follow the animation clock like the others.
  auto* idle = new QVariantAnimation(view);
  idle->setStartValue(0.0);
  idle->setEndValue(1.0);
  idle->setDuration(a.durationMs);
  run(view, idle, a);
}

void animateProgress(QWidget* view, const ViewAnimation& a, std::function<void(double)> step) {
  auto* progress = new QVariantAnimation(view);
  progress->setStartValue(0.0);
  progress->setEndValue(1.0);
  progress->setDuration(a.durationMs);
  QObject::connect(progress, &QVariantAnimation::valueChanged, view,
                   [step](const QVariant& v) { step(v.toDouble()); });
  run(view, progress, a);
  // A zero duration ends at once; the last step must still be taken.
  if (a.durationMs <= 0) step(1.0);
}

bool isAnimating(const QWidget* view) { return runningOn(view) != nullptr; }

void useManualAnimationClock(bool manual) {
  gManualClock = manual;
  manualAnimations().clear();
}

void advanceManualAnimationClock(int ms) {
  // Completions may start new animations: those start from this moment.
  std::vector<QPointer<QAbstractAnimation>> now;
  now.swap(manualAnimations());
  for (const QPointer<QAbstractAnimation>& a : now) {
    if (!a || a->state() == QAbstractAnimation::Stopped) continue;
    a->setCurrentTime(std::min(a->currentTime() + ms, a->duration()));
    if (a && a->state() != QAbstractAnimation::Stopped) manualAnimations().push_back(a);
  }
}
