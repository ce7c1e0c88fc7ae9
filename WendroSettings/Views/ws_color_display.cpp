#include "WendroSettings/Views/ws_color_display.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <vector>

#include "WendroSettings/Helpers/color_helper.h"
#include "platform/ui/action_sheet.h"

namespace {

// The palette every swatch starts with.
struct PaletteEntry {
  const char* name;
  const char* colorText;
};
const PaletteEntry kDefaultPalette[WSColorDisplay::kPaletteSize] = {
    {"White", "1.0, 1.0, 1.0"},  {"Red", "1.0, 0.0, 0.0"},   {"Orange", "1.0, 0.5, 1.0"},
    {"Yellow", "1.0, 1.0, 0.0"}, {"Green", "0.0, 1.0, 0.0"}, {"Cyan", "0.0, 1.0, 1.0"},
    {"Blue", "0.0, 0.0, 1.0"},   {"Purple", "1.0, 0.0, 1.0"},
};

constexpr double kBevelWidth = 2.0;
constexpr double kLightGray = 0.8;
constexpr double kDarkGray = 0.2;

QColor gray(double level) { return QColor::fromRgbF(level, level, level); }

}  // namespace

WSColorDisplay::WSColorDisplay(const QRect& frame, QWidget* parent) : QAbstractButton(parent) {
  setGeometry(frame);
  initializeStuff();
}

WSColorDisplay::~WSColorDisplay() {
  delete ctp.data();
  delete cbp.data();
}

void WSColorDisplay::initializeStuff() {
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
  connect(this, &QAbstractButton::clicked, this, [this] { colorAction(); });
  press = false;
  touchBehavior = OpenPicker;
  for (int i = 0; i < kPaletteSize; ++i)
    setItemNameColorStr(i, kDefaultPalette[i].name, kDefaultPalette[i].colorText);
  // The default palette does not count as set by the schema.
  maxSetColors = maxSetNames = 0;
  legend = tr("Touch to pick a color");
}

void WSColorDisplay::setColorWith(const QColor& color) {
  if (!color.isValid()) return;
  const QColor rgb = color.toRgb();
  setColorWithRed(static_cast<float>(rgb.redF()), static_cast<float>(rgb.greenF()),
                  static_cast<float>(rgb.blueF()));
}

void WSColorDisplay::setColorWithRed(float red, float green, float blue) {
  mR = red;
  mG = green;
  mB = blue;
  update();
}

QColor WSColorDisplay::getColor() const { return QColor::fromRgbF(mR, mG, mB); }

void WSColorDisplay::setItemName(int index, const QString& name) {
  if (index < 0 || index >= kPaletteSize) return;
  aNames[index] = name;
  maxSetNames = std::max(maxSetNames, index);
}

void WSColorDisplay::setItemColor(int index, const QColor& color) {
  if (index < 0 || index >= kPaletteSize) return;
  aColors[index] = color;
  maxSetColors = std::max(maxSetColors, index);
}

void WSColorDisplay::setItemNameColorStr(int index, const QString& name,
                                         const QString& colorText) {
  setItemName(index, name);
  setItemColor(index, ColorHelper::colorFromString(colorText));
}

QString WSColorDisplay::paletteName(int index) const {
  return index >= 0 && index < kPaletteSize ? aNames[index] : QString();
}

QColor WSColorDisplay::paletteColor(int index) const {
  return index >= 0 && index < kPaletteSize ? aColors[index] : QColor();
}

int WSColorDisplay::nItems() const { return std::min(maxSetColors, maxSetNames); }

int WSColorDisplay::offeredItems() const {
  const int n = nItems();
  return n > 0 ? n + 1 : kPaletteSize;
}

void WSColorDisplay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF inner = QRectF(rect()).adjusted(1, 1, -1, -1);
  p.fillRect(inner, getColor());
  QPen pen(gray(press ? kDarkGray : kLightGray), kBevelWidth, Qt::SolidLine, Qt::RoundCap);
  p.setPen(pen);
  p.drawPolyline(std::vector<QPointF>{inner.bottomLeft(), inner.topLeft(), inner.topRight()}.data(),
                 3);
  pen.setColor(gray(press ? kLightGray : kDarkGray));
  p.setPen(pen);
  p.drawPolyline(
      std::vector<QPointF>{inner.bottomLeft(), inner.bottomRight(), inner.topRight()}.data(), 3);
}

void WSColorDisplay::mousePressEvent(QMouseEvent* e) {
  press = true;
  update();
  QAbstractButton::mousePressEvent(e);
}

void WSColorDisplay::mouseReleaseEvent(QMouseEvent* e) {
  press = false;
  update();
  QAbstractButton::mouseReleaseEvent(e);
}

void WSColorDisplay::colorAction() {
  if (touchBehavior == OpenPicker) {
    pickNewColor();
  } else if (touchBehavior == ReportTap && delegate) {
    delegate->colorChanged(this);
  }
}

void WSColorDisplay::pickNewColor() {
  switch (pickerType) {
    case TextualList: doListPicker(); break;
    case Color1Column: doBoxPicker(1); break;
    case Color2Columns: doBoxPicker(2); break;
    case Touch: doTouchPicker(); break;
    default: break;
  }
}

void WSColorDisplay::doListPicker() {
  std::vector<QString> names;
  for (int i = 0; i < offeredItems() && !aNames[i].isEmpty(); ++i) names.push_back(aNames[i]);
  auto* sheet = new ActionSheet(tr("Select Color"), names);
  QPointer<WSColorDisplay> self(this);
  connect(sheet, &ActionSheet::dismissed, this, [self](int index) {
    if (self) self->actionSheetDidDismissWithButtonIndex(index);
  });
  sheet->showInWindow(window());
}

void WSColorDisplay::actionSheetDidDismissWithButtonIndex(int index) {
  // A cancelled sheet (a tap beside it) keeps the colour as it was.
  if (index < 0 || index >= kPaletteSize) return;
  takeColor(aColors[index]);
}

void WSColorDisplay::takeColor(const QColor& color) {
  setColorWith(color);
  if (delegate) delegate->colorChanged(this);
}

void WSColorDisplay::doBoxPicker(int layout) {
  delete cbp.data();
  cbp = new ColorBoxPicker(layout, window()->size());
  cbp->setDelegate(this);
  std::vector<QColor> colors(aColors.begin(), aColors.begin() + offeredItems());
  cbp->setColorArray(colors, static_cast<int>(colors.size()));
  cbp->addViewAndTransitionIn(window());
}

void WSColorDisplay::doTouchPicker() {
  delete ctp.data();
  ctp = new ColorTouchPicker(window()->size());
  ctp->setDelegate(this);
  ctp->setLegend(legend);
  ctp->addViewAndTransitionIn(window());
}

void WSColorDisplay::userSelectedInPicker(ColorBoxPicker*, const QColor& color) {
  if (color.isValid()) takeColor(color);
}

void WSColorDisplay::userTouchedInPicker(ColorTouchPicker*, const QColor& color) {
  if (color.isValid()) takeColor(color);
}
