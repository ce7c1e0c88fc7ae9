// The drawings behind scripts/make_pictures: each picture a small function
// of QPainter calls, written as PNG (the wood as JPEG) into the folder given.
// Same input, same pictures.

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>

namespace {

QString gFolder;

void save(const QString& name, int w, int h, const std::function<void(QPainter&)>& draw,
          const char* format = "PNG") {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  draw(p);
  p.end();
  if (QString(format) == "JPG") img = img.convertToFormat(QImage::Format_RGB32);
  if (!img.save(gFolder + "/" + name, format, format == QString("JPG") ? 88 : -1))
    std::fprintf(stderr, "could not write %s\n", name.toUtf8().constData());
}

// A round player button: dark glass with a light rim, the glyph drawn by `glyph`.
void playerButton(const QString& name, const std::function<void(QPainter&, double)>& glyph) {
  save(name, 152, 152, [&](QPainter& p) {
    QRadialGradient g(76, 56, 90);
    g.setColorAt(0, QColor(96, 102, 114));
    g.setColorAt(1, QColor(26, 28, 33));
    p.setBrush(g);
    p.setPen(QPen(QColor(210, 214, 222), 5));
    p.drawEllipse(QRectF(6, 6, 140, 140));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    glyph(p, 76);
  });
}

QPainterPath triangle(double x, double y, double w, double h, bool right) {
  QPainterPath t;
  if (right) {
    t.moveTo(x, y);
    t.lineTo(x + w, y + h / 2);
    t.lineTo(x, y + h);
  } else {
    t.moveTo(x + w, y);
    t.lineTo(x, y + h / 2);
    t.lineTo(x + w, y + h);
  }
  t.closeSubpath();
  return t;
}

void person(QPainter& p, double cx, double top, double size, const QColor& c) {
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawEllipse(QPointF(cx, top + size * 0.22), size * 0.2, size * 0.2);
  QPainterPath body;
  body.moveTo(cx - size * 0.36, top + size);
  body.cubicTo(cx - size * 0.36, top + size * 0.5, cx + size * 0.36, top + size * 0.5,
               cx + size * 0.36, top + size);
  body.closeSubpath();
  p.drawPath(body);
}

void car(QPainter& p, const QRectF& r, const QColor& c) {
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  QPainterPath body;
  body.addRoundedRect(QRectF(r.left(), r.top() + r.height() * 0.4, r.width(), r.height() * 0.4), 4, 4);
  QPainterPath roof;
  roof.moveTo(r.left() + r.width() * 0.2, r.top() + r.height() * 0.42);
  roof.lineTo(r.left() + r.width() * 0.32, r.top() + r.height() * 0.08);
  roof.lineTo(r.left() + r.width() * 0.7, r.top() + r.height() * 0.08);
  roof.lineTo(r.left() + r.width() * 0.82, r.top() + r.height() * 0.42);
  roof.closeSubpath();
  p.drawPath(body.united(roof));
  p.setBrush(QColor(30, 30, 30));
  const double wr = r.height() * 0.16;
  p.drawEllipse(QPointF(r.left() + r.width() * 0.25, r.top() + r.height() * 0.8), wr, wr);
  p.drawEllipse(QPointF(r.left() + r.width() * 0.75, r.top() + r.height() * 0.8), wr, wr);
}

// A toolbar button face: a bordered rounded rectangle.
void toolbarFace(QPainter& p, int w, int h) {
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, QColor(120, 138, 162));
  g.setColorAt(1, QColor(62, 80, 104));
  p.setBrush(g);
  p.setPen(QPen(QColor(30, 40, 54), 2));
  p.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), 10, 10);
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_pictures FOLDER\n");
    return 2;
  }
  gFolder = argv[1];

  // ---- favourites ----
  save("BookViewChecked.png", 60, 60, [](QPainter& p) {
    p.setBrush(QColor(38, 120, 230));
    p.setPen(QPen(Qt::white, 4));
    p.drawEllipse(QRectF(4, 4, 52, 52));
    QPainterPath tick;
    tick.moveTo(17, 31);
    tick.lineTo(26, 41);
    tick.lineTo(44, 20);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(tick);
  });
  save("2.png", 200, 200, [](QPainter& p) {
    QLinearGradient g(0, 0, 200, 200);
    g.setColorAt(0, QColor(146, 160, 180));
    g.setColorAt(1, QColor(84, 98, 120));
    p.fillRect(0, 0, 200, 200, g);
    p.fillRect(0, 0, 14, 200, QColor(0, 0, 0, 60));  // the book's spine
    person(p, 106, 34, 130, QColor(235, 238, 243));
  });
  // The shelf board, lit along its front edge; one per orientation's width.
  for (const auto& [name, width] : {std::pair<const char*, int>{"Shelf.png", 320},
                                    std::pair<const char*, int>{"Shelf-Landscape.png", 568}}) {
    save(name, width, 32, [width = width](QPainter& p) {
      QLinearGradient g(0, 0, 0, 32);
      g.setColorAt(0, QColor(168, 118, 72));
      g.setColorAt(0.35, QColor(128, 84, 46));
      g.setColorAt(1, QColor(62, 38, 20));
      p.fillRect(0, 0, width, 32, g);
      p.fillRect(0, 0, width, 3, QColor(205, 160, 110));
    });
  }
  save("WoodTile.jpg", 320, 320, [](QPainter& p) {
    p.fillRect(0, 0, 320, 320, QColor(176, 126, 80));
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0, 1);
    for (int line = 0; line < 90; ++line) {
      const double y0 = u(rng) * 320, amp = 2 + u(rng) * 6, phase = u(rng) * 6.28;
      const int shade = static_cast<int>(u(rng) * 50);
      p.setPen(QPen(QColor(120 - shade / 2, 80 - shade / 2, 44 - shade / 3, 90), 1 + u(rng) * 2));
      QPainterPath grain;
      grain.moveTo(0, y0);
      for (int x = 0; x <= 320; x += 8) grain.lineTo(x, y0 + amp * std::sin(x / 40.0 + phase));
      p.drawPath(grain);
    }
  }, "JPG");
  save("Side Shading-iPhone.png", 24, 139, [](QPainter& p) {
    QLinearGradient g(0, 0, 24, 0);
    g.setColorAt(0, QColor(0, 0, 0, 110));
    g.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(0, 0, 24, 139, g);
  });
  save("bar_trash.png", 48, 48, [](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(10, 10, 28, 5), 2, 2);
    p.drawRect(QRectF(20, 6, 8, 5));
    QPainterPath can;
    can.moveTo(13, 17);
    can.lineTo(35, 17);
    can.lineTo(32, 42);
    can.lineTo(16, 42);
    can.closeSubpath();
    p.drawPath(can);
    p.setBrush(QColor(80, 96, 120));
    for (double x : {19.0, 23.0, 27.0}) p.drawRect(QRectF(x, 21, 2, 17));
  });
  save("tab_favorites.png", 48, 48, [](QPainter& p) {
    QPainterPath star;
    for (int i = 0; i < 10; ++i) {
      const double r = i % 2 ? 9 : 21, a = -M_PI / 2 + i * M_PI / 5;
      const QPointF pt(24 + r * std::cos(a), 25 + r * std::sin(a));
      if (i == 0) star.moveTo(pt); else star.lineTo(pt);
    }
    star.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(star);
  });
  save("tab_keypad.png", 48, 48, [](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 3; ++c) p.drawEllipse(QPointF(12 + c * 12, 7 + r * 11.5), 4.2, 4.2);
  });

  // ---- music player ----
  playerButton("VLM_iph_player_play_btn_reg.png",
               [](QPainter& p, double c) { p.drawPath(triangle(c - 18, c - 28, 50, 56, true)); });
  playerButton("VLM_iph_player_pause_btn_reg.png", [](QPainter& p, double c) {
    p.drawRoundedRect(QRectF(c - 24, c - 28, 17, 56), 3, 3);
    p.drawRoundedRect(QRectF(c + 7, c - 28, 17, 56), 3, 3);
  });
  playerButton("VLM_iph_player_next_btn_reg.png", [](QPainter& p, double c) {
    p.drawPath(triangle(c - 34, c - 24, 32, 48, true));
    p.drawPath(triangle(c - 4, c - 24, 32, 48, true));
    p.drawRect(QRectF(c + 26, c - 24, 8, 48));
  });
  playerButton("VLM_iph_player_prev_btn_reg.png", [](QPainter& p, double c) {
    p.drawRect(QRectF(c - 34, c - 24, 8, 48));
    p.drawPath(triangle(c - 28, c - 24, 32, 48, false));
    p.drawPath(triangle(c + 2, c - 24, 32, 48, false));
  });
  playerButton("VLM_iph_player_add_btn_reg.png", [](QPainter& p, double c) {
    p.drawRoundedRect(QRectF(c - 7, c - 36, 14, 72), 4, 4);
    p.drawRoundedRect(QRectF(c - 36, c - 7, 72, 14), 4, 4);
  });
  playerButton("VLM_iph_player_close_btn_reg.png", [](QPainter& p, double c) {
    p.translate(c, c);
    p.rotate(45);
    p.drawRoundedRect(QRectF(-7, -36, 14, 72), 4, 4);
    p.drawRoundedRect(QRectF(-36, -7, 72, 14), 4, 4);
  });
  save("VLM_iph_player_art.png", 300, 300, [](QPainter& p) {
    QRadialGradient g(150, 150, 140);
    g.setColorAt(0, QColor(60, 64, 72, 120));
    g.setColorAt(1, QColor(20, 22, 26, 120));
    p.setBrush(g);
    p.setPen(QPen(QColor(255, 255, 255, 30), 2));
    p.drawEllipse(QRectF(10, 10, 280, 280));
    p.setBrush(Qt::NoBrush);
    for (int r = 40; r < 140; r += 12) p.drawEllipse(QPointF(150, 150), r, r);
    p.setBrush(QColor(74, 144, 226, 90));
    p.drawEllipse(QPointF(150, 150), 34, 34);
  });

  // ---- car locator ----
  save("CL_man_icon.png", 80, 64, [](QPainter& p) {
    toolbarFace(p, 80, 64);
    person(p, 40, 10, 46, Qt::white);
  });
  save("CL_car_icon.png", 80, 64, [](QPainter& p) {
    toolbarFace(p, 80, 64);
    car(p, QRectF(14, 14, 52, 38), Qt::white);
  });
  save("iP_CL_park_icon_toolbar.png", 48, 48, [](QPainter& p) {
    p.setBrush(QColor(38, 96, 200));
    p.setPen(QPen(Qt::white, 3));
    p.drawRoundedRect(QRectF(5, 5, 38, 38), 7, 7);
    QFont f("DejaVu Sans");
    f.setBold(true);
    f.setPixelSize(28);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(5, 4, 38, 38), Qt::AlignCenter, "P");
  });
  save("cl_parking_pin.png", 32, 39, [](QPainter& p) {
    QPainterPath pin;
    pin.moveTo(16, 38);
    pin.cubicTo(6, 26, 2, 21, 2, 14);
    pin.arcTo(QRectF(2, 1, 28, 28), 180, -180);
    pin.cubicTo(30, 21, 26, 26, 16, 38);
    pin.closeSubpath();
    p.setBrush(QColor(220, 40, 40));
    p.setPen(QPen(QColor(120, 10, 10), 1.5));
    p.drawPath(pin);
    QFont f("DejaVu Sans");
    f.setBold(true);
    f.setPixelSize(17);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(2, 1, 28, 28), Qt::AlignCenter, "P");
  });
  return 0;
}
