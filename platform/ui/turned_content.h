#ifndef VELMORA_PLATFORM_UI_TURNED_CONTENT_H
#define VELMORA_PLATFORM_UI_TURNED_CONTENT_H

// Screens that follow the device into portrait keep their window landscape
// and turn their content instead: the content is a widget laid out upright
// in the shape the device is held in, shown through a graphics item on a
// stage that covers the screen, and turned about the screen's middle.

#include <QSize>
#include <QString>
#include <functional>

#include "platform/ui/view_animation.h"

class QGraphicsProxyWidget;
class QGraphicsScene;
class QGraphicsView;
class QWidget;

// A stage over `parent` showing `scene`: black behind the content, or
// see-through (for alerts laid over other content).
QGraphicsView* makeTurnStage(QWidget* parent, QGraphicsScene* scene, bool transparent);

// A stage named `name` covering `parent` at the screen's size `screen`, on a
// scene of that size of its own; both belong to `parent`.
struct TurnStage {
  QGraphicsScene* scene = nullptr;
  QGraphicsView* view = nullptr;
};
TurnStage makeScreenTurnStage(QWidget* parent, const QSize& screen, const QString& name,
                              bool transparent);

// The content a stage turns: an upright widget named `name` of the screen's
// size, without a parent (the scene's item that shows it takes it).
QWidget* makeTurnContent(const QSize& screen, const QString& name);

// Lays `widget` (shown through `item`) upright in the shape a turn of
// `degrees` needs (the screen's own shape, or transposed for a quarter
// turn) and turns it by `degrees` about its middle so that it fills
// `screen`.
void placeTurned(QGraphicsProxyWidget* item, QWidget* widget, const QSize& screen, int degrees);

// Turns the content from where it stands now to `degrees`, its shape
// changing with the turn, as the animation `a` says. `placed` runs after
// every step (for what must follow the content); the animation belongs to
// `widget`, and a new turn replaces one still running.
void animateTurn(QGraphicsProxyWidget* item, QWidget* widget, const QSize& screen, int degrees,
                 const ViewAnimation& a, const std::function<void()>& placed);

#endif
