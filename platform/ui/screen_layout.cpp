/*
 * Builds a screen's widgets from a JSON layout. loadLayout reads :/layouts/<class>.json from the
 * compiled resources. loadLayoutText parses it, adds an optional background view, then builds a
 * widget for each entry of "views" according to its "kind", places it and applies the properties
 * every kind shares. Named actions from LayoutActions are connected to the widgets' signals, with
 * the root as the connection context. When the layout gives a design "size", an Autoresizer moves
 * or stretches the flagged widgets by the root's difference from that size. Any failure is logged
 * and makes the load return false, but building carries on.
 */
#include "platform/ui/screen_layout.h"

#include <QEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTextBrowser>
#include <QToolButton>

#include "platform/ui/float_slider.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/table_view.h"
#include "platform/ui/screen_pictures.h"
#include "platform/ui/segmented_control.h"
#include "platform/ui/web_view.h"
#include "platform/log.h"

// The layouts and pictures are compiled into the screens library; a static
// library's resources are registered only when asked for by name.
static void registerCompiledResources() {
  Q_INIT_RESOURCE(resources);
  Q_INIT_RESOURCE(phone_music_locator);
}

void registerScreenResources() {
  // The function-local static runs registerCompiledResources only on the first call, and C++11
  // makes that first run thread-safe; later calls do nothing.
  static const bool registered = (registerCompiledResources(), true);
  (void)registered;
}

namespace {

// Text buttons without a colour of their own.
const char* const kButtonBackground = "#2f80ed";

// Where a view of a layout with a design size was placed, and how it follows
// the screen's size.
const char* const kDesign = "velmoraDesignFrame";
const char* const kAutoresize = "velmoraAutoresize";

// Bit flags. Width and Height stretch a view by the root's growth, while Left and Top move it. A
// view flagged "left" therefore keeps its distance from the right edge.
enum Flexible { Width = 1, Height = 2, Left = 4, Top = 8 };

// Anything but a two-element array gives an invalid QSize, which callers test with isValid to mean
// "not given".
QSize sizeOf(const QJsonValue& v) {
  const QJsonArray a = v.toArray();
  return a.size() == 2 ? QSize(a[0].toInt(), a[1].toInt()) : QSize();
}

// Unknown strings and non-array values add no flag, and 0 means the view stays where it was
// placed.
int flexibleOf(const QJsonValue& v) {
  int flags = 0;
  for (const QJsonValue& f : v.toArray()) {
    const QString s = f.toString();
    if (s == "width") flags |= Width;
    if (s == "height") flags |= Height;
    if (s == "left") flags |= Left;
    if (s == "top") flags |= Top;
  }
  return flags;
}

// Applies the views' autoresizing whenever the root changes size.
class Autoresizer : public QObject {
 public:
  // Parented to the root, so it is deleted with it. applyLayoutAutoresize finds it by this object
  // name.
  Autoresizer(QWidget* root, QSize design) : QObject(root), mRoot(root), mDesign(design) {
    setObjectName("layoutAutoresizer");
    root->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Resize) apply();
    // Returns false so the resize still reaches the root itself.
    return false;
  }
  void apply() {
    // Offsets are always measured from the design frame stored on each view, never from its
    // current geometry, so repeated resizes do not add up. Example: design 480x320 and root
    // 568x320 give dw = 88. A view designed at (10, 10, 100, 40) becomes 188 wide with "width", or
    // moves to x 98 with "left".
    const int dw = mRoot->width() - mDesign.width();
    const int dh = mRoot->height() - mDesign.height();
    // Only direct children are adjusted, and views without flags keep whatever geometry they have.
    for (QWidget* w : mRoot->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      const int flags = w->property(kAutoresize).toInt();
      if (!flags) continue;
      QRect r = w->property(kDesign).toRect();
      if (flags & Width) r.setWidth(r.width() + dw);
      if (flags & Height) r.setHeight(r.height() + dh);
      if (flags & Left) r.moveLeft(r.left() + dw);
      if (flags & Top) r.moveTop(r.top() + dh);
      w->setGeometry(r);
    }
  }

