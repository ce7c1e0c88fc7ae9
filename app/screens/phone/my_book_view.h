#ifndef VELMORA_APP_SCREENS_PHONE_MY_BOOK_VIEW_H
#define VELMORA_APP_SCREENS_PHONE_MY_BOOK_VIEW_H

// One book on the favourites shelf: a button showing the contact's picture
// with the name along its foot, and a check mark at its top-left corner
// while it is selected. A tap toggles the selection first (its own action),
// before the screen's action runs.

#include <QPixmap>
#include <QPushButton>
#include <QString>

class QLabel;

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
