#ifndef VELMORA_WENDROSETTINGS_VIEWS_COLOR_TOUCH_PICKER_H
#define VELMORA_WENDROSETTINGS_VIEWS_COLOR_TOUCH_PICKER_H

// A full-window picker that takes its colour from where the finger is: the
// hue runs across the width; from the top edge down the colour goes from
// white through full colour (the middle row) to black. The window turns the
// colour under the finger; lifting it reports that colour and the picker
// slides away.

#include <QColor>
#include <QSize>
#include <QWidget>

#include "WendroSettings/Views/color_delegates.h"

class QLabel;

class ColorTouchPicker : public QWidget {
  Q_OBJECT

 public:
  // `screen`: the size of the window it will fill.
  explicit ColorTouchPicker(const QSize& screen);

  void setLegend(const QString& text);
  QLabel* legendLabel() const { return mLegendLabel; }
  QColor color() const { return theColor; }
  // What the window shows: black until a finger picks a colour.
  QColor background() const { return mBackground; }

  // Hue x; saturation 2y above the middle row, else 1; brightness 2 - 2y
  // below it, else 1 (x and y taken into 0..1).
  static QColor colorHueFromX(float x, float y);
  // A whole-point position as a share of the width or height.
  float horizontalPercentageOf(int x) const;
  float verticalPercentageOf(int y) const;
  // Takes the colour under a finger at `where` (view coordinates).
  void setColorWith(const QPointF& where);
  // The finger lifted: reports the colour, then slides away.
  void foregroundStuff();

  void addViewAndTransitionIn(QWidget* window);
  void transitionOutAndRemoveView();

  void setDelegate(ColorTouchPickerDelegate* d) { delegate = d; }

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  QLabel* mLegendLabel;
  QColor theColor;
  QColor mBackground = Qt::black;
  ColorTouchPickerDelegate* delegate = nullptr;
};

#endif
