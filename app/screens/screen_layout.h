#ifndef VELMORA_APP_SCREENS_SCREEN_LAYOUT_H
#define VELMORA_APP_SCREENS_SCREEN_LAYOUT_H

// A screen's layout resource: the views its controller's view is made of,
// read from ":/layouts/<ClassName>.json". Each view has a kind, a name (the
// controller finds it by that name), a place and what it shows; buttons,
// segmented controls and sliders name the controller action they send.
//
//   { "background": "#1e2126",
//     "views": [ { "kind": "button", "name": "nextButton", "title": "Next",
//                  "frame": [480, 280, 80, 34], "action": "nextButtonPressed" } ] }
//
// Kinds: "image" (a picture), "label", "text" (scrolling text), "button"
// (a picture and/or a title), "segments" (a segmented control, "items"),
// "slider" (a float slider), "webView", "navigationBar". A place is a
// "frame" [x, y, width, height] or a "center" [x, y] with the picture's
// size or a "size" [width, height].

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <string>

using LayoutActions = std::map<std::string, std::function<void()>>;

struct LayoutResult {
  bool ok = false;    // read whole, every action found
  QColor background;  // the view's colour; invalid when the layout sets none
};

// Builds the layout's views into `view` and wires their actions. What it
// cannot read or wire is logged ("layout <name>: ...") and left out; the
// rest is built.
LayoutResult loadLayout(QWidget* view, const QString& className, const LayoutActions& actions);

// The rectangle of a frame centred on `centre`.
QRect frameAround(QPoint centre, QSize size);

#endif
