/*
 * Shows a screen's content widget rotated inside a QGraphicsView. makeScreenTurnStage builds a
 * scene and view the size of the screen, makeTurnContent builds a widget of that size, and the
 * caller embeds the widget through a proxy item. placeTurned applies a rotation at once, while
 * animateTurn moves to it step by step. Both go through placeAt, which resizes the widget to the
 * turned shape, lays its autoresizing views out again, and turns it about its own middle centred
 * on the screen.
 */
#include "platform/ui/turned_content.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPointer>
#include <cmath>

#include "platform/ui/screen_layout.h"

namespace {

QSize shapeFor(const QSize& screen, int degrees) {
  // Quarter turns swap width and height: 90 or 270 degrees on a 568x320 screen gives 320x568,
  // while 0 and 180 keep 568x320.
  return degrees % 180 != 0 ? screen.transposed() : screen;
}

// Lays the content out at `size` turned by `degrees`, its middle on the
// screen's middle.
void placeAt(QGraphicsProxyWidget* item, QWidget* widget, const QSize& screen, const QSize& size,
             double degrees) {
  // The autoresize layout runs again only when the size actually changes.
  if (widget->size() != size) {
    widget->resize(size);
    applyLayoutAutoresize(widget);
  }
  item->setTransformOriginPoint(size.width() / 2.0, size.height() / 2.0);
  item->setRotation(degrees);
  // The position centres the unturned rectangle on the screen, and turning it about its own middle
  // keeps that centre. Example: 320x568 content on a 568x320 screen sits at (124, -124), and
  // turned 90 degrees it covers the screen exactly.
  item->setPos((screen.width() - size.width()) / 2.0, (screen.height() - size.height()) / 2.0);
}

}  // namespace

QGraphicsView* makeTurnStage(QWidget* parent, QGraphicsScene* scene, bool transparent) {
  auto* v = new QGraphicsView(scene, parent);
  v->setFrameShape(QFrame::NoFrame);
  v->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  v->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  v->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  // A transparent stage lets the widgets beneath it show through; otherwise the scene is black
  // around the turned content.
  if (transparent) {
    v->setStyleSheet("background: transparent; border: 0;");
    v->viewport()->setAutoFillBackground(false);
    scene->setBackgroundBrush(Qt::NoBrush);
  } else {
    scene->setBackgroundBrush(Qt::black);
  }
  return v;
}

TurnStage makeScreenTurnStage(QWidget* parent, const QSize& screen, const QString& name,
                              bool transparent) {
  TurnStage stage;
  stage.scene = new QGraphicsScene(parent);
  // A fixed scene rect keeps the scene from growing to the turned item's bounds, so the view never
  // scrolls.
  stage.scene->setSceneRect(QRectF(QPointF(0, 0), QSizeF(screen)));
  stage.view = makeTurnStage(parent, stage.scene, transparent);
  stage.view->setObjectName(name);
  stage.view->setGeometry(QRect(QPoint(0, 0), screen));
  return stage;
}

QWidget* makeTurnContent(const QSize& screen, const QString& name) {
  auto* content = new QWidget;
  content->setObjectName(name);
  content->resize(screen);
  return content;
}

void placeTurned(QGraphicsProxyWidget* item, QWidget* widget, const QSize& screen, int degrees) {
  placeAt(item, widget, screen, shapeFor(screen, degrees), degrees);
}

void animateTurn(QGraphicsProxyWidget* item, QWidget* widget, const QSize& screen, int degrees,
                 const ViewAnimation& a, const std::function<void()>& placed) {
  // From the state the content is in now, also half-way through a turn.
  const double fromDegrees = item->rotation();
  const QSize fromSize = widget->size();
  const QSize toSize = shapeFor(screen, degrees);
  QPointer<QGraphicsProxyWidget> guard(item);
  // The guard stops updates once the proxy item has been deleted, and placed runs after every
  // step.
  animateProgress(widget, a, [=](double t) {
    if (!guard) return;
    // Size and angle move linearly with t. Example: turning from 568x320 at 0 degrees to 320x568
    // at 90 degrees gives 444x444 at 45 degrees when t is 0.5. At t >= 1 the exact target size and
    // angle are used instead of rounded ones.
    const QSize size(static_cast<int>(std::lround(fromSize.width() + (toSize.width() - fromSize.width()) * t)),
                     static_cast<int>(std::lround(fromSize.height() + (toSize.height() - fromSize.height()) * t)));
    placeAt(guard, widget, screen, t >= 1.0 ? toSize : size,
            t >= 1.0 ? degrees : fromDegrees + (degrees - fromDegrees) * t);
    if (placed) placed();
  });
}
