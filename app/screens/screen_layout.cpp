#include "app/screens/screen_layout.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTextBrowser>
#include <QToolButton>
#include <QWebEngineView>

#include "app/screens/float_slider.h"
#include "app/screens/navigation_bar.h"
#include "app/screens/screen_pictures.h"
#include "app/screens/segmented_control.h"
#include "platform/log.h"

static void registerLayoutResources() { Q_INIT_RESOURCE(resources); }

namespace {

// Text buttons without a colour of their own.
const char* const kButtonBackground = "#2f80ed";

struct Builder {
  QWidget* view;
  QString layout;
  const LayoutActions& actions;
  bool ok = true;

  void fail(const QString& what) {
    ok = false;
    platform::logLine("layout %s: %s", layout.toUtf8().constData(), what.toUtf8().constData());
  }

  std::function<void()> action(const QJsonObject& v) {
    const QString name = v.value("action").toString();
    if (name.isEmpty()) return {};
    auto it = actions.find(name.toStdString());
    if (it == actions.end()) {
      fail("no action " + name);
      return {};
    }
    return it->second;
  }

  QFont font(const QJsonObject& v, int defaultSize) {
    QFont f;
    f.setPixelSize(v.value("font").toInt(defaultSize));
    f.setBold(v.value("bold").toBool(false));
    return f;
  }

  Qt::Alignment align(const QJsonObject& v) {
    const QString a = v.value("align").toString("left");
    if (a == "center") return Qt::AlignCenter;
    if (a == "right") return Qt::AlignRight | Qt::AlignVCenter;
    return Qt::AlignLeft | Qt::AlignVCenter;
  }

  QString colour(const QJsonObject& v, const char* key, const char* fallback) {
    const QColor c(v.value(key).toString(fallback));
    return c.isValid() ? c.name(QColor::HexArgb) : QString(fallback);
  }

  // The place from "frame", or "center" with "size" or `natural`.
  bool place(QWidget* w, const QJsonObject& v, QSize natural) {
    const QJsonArray frame = v.value("frame").toArray();
    if (frame.size() == 4) {
      w->setGeometry(frame[0].toInt(), frame[1].toInt(), frame[2].toInt(), frame[3].toInt());
      return true;
    }
    const QJsonArray centre = v.value("center").toArray();
    const QJsonArray size = v.value("size").toArray();
    if (centre.size() == 2) {
      const QSize s = size.size() == 2 ? QSize(size[0].toInt(), size[1].toInt()) : natural;
      w->setGeometry(frameAround(QPoint(centre[0].toInt(), centre[1].toInt()), s));
      return true;
    }
    fail("no place for " + v.value("name").toString());
    return false;
  }

  QWidget* image(const QJsonObject& v) {
    auto* l = new QLabel(view);
    const QJsonArray size = v.value("size").toArray();
    const QSize want = size.size() == 2 ? QSize(size[0].toInt(), size[1].toInt()) : QSize();
    const QPixmap pm = screenPicture(v.value("image").toString(), want);
    if (pm.isNull()) fail("no picture " + v.value("image").toString());
    l->setPixmap(pm);
    place(l, v, pm.size());
    return l;
  }

  QWidget* label(const QJsonObject& v) {
    auto* l = new QLabel(v.value("text").toString(), view);
    l->setFont(font(v, 15));
    l->setAlignment(align(v));
    l->setWordWrap(v.value("wrap").toBool(false));
    l->setStyleSheet("color: " + colour(v, "color", "#ffffff") + ";");
    place(l, v, l->sizeHint());
    return l;
  }

  QWidget* text(const QJsonObject& v) {
    auto* t = new QTextBrowser(view);
    t->setPlainText(v.value("text").toString());
    t->setFont(font(v, 13));
    t->setFrameShape(QFrame::NoFrame);
    t->setStyleSheet(
        "QTextBrowser { background: rgba(255, 255, 255, 18); border-radius: 6px;"
        " padding: 4px; color: " +
        colour(v, "color", "#e8ecf2") + "; }");
    place(t, v, QSize(300, 160));
    return t;
  }

  QWidget* button(const QJsonObject& v) {
    auto* b = new QToolButton(view);
    const QString title = v.value("title").toString();
    const QString picture = v.value("image").toString();
    b->setText(title);
    b->setFont(font(v, 15));
    QSize natural;
    if (!picture.isEmpty()) {
      const QJsonArray size = v.value("imageSize").toArray();
      const QSize want = size.size() == 2 ? QSize(size[0].toInt(), size[1].toInt()) : QSize();
      const QPixmap pm = screenPicture(picture, want);
      if (pm.isNull()) fail("no picture " + picture);
      b->setIcon(QIcon(pm));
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
    if (auto act = action(v)) QObject::connect(b, &QToolButton::clicked, view, act);
    return b;
  }

  QWidget* segments(const QJsonObject& v) {
    QStringList items;
    for (const QJsonValue& i : v.value("items").toArray()) items << i.toString();
    auto* s = new SegmentedControl(std::vector<QString>(items.begin(), items.end()), view);
    s->setFont(font(v, 15));
    place(s, v, QSize(160, 32));
    if (auto act = action(v)) QObject::connect(s, &SegmentedControl::valueChanged, view, act);
    return s;
  }

  QWidget* slider(const QJsonObject& v) {
    auto* s = new FloatSlider(view);
    place(s, v, QSize(200, 30));
    if (auto act = action(v)) QObject::connect(s, &FloatSlider::valueChangedByUser, view, act);
    return s;
  }

  QWidget* build(const QJsonObject& v) {
    const QString kind = v.value("kind").toString();
    if (kind == "image") return image(v);
    if (kind == "label") return label(v);
    if (kind == "text") return text(v);
    if (kind == "button") return button(v);
    if (kind == "segments") return segments(v);
    if (kind == "slider") return slider(v);
    if (kind == "webView") {
      auto* w = new QWebEngineView(view);
      place(w, v, view->size());
      return w;
    }
    if (kind == "navigationBar") {
      auto* n = new NavigationBar(view);
      place(n, v, QSize(view->width(), 44));
      return n;
    }
    fail("unknown kind " + kind);
    return nullptr;
  }
};

}  // namespace

QRect frameAround(QPoint centre, QSize size) {
  return QRect(QPoint(centre.x() - size.width() / 2, centre.y() - size.height() / 2), size);
}

LayoutResult loadLayout(QWidget* view, const QString& className, const LayoutActions& actions) {
  static const bool registered = (registerLayoutResources(), true);
  (void)registered;
  LayoutResult result;
  Builder b{view, className, actions};
  QFile file(QStringLiteral(":/layouts/%1.json").arg(className));
  if (!file.open(QIODevice::ReadOnly)) {
    b.fail("no such layout");
    return result;
  }
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
  if (!doc.isObject()) {
    b.fail("unreadable: " + error.errorString());
    return result;
  }
  const QJsonObject root = doc.object();
  if (root.contains("background")) result.background = QColor(root.value("background").toString());
  for (const QJsonValue& entry : root.value("views").toArray()) {
    const QJsonObject v = entry.toObject();
    if (QWidget* w = b.build(v)) w->setObjectName(v.value("name").toString());
  }
  result.ok = b.ok;
  return result;
}
