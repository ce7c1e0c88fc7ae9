#ifndef VELMORA_PLATFORM_UI_SWITCH_BUTTON_H
#define VELMORA_PLATFORM_UI_SWITCH_BUTTON_H

// An on/off switch: a rounded track, blue with "ON" when on, white with
// "OFF" when off, and a knob at the end. A tap turns it over and reports
// `valueChanged`; setting it from code reports nothing.

#include <QAbstractButton>

class SwitchButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit SwitchButton(QWidget* parent = nullptr);

  bool isOn() const { return isChecked(); }
  void setOn(bool on);

 signals:
  void valueChanged();

 protected:
  void paintEvent(QPaintEvent* e) override;
};

#endif
