#ifndef VELMORA_PLATFORM_UI_FLOAT_SLIDER_H
#define VELMORA_PLATFORM_UI_FLOAT_SLIDER_H

#include <QSlider>

// A horizontal slider whose value is a float from 0 to 1. A value set from
// code is kept exactly (the handle shows it as near as its steps allow);
// a drag or a tap by the user sets the value from the handle and reports
// valueChangedByUser.
class FloatSlider : public QSlider {
  Q_OBJECT

 public:
  static constexpr int kSteps = 1000;

  explicit FloatSlider(QWidget* parent = nullptr);

  float value() const { return mValue; }
  void setValue(float value);

 signals:
  void valueChangedByUser();

 private:
  float mValue = 0.0f;
  bool mSetting = false;
};

#endif
