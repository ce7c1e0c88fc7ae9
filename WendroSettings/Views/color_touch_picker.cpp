#include "WendroSettings/Views/color_touch_picker.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "WendroSettings/Views/slide_transition.h"

namespace {

constexpr int kLegendAlpha = 191;  // 0.75 of full
constexpr int kLegendPixels = 22;

float unit(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

}  // namespace

ColorTouchPicker::ColorTouchPicker(const QSize& screen)
    : mLegendLabel(new QLabel(this)), theColor(QColor::fromRgbF(0.0f, 1.0f, 1.0f)) {
  resize(screen);
  mLegendLabel->setGeometry(rect());
  mLegendLabel->setText(tr("Touch the screen to pick a color"));
  mLegendLabel->setAlignment(Qt::AlignCenter);
  mLegendLabel->setWordWrap(true);
  mLegendLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
  mLegendLabel->setStyleSheet(QString("color: rgba(255, 255, 255, %1); background: transparent;"
                                      " font-size: %2px; font-weight: bold;")
                                  .arg(kLegendAlpha)
                                  .arg(kLegendPixels));
  auto* shadow = new QGraphicsDropShadowEffect(mLegendLabel);
  shadow->setColor(Qt::black);
  shadow->setOffset(1, 1);
  shadow->setBlurRadius(0);
  mLegendLabel->setGraphicsEffect(shadow);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void ColorTouchPicker::setLegend(const QString& text) { mLegendLabel->setText(text); }

QColor ColorTouchPicker::colorHueFromX(float x, float y) {
  x = unit(x);
  y = unit(y);
  const float saturation = y < 0.5f ? 2.0f * y : 1.0f;
  const float brightness = y > 0.5f ? 2.0f - 2.0f * y : 1.0f;
  // Hue 1 is the full circle: the same red as hue 0.
  return QColor::fromHsvF(x >= 1.0f ? 0.0f : x, saturation, brightness, 1.0f).toRgb();
}

float ColorTouchPicker::horizontalPercentageOf(int x) const {
  return width() > 0 ? static_cast<float>(x) / static_cast<float>(width()) : 0.0f;
}

float ColorTouchPicker::verticalPercentageOf(int y) const {
  return height() > 0 ? static_cast<float>(y) / static_cast<float>(height()) : 0.0f;
}

void ColorTouchPicker::setColorWith(const QPointF& where) {
  const int x = static_cast<int>(std::clamp(std::trunc(where.x()), -1e6, 1e6));
  const int y = static_cast<int>(std::clamp(std::trunc(where.y()), -1e6, 1e6));
  theColor = colorHueFromX(horizontalPercentageOf(x), verticalPercentageOf(y));
  mBackground = theColor;
  update();
}

void ColorTouchPicker::foregroundStuff() {
  if (delegate) delegate->userTouchedInPicker(this, theColor);
  transitionOutAndRemoveView();
}

void ColorTouchPicker::addViewAndTransitionIn(QWidget* window) { slideIntoWindow(this, window); }

void ColorTouchPicker::transitionOutAndRemoveView() { slideOutOfWindow(this); }

void ColorTouchPicker::mousePressEvent(QMouseEvent* e) { setColorWith(e->position()); }

void ColorTouchPicker::mouseMoveEvent(QMouseEvent* e) { setColorWith(e->position()); }

void ColorTouchPicker::mouseReleaseEvent(QMouseEvent*) {
  QMetaObject::invokeMethod(this, [this] { foregroundStuff(); }, Qt::QueuedConnection);
}

void ColorTouchPicker::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), mBackground);
}
