#ifndef VELMORA_PLATFORM_UI_SCREEN_LAYOUT_H
#define VELMORA_PLATFORM_UI_SCREEN_LAYOUT_H

// A screen's layout resource: the views its controller's view is made of,
// read from ":/layouts/<ClassName>.json". Each view has a kind, a name (the
// controller finds it by that name), a place and what it shows; controls
// name the controller action they send.
//
//   { "size": [568, 320], "background": "background: #1e2126;",
//     "views": [ { "kind": "button", "name": "nextButton", "title": "Next",
//                  "frame": [480, 280, 80, 34], "action": "nextButtonPressed" } ] }
//
// The layout as a whole: "background", style sheet declarations for a view
// filling the screen behind all others (a presented screen is not opaque
// and draws no background of its own); "size", the design size [width,
// height] the views' places are given for.
//
// Kinds:
//   "image"          a picture, filling its place
//   "label"          a line of text ("wrap": several lines)
//   "text"           scrolling text
//   "button"         a picture with its title under it, or a title on a
//                    plate ("background": the plate's colour)
//   "pushButton"     a button drawn by its "style" or by its "image"
//                    stretched over it
//   "segments"       a segmented control ("items"); sends its action when
//                    the user picks a segment
//   "slider"         a slider from 0 to 1 (FloatSlider); sends its action
//                    when the user moves it
//   "stepSlider"     a slider over whole steps the screen sets; sends its
//                    action on every move by the user, never on a value
//                    set by code
//   "webView", "tableView", "navigationBar" ("barStyle": "default",
//                    "black" or the launch menu's "slate", the default; with
//                    a "title", the bar shows it and a Done button on the
//                    right that sends the bar's "action"), "view" (a plain
//                    view drawn by its "style")
//
// A place is a "frame" [x, y, width, height] or a "center" [x, y] with the
// picture's size or a "size" [width, height] (a drawing is rendered at that
// size; "imageSize" for a button's picture). With a design size, a view's
// "autoresize" (any of "width", "height", "left", "top": the flexible
// width or height, or the flexible left or top margin) makes it follow the
// screen's size like a phone view's autoresizing.
// Look: "font" (pixels), "bold", "family", "align" ("left", "center",
// "right"), "color", "style" (style sheet text added after the kind's
// own), "hidden".
//
// Pictures are ":/pictures/<name>", named as the screens' code names them.

#include <QPixmap>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>

class QPushButton;

using LayoutActions = std::map<QString, std::function<void()>>;

// Builds the layout's views into `view` and wires their actions. What it
// cannot read or wire is logged ("layout <name>: ...") and left out; the
// rest is built. True when the layout was read whole and every action and
// picture was found. A layout that cannot be read leaves `view` empty.
bool loadLayout(QWidget* view, const QString& className, const LayoutActions& actions);

// The same from the layout's text `json`; `name` is the one the log shows.
bool loadLayoutText(QWidget* view, const QString& name, const QByteArray& json,
                    const LayoutActions& actions);

// The rectangle of a frame centred on `centre`.
QRect frameAround(QPoint centre, QSize size);

// A view filling `root` behind its other views, drawn with `css` (a style
// sheet's declarations, such as "background: black;").
QWidget* addBackgroundView(QWidget* root, const QString& css);

// Lays the autoresizing views of a loaded layout out for `root`'s size now
// (it happens by itself on every resize event; this is for a root whose
// resize event has not been delivered yet).
void applyLayoutAutoresize(QWidget* root);

// Gives `to` the place `from` has in its layout (its frame and how it
// follows the root's size), for a view that stands in for a layout's view
// taken elsewhere.
void copyLayoutPlace(const QWidget* from, QWidget* to);

// The view of that name in `root` (its objectName). A layout that lacks it
// gets a hidden stand-in, so code never reaches through a missing outlet.
template <class T>
T* outlet(QWidget* root, const char* name) {
  if (T* w = root->findChild<T*>(QString::fromLatin1(name))) return w;
  T* standIn = new T(root);
  standIn->setObjectName(QString::fromLatin1(name));
  standIn->hide();
  return standIn;
}

// Makes the compiled-in layouts, pictures, tones and map page reachable
// (done by every function here; for a reader of another resource).
void registerScreenResources();

// A picture that comes with the app by its file name ("Shelf.png"); a null
// pixmap when there is none.
QPixmap resourcePicture(const QString& name);

// A button's picture for its normal state, drawn stretched over the button.
// The name is kept in the button's "image" property.
void setButtonImage(QPushButton* button, const QString& name);
QString buttonImage(const QPushButton* button);

#endif