 private:
  QWidget* mRoot;
  QSize mDesign;
};

// Keeps a view the size of its parent.
class FillParent : public QObject {
 public:
  // The view must already have a parent when this is built. The filter is parented to the view, so
  // it goes away with it.
  explicit FillParent(QWidget* view) : QObject(view), mView(view) {
    view->parentWidget()->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Resize) mView->setGeometry(mView->parentWidget()->rect());
    return false;
  }

 private:
  QWidget* mView;
};

// Holds the root that every widget is made in, the layout name used in log lines, the action map
// by reference (it must outlive the load) and ok, which any failure clears.
struct Builder {
  QWidget* view;
  QString layout;
  const LayoutActions& actions;
  bool ok = true;

  void fail(const QString& what) {
    ok = false;
    platform::logLine("layout %s: %s", layout.toUtf8().constData(), what.toUtf8().constData());
  }

  // A missing "action" key gives an empty function, which means no connection and no failure. A
  // name absent from the map is logged as a failure and also connects nothing.
  std::function<void()> action(const QJsonObject& v) {
    const QString name = v.value("action").toString();
    if (name.isEmpty()) return {};
    auto it = actions.find(name);
    if (it == actions.end()) {
      fail("no action " + name);
      return {};
    }
    return it->second;
  }

  // A new view of the layout, named before anything styles it (a style
  // sheet may pick it by its name).
  template <class T, class... Args>
  T* make(const QJsonObject& v, Args&&... args) {
    // The root is passed as the last constructor argument, so every built widget is a direct child
    // of the root. Autoresizer's scan of direct children relies on this.
    T* w = new T(std::forward<Args>(args)..., view);
    w->setObjectName(v.value("name").toString());
    return w;
  }

  QFont font(const QJsonObject& v, int defaultSize) {
    QFont f;
    const QString family = v.value("family").toString();
    // The layout's family is tried first, then the fallbacks in this order.
    if (!family.isEmpty()) f.setFamilies({family, "Helvetica", "Liberation Sans", "DejaVu Sans"});
    // "font" is a size in pixels. layoutFont passes 0 as the default but only calls this when the
    // key is present.
    f.setPixelSize(v.value("font").toInt(defaultSize));
    f.setBold(v.value("bold").toBool(false));
    return f;
  }

  // For views without a font of their own: only one the layout gives.
  void layoutFont(QWidget* w, const QJsonObject& v) {
    if (v.contains("font")) w->setFont(font(v, 0));
  }

  Qt::Alignment align(const QJsonObject& v) {
    const QString a = v.value("align").toString("left");
    if (a == "center") return Qt::AlignCenter;
    if (a == "right") return Qt::AlignRight | Qt::AlignVCenter;
    return Qt::AlignLeft | Qt::AlignVCenter;
  }

  QString colour(const QJsonObject& v, const char* key, const char* fallback) {
    const QColor c(v.value(key).toString(fallback));
    // Invalid colour names fall back, and valid ones are normalised to #AARRGGBB, so "red" becomes
    // "#ffff0000".
    return c.isValid() ? c.name(QColor::HexArgb) : QString(fallback);
  }

  // The place from "frame", or "center" with "size" or `natural`.
  bool place(QWidget* w, const QJsonObject& v, QSize natural) {
    // "frame" [x, y, w, h] takes precedence over "center". If neither is given the failure is
    // logged, but the widget is kept at its default geometry.
    const QJsonArray frame = v.value("frame").toArray();
    if (frame.size() == 4) {
      w->setGeometry(frame[0].toInt(), frame[1].toInt(), frame[2].toInt(), frame[3].toInt());
      return true;
    }
    const QJsonArray centre = v.value("center").toArray();
    if (centre.size() == 2) {
      const QSize size = sizeOf(v.value("size"));
      w->setGeometry(frameAround(QPoint(centre[0].toInt(), centre[1].toInt()),
                                 size.isValid() ? size : natural));
      return true;
    }
    fail("no place for " + v.value("name").toString());
    return false;
  }

