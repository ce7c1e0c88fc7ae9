#include "platform/ui/value_slider.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>
#include <cmath>

ValueSlider::ValueSlider(QWidget* parent)
    : QWidget(parent), mMinImage(new QLabel(this)), mMaxImage(new QLabel(this)),
      mTrack(new QSlider(Qt::Horizontal, this)) {
  setAttribute(Qt::WA_TranslucentBackground);
  mMinImage->hide();
  mMaxImage->hide();
  mTrack->setRange(0, kSteps);
  mTrack->setFocusPolicy(Qt::NoFocus);
  // Reports once, at the lift, rather than while the finger moves.
  mTrack->setTracking(false);
  connect(mTrack, &QSlider::valueChanged, this, [this](int step) {
    mValue = mMin + (mMax - mMin) * static_cast<float>(step) / kSteps;
    emit valueChanged();
  });
  showValue();
}

void ValueSlider::setMinimumValue(float v) {
  if (!std::isfinite(v)) return;
  mMin = v;
  mMax = std::max(mMax, mMin);
  mValue = std::clamp(mValue, mMin, mMax);
  showValue();
}

void ValueSlider::setMaximumValue(float v) {
  if (!std::isfinite(v)) return;
  mMax = std::max(v, mMin);
  mValue = std::clamp(mValue, mMin, mMax);
  showValue();
}

void ValueSlider::setValue(float v) {
  if (!std::isfinite(v)) return;
  mValue = std::clamp(v, mMin, mMax);
  showValue();
}

void ValueSlider::showValue() {
  const float span = mMax - mMin;
  const int step = span > 0.0f ? static_cast<int>(std::lround((mValue - mMin) / span * kSteps)) : 0;
  const QSignalBlocker quiet(mTrack);
  mTrack->setValue(std::clamp(step, 0, kSteps));
}

void ValueSlider::setMinimumValueImage(const QPixmap& image) {
  mMinImage->setPixmap(image);
  mMinImage->setVisible(!image.isNull());
  layoutParts();
}

void ValueSlider::setMaximumValueImage(const QPixmap& image) {
  mMaxImage->setPixmap(image);
  mMaxImage->setVisible(!image.isNull());
  layoutParts();
}

bool ValueSlider::hasMinimumValueImage() const { return !mMinImage->pixmap().isNull(); }
bool ValueSlider::hasMaximumValueImage() const { return !mMaxImage->pixmap().isNull(); }

void ValueSlider::layoutParts() {
  const int side = height();
  int left = 0, right = width();
  if (!mMinImage->isHidden()) {
    mMinImage->setGeometry(0, 0, side, side);
    mMinImage->setScaledContents(true);
    left += side + 2;
  }
  if (!mMaxImage->isHidden()) {
    mMaxImage->setGeometry(width() - side, 0, side, side);
    mMaxImage->setScaledContents(true);
    right -= side + 2;
  }
  mTrack->setGeometry(left, 0, std::max(0, right - left), height());
}

void ValueSlider::resizeEvent(QResizeEvent*) { layoutParts(); }
