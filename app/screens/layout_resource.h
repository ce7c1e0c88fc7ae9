#ifndef VELMORA_APP_SCREENS_LAYOUT_RESOURCE_H
#define VELMORA_APP_SCREENS_LAYOUT_RESOURCE_H

// Screen layouts and pictures that come with the app. A layout is the
// resource ":/layouts/<ClassName>.json": the design size, the background
// and the screen's views by name (labels, buttons, sliders, pictures, plain views), each with
// its frame in points, look and, for controls, the action it is wired to.
// A view may follow its screen's size like a phone view's autoresizing
// ("autoresize": any of "width", "height", "left", "top": the flexible
// width or height, or the flexible left or top margin).
//
// Pictures are ":/pictures/<name>", named as the screens' code names them.

#include <QPixmap>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>

class QPushButton;

using LayoutActions = std::map<QString, std::function<void()>>;

// Builds the views of the layout `name` into `root` and wires the controls'
// actions (a button's tap; a slider's moves by the user, never a value set
// by code). False when the layout cannot be read (logged; `root` stays
// empty).
bool loadLayout(const QString& name, QWidget* root, const LayoutActions& actions);

// A view filling `root` behind its other views, drawn with `css` (a style
// sheet's declarations, such as "background: black;"). A screen's own
// background is drawn this way because a presented screen is not opaque
// and draws no background of its own.
QWidget* addBackgroundView(QWidget* root, const QString& css);

// Lays the autoresizing views of a loaded layout out for `root`'s size now
// (it happens by itself on every resize event; this is for a root whose
// resize event has not been delivered yet).
void applyLayoutAutoresize(QWidget* root);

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

// A picture that comes with the app; a null pixmap when there is none.
QPixmap resourcePicture(const QString& name);

// A button's picture for its normal state, drawn stretched over the button.
// The name is kept in the button's "image" property.
void setButtonImage(QPushButton* button, const QString& name);
QString buttonImage(const QPushButton* button);

#endif