  QPixmap picture(const QString& name, QSize size) {
    const QPixmap pm = screenPicture(name, size);
    if (pm.isNull()) fail("no picture " + name);
    return pm;
  }

  QWidget* image(const QJsonObject& v) {
    auto* l = make<QLabel>(v);
    QSize want = sizeOf(v.value("size"));
    const QJsonArray frame = v.value("frame").toArray();
    // The picture is requested at "size", else at the frame's size. With neither, screenPicture
    // gets an invalid size.
    if (!want.isValid() && frame.size() == 4) want = QSize(frame[2].toInt(), frame[3].toInt());
    const QPixmap pm = picture(v.value("image").toString(), want);
    l->setPixmap(pm);
    // A picture of another size than its place is stretched over it.
    l->setScaledContents(true);
    // The picture's size matters only for "center" without "size".
    place(l, v, pm.size());
    return l;
  }

  QWidget* label(const QJsonObject& v) {
    auto* l = make<QLabel>(v, v.value("text").toString());
    l->setFont(font(v, 15));
    l->setAlignment(align(v));
    l->setWordWrap(v.value("wrap").toBool(false));
    l->setStyleSheet("color: " + colour(v, "color", "#ffffff") + ";");
    place(l, v, l->sizeHint());
    return l;
  }

  QWidget* text(const QJsonObject& v) {
    auto* t = make<QTextBrowser>(v);
    t->setPlainText(v.value("text").toString());
    t->setFont(font(v, 13));
    t->setFrameShape(QFrame::NoFrame);
    t->setStyleSheet(
        "QTextBrowser { background: rgba(255, 255, 255, 18); border-radius: 6px;"
        " padding: 4px; color: " +
        colour(v, "color", "#e8ecf2") + "; }");
    // 300x160 is used only for centred text with no "size".
    place(t, v, QSize(300, 160));
    return t;
  }

  QWidget* button(const QJsonObject& v) {
    auto* b = make<QToolButton>(v);
    const QString title = v.value("title").toString();
    const QString image = v.value("image").toString();
    b->setText(title);
    b->setFont(font(v, 15));
    QSize natural;
    if (!image.isEmpty()) {
      const QPixmap pm = picture(image, sizeOf(v.value("imageSize")));
      b->setIcon(QIcon(pm));
      // The icon follows the size of the picture actually returned, which may differ from
      // "imageSize".
      b->setIconSize(pm.size());
      b->setToolButtonStyle(title.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextUnderIcon);
      b->setStyleSheet("QToolButton { border: none; background: transparent; color: " +
                       colour(v, "color", "#ffffff") + "; }");
      natural = pm.size();
    } else {
      b->setToolButtonStyle(Qt::ToolButtonTextOnly);
      b->setStyleSheet(
          "QToolButton { border: 1px solid rgba(0, 0, 0, 90); border-radius: 7px;"
          " background: " +
          colour(v, "background", kButtonBackground) + "; color: " + colour(v, "color", "#ffffff") +
          "; font-weight: bold; }"
          "QToolButton:pressed { background: #1b4f96; }");
      natural = b->sizeHint();
    }
    place(b, v, natural);
    // With the root as context, the connection is dropped when the root is destroyed.
    if (auto act = action(v)) QObject::connect(b, &QToolButton::clicked, view, act);
    return b;
  }

  QWidget* pushButton(const QJsonObject& v) {
    auto* b = make<QPushButton>(v, v.value("title").toString());
    b->setFocusPolicy(Qt::NoFocus);
    layoutFont(b, v);
    if (v.contains("image")) {
      const QString image = v.value("image").toString();
      // A missing picture is logged, but the button still gets the image style.
      if (resourcePicture(image).isNull()) fail("no picture " + image);
      setButtonImage(b, image);
    }
    place(b, v, b->sizeHint());
    if (auto act = action(v)) QObject::connect(b, &QPushButton::clicked, view, act);
    return b;
  }

