#ifndef VELMORA_PLATFORM_UI_SHADOW_LABEL_H
#define VELMORA_PLATFORM_UI_SHADOW_LABEL_H

// A text label with a hard shadow (no blur) of its text, drawn by the label
// itself: a graphics effect would be replaced by the views' fade (an opacity
// effect) and cannot be painted inside a faded plate.

#include <QColor>
#include <QLabel>
#include <QPointF>

class ShadowLabel : public QLabel {
 public:
  explicit ShadowLabel(const QString& text = QString(), QWidget* parent = nullptr)
      : QLabel(text, parent) {}

  // `colour` at `opacity`, moved by `offset` (points); an opacity of 0: none.
  void setShadow(QColor colour, double opacity, QPointF offset);
  QColor shadowColor() const { return mShadow; }
  QPointF shadowOffset() const { return mOffset; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor mShadow = Qt::transparent;
  QPointF mOffset;
};

#endif
