#include "app/screens/phone/book_shelf_cell_view.h"

#include <QLabel>
#include <QPainter>

#include "platform/ui/screen_layout.h"

namespace {

constexpr int kRowHeight = 139;
constexpr int kShadingWidth = 320;
constexpr int kWoodWidth = 568;
constexpr int kShelfTop = 107;
constexpr int kPortraitRowWidth = 320;

// A transparent picture of `w` x `h` points at `scale` pixels per point.
QPixmap blankPicture(int w, int h, int scale) {
  QPixmap p(w * scale, h * scale);
  p.setDevicePixelRatio(scale);
  p.fill(Qt::transparent);
  return p;
}

}  // namespace

int BookShelfCellView::pictureScale(const VirtualScreen& screen) {
  return static_cast<int>(screen.boundsHeight()) > 480 ? 2 : 1;
}

const QPixmap& BookShelfCellView::shadingImage(const VirtualScreen& screen) {
  static const QPixmap image = [&] {
    const int s = pictureScale(screen);
    QPixmap out = blankPicture(kShadingWidth, kRowHeight, s);
    const QPixmap side = resourcePicture("Side Shading-iPhone.png");
    QPainter p(&out);
    p.drawPixmap(QRect(0, 0, side.width() * s, side.height() * s), side);
    // The same shading mirrored, flush with the right edge.
    p.translate(kShadingWidth, 0);
    p.scale(-1, 1);
    p.drawPixmap(QRect(0, 0, side.width() * s, side.height() * s), side);
    return out;
  }();
  return image;
}

const QPixmap& BookShelfCellView::woodImage(const VirtualScreen& screen) {
  static const QPixmap image = [&] {
    const int s = pictureScale(screen);
    QPixmap out = blankPicture(kWoodWidth, kRowHeight, s);
    const QPixmap tile = resourcePicture("WoodTile.jpg");
    QPainter p(&out);
    const int side = tile.width() * s;
    p.drawPixmap(QRect(0, 0, side, side), tile);
    return out;
  }();
  return image;
}

const QPixmap& BookShelfCellView::shelfImageProtrait() {
  static const QPixmap image = resourcePicture("Shelf.png");
  return image;
}

const QPixmap& BookShelfCellView::shelfImageLandscape() {
  static const QPixmap image = resourcePicture("Shelf-Landscape.png");
  return image;
}

BookShelfCellView::BookShelfCellView(const QString& reuseIdentifier, const VirtualScreen& screen,
                                     QWidget* parent)
    : QWidget(parent), mReuseIdentifier(reuseIdentifier) {
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet("BookShelfCellView { background: white; }");
  // Back to front: wood, shading, portrait shelf, landscape shelf.
  _woodImageView = new QLabel(this);
  _woodImageView->setPixmap(woodImage(screen));
  _shadingImageView = new QLabel(this);
  _shadingImageView->setPixmap(shadingImage(screen));
  _shadingImageView->setScaledContents(true);
  _shelfImageView = new QLabel(this);
  _shelfImageView->setPixmap(shelfImageProtrait());
  _shelfImageView->setScaledContents(true);
  _shelfImageViewLandscape = new QLabel(this);
  _shelfImageViewLandscape->setPixmap(shelfImageLandscape());
  _shelfImageViewLandscape->setScaledContents(true);
}

void BookShelfCellView::resizeEvent(QResizeEvent*) {
  _shadingImageView->setGeometry(rect());
  const QPixmap& wood = _woodImageView->pixmap();
  _woodImageView->setGeometry(0, 0, static_cast<int>(wood.width() / wood.devicePixelRatio()),
                              static_cast<int>(wood.height() / wood.devicePixelRatio()));
  const bool portrait = width() <= kPortraitRowWidth;
  _shelfImageView->setVisible(portrait);
  _shelfImageViewLandscape->setVisible(!portrait);
  _shelfImageView->setGeometry(0, kShelfTop, width(), shelfImageProtrait().height());
  _shelfImageViewLandscape->setGeometry(0, kShelfTop, width(), shelfImageLandscape().height());
}
