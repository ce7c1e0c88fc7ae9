/*
 * Paints the overlay pictures in code rather than loading files. overlayImage looks the name up in
 * kImages, makes a transparent pixmap of that entry's size and draws one of six looks: a dark or
 * white rounded plate, a round button with a centred glyph, a bare glyph icon, a filled bubble
 * with a tail, or a thick frame. Names missing from the table are passed to warningPicture.
 * overlayImage keeps no cache, so each call paints a new pixmap.
 */
#include "platform/ui/overlay_images.h"

#include <QPainter>
#include <QPainterPath>

#include "platform/ui/warning_pictures.h"

namespace {

// Chooses which branch of overlayImage's switch paints the picture.
enum class Look { DarkPlate, WhitePlate, RoundButton, Icon, Bubble, Marks };

// One picture: its lookup name, its size in pixels, its look, a glyph and an ARGB accent colour.
// An empty glyph draws nothing. The plates ignore the accent, because their colours are fixed in
// the switch.
struct ImageSpec {
  const char* name;
  int width, height;
  Look look;
  const char* glyph;  // drawn in the middle of buttons and icons
  QRgb accent;
};

// Searched in order by exact, case-sensitive name, and the first match wins. A later entry with
// the same name would never be used.
const ImageSpec kImages[] = {
    {"VLM_iP_dark_speed_plate.png", 126, 63, Look::DarkPlate, "", 0},
    {"VLM_iP_white_street_plate.png", 223, 63, Look::WhitePlate, "", 0},
    {"chance_of_rain.png", 40, 40, Look::Icon, "\u2602", 0xff9fd3ff},
    {"VLM_Clock_icon_Nu.Big.png", 23, 24, Look::Icon, "\u25F7", 0xff32343a},
    {"VLM_iP_Cam.btn.png", 64, 64, Look::RoundButton, "\u25C9", 0xffffffff},
    {"VLM_iP_Cam.btn.over.png", 64, 64, Look::RoundButton, "\u25C9", 0xffffea00},
    {"VLM_iph_vid.cam_btn_reg.png", 64, 64, Look::RoundButton, "\u25CF", 0xffe53935},
    {"VLM_iph_menu2_btn_reg.png", 64, 64, Look::RoundButton, "\u2261", 0xffffffff},
    {"VLM_iph_menu2_btn_over.png", 64, 64, Look::RoundButton, "\u2261", 0xffffea00},
    {"VLM_iphone_test.mode_close.btn_reg.png", 34, 34, Look::RoundButton, "\u00D7", 0xffffffff},
    {"VLM_iphone_test.mode_close.btn_over.png", 34, 34, Look::RoundButton, "\u00D7", 0xffffea00},
    {"green_bubble_large.png", 94, 72, Look::Bubble, "", 0xff2e7d32},
    {"VLM_iphone_test.mode_marks_v2.png", 480, 320, Look::Marks, "", 0xffffea00},
    // Headway bubbles and weather pictures.
    {"yellow_bubble_large.png", 94, 72, Look::Bubble, "", 0xfff9a825},
    {"red_bubble_large.png", 94, 72, Look::Bubble, "", 0xffd32f2f},
    {"thunder_storm.png", 40, 40, Look::Icon, "\u26A1", 0xffffd54f},
    {"rain.png", 40, 40, Look::Icon, "\u2602", 0xff64b5f6},
    {"storm.png", 40, 40, Look::Icon, "\u2614", 0xff1e88e5},
    {"flurries.png", 40, 40, Look::Icon, "\u2744", 0xffe3f2fd},
    {"snow.png", 40, 40, Look::Icon, "\u2746", 0xffffffff},
    {"sleet.png", 40, 40, Look::Icon, "\u2745", 0xffb3e5fc},
    {"mist.png", 40, 40, Look::Icon, "\u2248", 0xffcfd8dc},
    {"smoke.png", 40, 40, Look::Icon, "\u2668", 0xff9e9e9e},
    {"haze.png", 40, 40, Look::Icon, "\u2261", 0xffffe0b2},
    {"dust.png", 40, 40, Look::Icon, "\u2237", 0xffd7ccc8},
    {"fog.png", 40, 40, Look::Icon, "\u2630", 0xffb0bec5},
    {"sunny.png", 40, 40, Look::Icon, "\u2600", 0xffffeb3b},
    {"partly_cloudy.png", 40, 40, Look::Icon, "\u26C5", 0xffffe082},
    {"cloudy.png", 40, 40, Look::Icon, "\u2601", 0xffeceff1},
    {"icy.png", 40, 40, Look::Icon, "\u2744", 0xff80deea},
    {"mostly_sunny.png", 40, 40, Look::Icon, "\u263C", 0xffffee58},
    {"night-clear_.png", 40, 40, Look::Icon, "\u263E", 0xfffff9c4},
    {"night-cloudy_.png", 40, 40, Look::Icon, "\u2601", 0xff90a4ae},
};

// The glyph's pixel size is 60% of the rect's height in integer arithmetic: a 64 px button gets
// 64*6/10 = 38 px and a 40 px icon gets 24 px. With an empty glyph it returns before changing the
// painter's font or pen.
void drawGlyph(QPainter& p, const QRect& r, const char* glyph, QColor colour) {
  if (!*glyph) return;
  QFont f = p.font();
  f.setPixelSize(r.height() * 6 / 10);
  f.setBold(true);
  p.setFont(f);
  p.setPen(colour);
  p.drawText(r, Qt::AlignCenter, QString::fromUtf8(glyph));
}

}  // namespace

