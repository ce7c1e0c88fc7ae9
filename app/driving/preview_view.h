#ifndef VELMORA_APP_DRIVING_PREVIEW_VIEW_H
#define VELMORA_APP_DRIVING_PREVIEW_VIEW_H

#include <QImage>
#include <QPainter>
#include <QWidget>


// The camera preview: the newest camera picture, filling the screen with the
// picture's aspect kept (the overflow is cut off).
class PreviewView : public QWidget {
 public:
  explicit PreviewView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setObjectName("previewView");
  }
  void setImage(const QImage& image) {
    mImage = image;
    update();
  }
  const QImage& image() const { return mImage; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (mImage.isNull()) {
      p.fillRect(rect(), Qt::black);
      return;
    }
    const QSizeF fill = QSizeF(mImage.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target((width() - fill.width()) / 2, (height() - fill.height()) / 2,
                        fill.width(), fill.height());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, mImage);
  }

 private:
  QImage mImage;
};

#endif