  QWidget* segments(const QJsonObject& v) {
    std::vector<QString> items;
    for (const QJsonValue& i : v.value("items").toArray()) items.push_back(i.toString());
    auto* s = make<SegmentedControl>(v, items);
    s->setFont(font(v, 15));
    place(s, v, QSize(160, 32));
    if (auto act = action(v)) QObject::connect(s, &SegmentedControl::valueChanged, view, act);
    return s;
  }

  QWidget* slider(const QJsonObject& v) {
    auto* s = make<FloatSlider>(v);
    place(s, v, QSize(200, 30));
    if (auto act = action(v)) QObject::connect(s, &FloatSlider::valueChangedByUser, view, act);
    return s;
  }

  QWidget* stepSlider(const QJsonObject& v) {
    auto* s = make<QSlider>(v, Qt::Horizontal);
    s->setFocusPolicy(Qt::NoFocus);
    place(s, v, QSize(200, 30));
    // Only what the user does reaches the action; the screen's own updates
    // of the value do not.
    if (auto act = action(v))
      QObject::connect(s, &QSlider::actionTriggered, view, [act](int) { act(); });
    return s;
  }

  QWidget* navigationBar(const QJsonObject& v) {
    // A bar with a "title" carries it with the Done button on the right,
    // which sends the bar's "action".
    NavigationBar* n = v.contains("title")
                           ? make<NavigationBar>(v, v.value("title").toString(), NavigationBar::Style::Slate)
                           : make<NavigationBar>(v);
    // The action is tied to the right-hand Done button.
    if (auto act = action(v)) QObject::connect(n->rightButton(), &QPushButton::clicked, view, act);
    // Any other barStyle value keeps the slate style.
    const QString style = v.value("barStyle").toString("slate");
    if (style == "default") n->setStyle(NavigationBar::Style::Default);
    if (style == "black") n->setStyle(NavigationBar::Style::Black);
    // The natural width is the root's width at the moment the bar is built.
    place(n, v, QSize(view->width(), NavigationBar::kHeight));
    return n;
  }

  QWidget* plainView(const QJsonObject& v) {
    auto* w = make<QWidget>(v);
    w->setAttribute(Qt::WA_StyledBackground);
    place(w, v, QSize());
    return w;
  }

  QWidget* build(const QJsonObject& v) {
    const QString kind = v.value("kind").toString();
    if (kind == "image") return image(v);
    if (kind == "label") return label(v);
    if (kind == "text") return text(v);
    if (kind == "button") return button(v);
    if (kind == "pushButton") return pushButton(v);
    if (kind == "segments") return segments(v);
    if (kind == "slider") return slider(v);
    if (kind == "stepSlider") return stepSlider(v);
    if (kind == "navigationBar") return navigationBar(v);
    if (kind == "view") return plainView(v);
    // Tables and web views without a size of their own fill the whole root.
    if (kind == "tableView") {
      auto* t = make<TableView>(v);
      place(t, v, view->size());
      return t;
    }
    if (kind == "webView") {
      auto* w = make<WebView>(v);
      place(w, v, view->size());
      return w;
    }
    // An unknown or missing kind creates nothing, so finish is skipped and the entry counts as a
    // failure.
    fail("unknown kind " + kind);
    return nullptr;
  }

  // What every kind may have: its place in the design, its style sheet and
  // whether it starts hidden.
  void finish(QWidget* w, const QJsonObject& v) {
    // Records the geometry set by place as the frame Autoresizer measures from, so this must run
    // after the build step.
    w->setProperty(kDesign, w->geometry());
    if (int flags = flexibleOf(v.value("autoresize"))) w->setProperty(kAutoresize, flags);
    if (v.contains("style")) {
      const QString style = v.value("style").toString();
      // The layout's style is appended to the sheet the builder set, not put in its place.
      w->setStyleSheet(w->styleSheet().isEmpty() ? style : w->styleSheet() + " " + style);
    }
    // An explicit hide, which ScreenController::loadViewIfNeeded leaves hidden.
    if (v.value("hidden").toBool()) w->hide();
  }
};

}  // namespace

