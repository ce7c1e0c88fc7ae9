#include "WendroSettings/Views/color_box_picker.h"

#include <QMetaObject>
#include <QPainter>
#include <algorithm>

#include "WendroSettings/Views/slide_transition.h"
#include "WendroSettings/Views/ws_color_display.h"

namespace {

constexpr int kMargin = 10;
// One column: eight boxes and nine gaps fill the height.
constexpr int kOneColumnSpare = 90;
// Two columns: four rows of 100-point boxes, 110 points apart, centred in
// a 430-point block.
constexpr int kTwoColumnBlock = 430;
constexpr int kRowPitch = 110;
constexpr int kBoxHeight = 100;

}  // namespace

ColorBoxPicker::ColorBoxPicker(int layout, const QSize& screen) {
  resize(screen);
  setAttribute(Qt::WA_OpaquePaintEvent);
  if (layout == 1)
    buildUI_OneColumn();
  else
    buildUI_TwoColumns();
}

void ColorBoxPicker::addBox(const QRect& frame) {
  auto* box = new WSColorDisplay(frame, this);
  box->setTouchBehavior(WSColorDisplay::ReportTap);
  box->setDelegate(this);
  mBoxes.push_back(box);
}

void ColorBoxPicker::buildUI_OneColumn() {
  const int h = (height() - kOneColumnSpare) / 8;
  for (int i = 0; i < kBoxes; ++i)
    addBox(QRect(kMargin, kMargin + i * (h + kMargin), width() - 2 * kMargin, h));
}

void ColorBoxPicker::buildUI_TwoColumns() {
  const int c = (width() - 3 * kMargin) / 2;
  const int y0 = (height() - kTwoColumnBlock) / 2;
  for (int k = 0; k < kBoxes / 2; ++k) {
    const int y = y0 + kRowPitch * k;
    addBox(QRect(kMargin, y, c, kBoxHeight));
    addBox(QRect(c + 2 * kMargin, y, c, kBoxHeight));
  }
}

void ColorBoxPicker::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
}

void ColorBoxPicker::setColorArray(const std::vector<QColor>& colors, int n) {
  nColors = std::clamp(std::min(n, static_cast<int>(colors.size())), 0, kBoxes);
  for (int i = 0; i < nColors; ++i) mBoxes[i]->setColorWith(colors[i]);
}

void ColorBoxPicker::addViewAndTransitionIn(QWidget* window) {
  // Handed no colours, the boxes offer the palette every swatch knows
  // rather than a grid of black.
  if (nColors == 0)
    for (int i = 0; i < kBoxes; ++i) mBoxes[i]->setColorWith(mBoxes[i]->paletteColor(i));
  slideIntoWindow(this, window);
}

void ColorBoxPicker::transitionOutAndRemoveView() { slideOutOfWindow(this); }

void ColorBoxPicker::colorChanged(WSColorDisplay* box) {
  if (delegate) delegate->userSelectedInPicker(this, box->getColor());
  QMetaObject::invokeMethod(this, [this] { transitionOutAndRemoveView(); }, Qt::QueuedConnection);
}
