#ifndef VELMORA_APP_SCREENS_NAVIGATION_BAR_H
#define VELMORA_APP_SCREENS_NAVIGATION_BAR_H

// A phone-style navigation bar: a title in the middle, bar buttons on the
// left and on the right. A screen puts a new item on it (title and buttons)
// whenever its mode changes; the buttons stay the screen's, the bar only
// shows them.

#include <QList>
#include <QPushButton>
#include <QString>
#include <QWidget>

class QLabel;

class NavigationBar : public QWidget {
  Q_OBJECT

 public:
  explicit NavigationBar(QWidget* parent = nullptr);

  // `right` lists the right-hand buttons from the outermost inwards.
  void setItem(const QString& title, const QList<QPushButton*>& left,
               const QList<QPushButton*>& right);
  QString title() const;
  const QList<QPushButton*>& leftButtons() const { return mLeft; }
  const QList<QPushButton*>& rightButtons() const { return mRight; }

  // A bar button with a title, or with a picture when `picture` is given;
  // hidden until an item shows it. Make it a child of the bar it goes on.
  static QPushButton* makeButton(const QString& title, const QString& picture, QWidget* parent);

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void place();

  QLabel* mTitle;
  QList<QPushButton*> mLeft, mRight;
};

#endif
