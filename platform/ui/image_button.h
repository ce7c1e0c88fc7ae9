#ifndef VELMORA_PLATFORM_UI_IMAGE_BUTTON_H
#define VELMORA_PLATFORM_UI_IMAGE_BUTTON_H

// A button that is only a picture: the normal one, or the highlighted one
// while a finger holds it down. Either picture is stretched to the button.

#include <QAbstractButton>
#include <QPixmap>

class ImageButton : public QAbstractButton {
  Q_OBJECT

 public:
  ImageButton(const QPixmap& normal, const QPixmap& highlighted, QWidget* parent = nullptr);

  // The picture drawn now.
  const QPixmap& shownImage() const;
  QSize sizeHint() const override { return mNormal.size(); }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QPixmap mNormal;
  QPixmap mHighlighted;  // none: the normal picture stays while pressed
};

#endif
