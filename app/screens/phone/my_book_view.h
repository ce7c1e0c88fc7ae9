#ifndef VELMORA_APP_SCREENS_PHONE_MY_BOOK_VIEW_H
#define VELMORA_APP_SCREENS_PHONE_MY_BOOK_VIEW_H

// One book on the favourites shelf: a button showing the contact's picture
// with the name along its foot, and a check mark at its top-left corner
// while it is selected. A tap toggles the selection first (its own action),
// before the screen's action runs.

#include <QPixmap>
#include <QPushButton>
#include <QSize>
#include <QString>

#include <cstdint>
#include <vector>

#include "app/screens/phone/contact_model.h"
#include "platform/address_book.h"

class QLabel;

// A contact's picture decoded for its book: the size it was made for, and
// the picture (null when the data is no picture or too large to decode).
struct BookPicture {
  QSize shown;
  QPixmap picture;
};

class MyBookView : public QPushButton {
  Q_OBJECT

 public:
  explicit MyBookView(const QString& reuseIdentifier, QWidget* parent = nullptr);

  bool selected() const { return _selected; }
  void setSelected(bool selected);
  int index() const { return _index; }
  void setIndex(int index) { _index = index; }
  const QString& reuseIdentifier() const { return mReuseIdentifier; }
  // The picture for the normal state.
  void setPicture(const QPixmap& picture);
  const QPixmap& picture() const { return mPicture; }

  // A contact's stored picture decoded at no more than the size it is shown
  // at, so a small file of huge pixel size costs neither the time nor the
  // memory of its full size. Null when the bytes are no picture or its
  // header announces more than `kMaxSourcePixels` pixels (then refused
  // unread, with a line in the log).
  static constexpr int64_t kMaxSourcePixels = platform::kMaxPhotoPixels;
  static QPixmap pictureFromData(const std::vector<uint8_t>& bytes, QSize shown);
  // The contact's picture at `shown`, decoded once and kept with the
  // contact; null when it has none that can be shown.
  static QPixmap contactPicture(ContactModel& contact, QSize shown);
  QLabel* checkedImageView() const { return _checkedImageView; }

  // Its own action: toggles the selection.
  void buttonClicked();

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QLabel* _checkedImageView;
  bool _selected = false;
  int _index = 0;
  QString mReuseIdentifier;
  QPixmap mPicture;
};

#endif
