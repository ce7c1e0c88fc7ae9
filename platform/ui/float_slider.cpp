#include "platform/ui/float_slider.h"

#include <algorithm>
#include <cmath>

FloatSlider::FloatSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  setRange(0, kSteps);
  connect(this, &QSlider::valueChanged, this, [this](int position) {
    if (mSetting) return;
    mValue = static_cast<float>(position) / kSteps;
    emit valueChangedByUser();
  });
}

void FloatSlider::setValue(float value) {
  mValue = std::min(1.0f, std::max(0.0f, value));
  mSetting = true;
  QSlider::setValue(static_cast<int>(std::lround(mValue * kSteps)));
  mSetting = false;
}