QRect frameAround(QPoint centre, QSize size) {
  // Integer halving: a 126x63 size around (200, 100) gives the top-left corner (137, 69).
  return QRect(QPoint(centre.x() - size.width() / 2, centre.y() - size.height() / 2), size);
}

bool loadLayoutText(QWidget* view, const QString& name, const QByteArray& json,
                    const LayoutActions& actions) {
  registerScreenResources();
  Builder b{view, name, actions};
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
  // A parse error reports Qt's message. Valid JSON that is not an object, such as an array,
  // reports "not an object".
  if (!doc.isObject()) {
    b.fail("unreadable: " + (error.error != QJsonParseError::NoError
                                 ? error.errorString()
                                 : QStringLiteral("not an object")));
    return false;
  }
  const QJsonObject root = doc.object();
  // Built before any view, so it is the root's first child and lies beneath them.
  if (root.contains("background")) addBackgroundView(view, root.value("background").toString());
  for (const QJsonValue& entry : root.value("views").toArray()) {
    const QJsonObject v = entry.toObject();
    // A failed entry is skipped, and later entries are still built.
    if (QWidget* w = b.build(v)) b.finish(w, v);
  }
  const QSize design = sizeOf(root.value("size"));
  // Applied at once so the views fit the root's current size, not only after the next resize.
  if (design.isValid()) (new Autoresizer(view, design))->apply();
  return b.ok;
}

bool loadLayout(QWidget* view, const QString& className, const LayoutActions& actions) {
  registerScreenResources();
  // The class name chooses the resource file, so a screen class and its layout must share a name.
  QFile file(QStringLiteral(":/layouts/%1.json").arg(className));
  if (!file.open(QIODevice::ReadOnly)) {
    platform::logLine("layout %s: no such layout", className.toUtf8().constData());
    return false;
  }
  return loadLayoutText(view, className, file.readAll(), actions);
}

QWidget* addBackgroundView(QWidget* root, const QString& css) {
  auto* v = new QWidget(root);
  v->setObjectName("backgroundView");
  v->setAttribute(Qt::WA_StyledBackground);
  // Selecting by object name keeps this CSS on this view and off its children.
  v->setStyleSheet("#backgroundView { " + css + " }");
  v->setGeometry(root->rect());
  v->lower();
  // The background has no autoresize flags; FillParent keeps it covering the root instead.
  new FillParent(v);
  return v;
}

void copyLayoutPlace(const QWidget* from, QWidget* to) {
  to->setGeometry(from->geometry());
  // Copies the design frame and the flags too, so the new widget follows later autoresizes as the
  // old one did.
  to->setProperty(kDesign, from->property(kDesign));
  to->setProperty(kAutoresize, from->property(kAutoresize));
}

void applyLayoutAutoresize(QWidget* root) {
  // Every child named "layoutAutoresizer" is taken to be an Autoresizer.
  for (QObject* o : root->children())
    if (o->objectName() == "layoutAutoresizer") static_cast<Autoresizer*>(o)->apply();
}

QPixmap resourcePicture(const QString& name) {
  registerScreenResources();
  return QPixmap(":/pictures/" + name);
}

void setButtonImage(QPushButton* button, const QString& name) {
  // The name is stored so buttonImage can return it. The new style sheet replaces any sheet the
  // button had.
  button->setProperty("image", name);
  button->setStyleSheet(QString("QPushButton { border-image: url(:/pictures/%1) 0 0 0 0 stretch stretch;"
                                " border: 0; color: white; }"
                                "QPushButton:pressed { padding-top: 2px; }")
                            .arg(name));
}

QString buttonImage(const QPushButton* button) { return button->property("image").toString(); }
