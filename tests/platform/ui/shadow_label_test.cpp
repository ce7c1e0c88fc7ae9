// The overlay labels' hard shadow: drawn under the text at its offset, and
// kept when the label is faded out and in again.

#include "platform/ui/shadow_label.h"

#include <gtest/gtest.h>

#include <QImage>

#include "platform/ui/screen_controller.h"

namespace {

// Pixels of the label's picture darker than `level` (the text is white on a
// mid-grey background, so only a shadow is dark).
int darkPixels(QWidget& w, int level) {
  const QImage shot = w.grab().toImage();
  int n = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) n += qGray(shot.pixel(x, y)) < level ? 1 : 0;
  return n;
}

TEST(ShadowLabel, TheShadowIsDrawnAtItsOffsetAndSurvivesAFade) {
  QWidget plate;
  plate.setFixedSize(120, 60);
  plate.setAttribute(Qt::WA_StyledBackground);
  plate.setStyleSheet("background: rgb(128,128,128);");
  auto* label = new ShadowLabel("88", &plate);
  label->setGeometry(0, 0, 120, 60);
  QFont f;
  f.setPixelSize(40);
  f.setBold(true);
  label->setFont(f);
  label->setAlignment(Qt::AlignCenter);
  label->setStyleSheet("color: white; background: transparent;");
  EXPECT_EQ(darkPixels(plate, 40), 0);  // no shadow yet

  label->setShadow(Qt::black, 1.0, QPointF(0, -1.5));
  EXPECT_EQ(label->shadowOffset(), QPointF(0, -1.5));
  EXPECT_EQ(label->shadowColor(), QColor(Qt::black));
  const int shadowed = darkPixels(plate, 40);
  EXPECT_GT(shadowed, 10);

  // Faded out and in, as test mode does: the shadow is still there.
  setViewAlpha(label, 0.0);
  setViewAlpha(label, 1.0);
  EXPECT_GT(darkPixels(plate, 40), shadowed / 2);

  // At three quarters opacity a black shadow is grey, not black (moved far
  // enough that whole rows of it show beside the text's edges).
  label->setShadow(Qt::black, 0.75, QPointF(0, -3));
  EXPECT_EQ(darkPixels(plate, 25), 0);
  EXPECT_GT(darkPixels(plate, 40), 10);
}

}  // namespace