QPixmap overlayImage(const QString& name) {
  for (const ImageSpec& s : kImages) {
    if (name != QLatin1String(s.name)) continue;
    QPixmap pm(s.width, s.height);
    // A new QPixmap's contents are undefined. Filling it first keeps everything outside the drawn
    // shape see-through.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The one-pixel inset keeps the 1.5 or 2 px outlines inside the pixmap. For a 64x64 button
    // this gives r = (1, 1, 62, 62).
    const QRectF r(1, 1, s.width - 2, s.height - 2);
    switch (s.look) {
      case Look::DarkPlate:
        p.setPen(QPen(QColor(255, 255, 255, 90), 1.5));
        p.setBrush(QColor(20, 22, 26, 200));
        p.drawRoundedRect(r, 12, 12);
        break;
      case Look::WhitePlate:
        p.setPen(QPen(QColor(120, 120, 120, 160), 1.5));
        p.setBrush(QColor(245, 245, 245, 220));
        p.drawRoundedRect(r, 12, 12);
        break;
      case Look::RoundButton:
        p.setPen(QPen(QColor(255, 255, 255, 150), 2));
        p.setBrush(QColor(20, 22, 26, 170));
        p.drawEllipse(r);
        // The glyph is centred on the whole pixmap, not on the inset rect.
        drawGlyph(p, pm.rect(), s.glyph, QColor::fromRgba(s.accent));
        break;
      case Look::Icon:
        drawGlyph(p, pm.rect(), s.glyph, QColor::fromRgba(s.accent));
        break;
      case Look::Bubble: {
        QPainterPath path;
        // The body stops 13 px short of the bottom to leave room for the tail. For 94x72 the body
        // is (1, 1, 92, 58), and the tail runs from x 38 to x 56 at y 58 down to the point (47,
        // 71). simplified() merges the body and the tail into a single outline.
        path.addRoundedRect(QRectF(1, 1, s.width - 2, s.height - 14), 14, 14);
        path.moveTo(s.width / 2.0 - 9, s.height - 14);
        path.lineTo(s.width / 2.0, s.height - 1);
        path.lineTo(s.width / 2.0 + 9, s.height - 14);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(s.accent));
        p.drawPath(path.simplified());
        break;
      }
      case Look::Marks:
        p.setPen(QPen(QColor::fromRgba(s.accent), 6));
        p.setBrush(Qt::NoBrush);
        // Inset a further 3 px on each side, so a 480x320 picture gets its 6 px frame around (4,
        // 4, 472, 312).
        p.drawRect(r.adjusted(3, 3, -3, -3));
        break;
    }
    return pm;
  }
  // Reached only when no table entry has this name.
  return warningPicture(name);
}
