#include "app/screens/layout_resource.h"

#include <QEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include "app/screens/navigation_bar.h"
#include "platform/log.h"

// The layouts and pictures are compiled into the screens library; a static
// library's resources are registered only when asked for by name.
static void registerLayoutResources() { Q_INIT_RESOURCE(phone_music_locator); }

void registerScreenResources() { registerLayoutResources(); }

namespace {

const char* const kDesign = "velmoraDesignFrame";
const char* const kAutoresize = "velmoraAutoresize";

enum Flexible { Width = 1, Height = 2, Left = 4, Top = 8 };

QRect frameOf(const QJsonValue& v) {
  const QJsonArray a = v.toArray();
  if (a.size() != 4) return QRect();
  return QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt());
}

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

Qt::Alignment alignmentOf(const QString& s) {
  if (s == "left") return Qt::AlignLeft | Qt::AlignVCenter;
  if (s == "right") return Qt::AlignRight | Qt::AlignVCenter;
  return Qt::AlignCenter;
}

QFont fontOf(const QJsonValue& v, const QFont& base) {
  QFont f = base;
  const QJsonArray a = v.toArray();
  if (a.isEmpty()) return f;
  f.setFamilies({a[0].toString(), "Helvetica", "Liberation Sans", "DejaVu Sans"});
  if (a.size() > 1) f.setPixelSize(a[1].toInt());
  if (a.size() > 2 && a[2].toString() == "bold") f.setBold(true);
  return f;
}

// Applies the views' autoresizing whenever the root changes size.
class Autoresizer : public QObject {
 public:
  Autoresizer(QWidget* root, QSize design) : QObject(root), mRoot(root), mDesign(design) {
    root->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Resize) apply();
    return false;
  }
  void apply() {
    const int dw = mRoot->width() - mDesign.width();
    const int dh = mRoot->height() - mDesign.height();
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

QWidget* makeView(const QJsonObject& o, QWidget* root, const LayoutActions& actions) {
  const QString type = o.value("type").toString();
  const QString name = o.value("name").toString();
  auto wire = [&](auto connectTo) {
    const QString action = o.value("action").toString();
    if (action.isEmpty()) return;
    auto it = actions.find(action);
    if (it == actions.end()) {
      platform::logLine("Layout action %s has no handler", action.toUtf8().constData());
      return;
    }
    connectTo(it->second);
  };
  QWidget* w = nullptr;
  if (type == "label") {
    auto* l = new QLabel(o.value("text").toString(), root);
    l->setAlignment(alignmentOf(o.value("align").toString()));
    w = l;
  } else if (type == "button") {
    auto* b = new QPushButton(o.value("title").toString(), root);
    b->setFocusPolicy(Qt::NoFocus);
    if (o.contains("image")) setButtonImage(b, o.value("image").toString());
    wire([b](const std::function<void()>& f) { QObject::connect(b, &QPushButton::clicked, b, f); });
    w = b;
  } else if (type == "slider") {
    auto* s = new QSlider(Qt::Horizontal, root);
    s->setFocusPolicy(Qt::NoFocus);
    // Only what the user does reaches the action; the screen's own updates
    // of the value do not.
    wire([s](const std::function<void()>& f) {
      QObject::connect(s, &QSlider::actionTriggered, s, [f](int) { f(); });
    });
    w = s;
  } else if (type == "image") {
    auto* l = new QLabel(root);
    l->setPixmap(resourcePicture(o.value("image").toString()));
    l->setScaledContents(true);
    w = l;
  } else if (type == "navigationBar") {
    auto* bar = new NavigationBar(root);
    bar->setStyle(NavigationBar::Style::Default);
    w = bar;
  } else {
    w = new QWidget(root);
    w->setAttribute(Qt::WA_StyledBackground);
  }
  w->setObjectName(name);
  const QRect frame = frameOf(o.value("frame"));
  w->setGeometry(frame);
  w->setProperty(kDesign, frame);
  if (int flags = flexibleOf(o.value("autoresize"))) w->setProperty(kAutoresize, flags);
  if (o.contains("font")) w->setFont(fontOf(o.value("font"), w->font()));
  if (o.contains("style")) {
    const QString style = o.value("style").toString();
    w->setStyleSheet(w->styleSheet().isEmpty() ? style : w->styleSheet() + " " + style);
  }
  if (o.value("hidden").toBool()) w->hide();
  return w;
}

}  // namespace

bool loadLayout(const QString& name, QWidget* root, const LayoutActions& actions) {
  registerLayoutResources();
  QFile f(":/layouts/" + name + ".json");
  if (!f.open(QIODevice::ReadOnly)) {
    platform::logLine("Layout %s is missing", name.toUtf8().constData());
    return false;
  }
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
  if (!doc.isObject()) {
    platform::logLine("Layout %s cannot be read: %s", name.toUtf8().constData(),
                      error.errorString().toUtf8().constData());
    return false;
  }
  const QJsonObject top = doc.object();
  if (top.contains("background")) addBackgroundView(root, top.value("background").toString());
  for (const QJsonValue& v : top.value("views").toArray()) makeView(v.toObject(), root, actions);
  const QJsonArray size = top.value("size").toArray();
  if (size.size() == 2) {
    auto* a = new Autoresizer(root, QSize(size[0].toInt(), size[1].toInt()));
    a->setObjectName("layoutAutoresizer");
    a->apply();
  }
  return true;
}

QWidget* addBackgroundView(QWidget* root, const QString& css) {
  auto* v = new QWidget(root);
  v->setObjectName("backgroundView");
  v->setAttribute(Qt::WA_StyledBackground);
  v->setStyleSheet("#backgroundView { " + css + " }");
  v->setGeometry(root->rect());
  v->lower();
  new FillParent(v);
  return v;
}

void applyLayoutAutoresize(QWidget* root) {
  for (QObject* o : root->children())
    if (o->objectName() == "layoutAutoresizer") static_cast<Autoresizer*>(o)->apply();
}

QPixmap resourcePicture(const QString& name) {
  registerLayoutResources();
  return QPixmap(":/pictures/" + name);
}

void setButtonImage(QPushButton* button, const QString& name) {
  button->setProperty("image", name);
  button->setStyleSheet(QString("QPushButton { border-image: url(:/pictures/%1) 0 0 0 0 stretch stretch;"
                                " border: 0; color: white; }"
                                "QPushButton:pressed { padding-top: 2px; }")
                            .arg(name));
}

QString buttonImage(const QPushButton* button) { return button->property("image").toString(); }
