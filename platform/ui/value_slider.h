#ifndef VELMORA_PLATFORM_UI_VALUE_SLIDER_H
#define VELMORA_PLATFORM_UI_VALUE_SLIDER_H

// A slider over a range of decimal values, with an optional picture at each
// end. It reports `valueChanged` once, when the finger lifts; setting it
// from code reports nothing. The value set is kept exactly until a finger
// moves the knob.

#include <QPixmap>
#include <QWidget>

class QLabel;
class QSlider;

class ValueSlider : public QWidget {
  Q_OBJECT

 public:
  explicit ValueSlider(QWidget* parent = nullptr);

  float minimumValue() const { return mMin; }
  float maximumValue() const { return mMax; }
  float value() const { return mValue; }
  // Non-finite limits or values are ignored; a maximum below the minimum is
  // taken as the minimum; a value is taken into the range.
  void setMinimumValue(float v);
  void setMaximumValue(float v);
  void setValue(float v);
  // A null picture shows none.
  void setMinimumValueImage(const QPixmap& image);
  void setMaximumValueImage(const QPixmap& image);
  bool hasMinimumValueImage() const;
  bool hasMaximumValueImage() const;
  QSlider* track() const { return mTrack; }

 signals:
  void valueChanged();

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void showValue();
  void layoutParts();

  static constexpr int kSteps = 1000;
  float mMin = 0.0f, mMax = 1.0f, mValue = 0.0f;
  QLabel* mMinImage;
  QLabel* mMaxImage;
  QSlider* mTrack;
};

#endif
