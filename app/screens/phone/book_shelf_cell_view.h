#ifndef VELMORA_APP_SCREENS_PHONE_BOOK_SHELF_CELL_VIEW_H
#define VELMORA_APP_SCREENS_PHONE_BOOK_SHELF_CELL_VIEW_H

// One shelf row of the favourites: wood, side shading and a shelf board, the
// portrait board on a row up to 320 points wide and the landscape one on a
// wider row. Its four pictures are made once per process, on first use, and
// shared by every row.

#include <QPixmap>
#include <QString>
#include <QWidget>

#include "platform/ui/virtual_screen.h"

class QLabel;

class BookShelfCellView : public QWidget {
  Q_OBJECT

 public:
  BookShelfCellView(const QString& reuseIdentifier, const VirtualScreen& screen,
                    QWidget* parent = nullptr);

  const QString& reuseIdentifier() const { return mReuseIdentifier; }

  static const QPixmap& shadingImage(const VirtualScreen& screen);
  static const QPixmap& woodImage(const VirtualScreen& screen);
  static const QPixmap& shelfImageProtrait();
  static const QPixmap& shelfImageLandscape();
  // The pictures' scale: 2 on a screen taller than 480 points, else 1.
  static int pictureScale(const VirtualScreen& screen);

  QLabel* shelfImageView() const { return _shelfImageView; }
  QLabel* shelfImageViewLandscape() const { return _shelfImageViewLandscape; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  QLabel* _shelfImageView;
  QLabel* _shelfImageViewLandscape;
  QLabel* _woodImageView;
  QLabel* _shadingImageView;
  QString mReuseIdentifier;
};

#endif
