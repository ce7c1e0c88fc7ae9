#ifndef VELMORA_PLATFORM_UI_NAVIGATION_BAR_H
#define VELMORA_PLATFORM_UI_NAVIGATION_BAR_H

// The bar across the top of a screen: a title in the middle and its
// buttons. A screen either pushes a single item (an optional left button
// and, on a titled bar, "Done" on the right; the back button is never
// shown), or sets an item of its own buttons on both sides whenever its
// mode changes (the buttons stay the screen's, the bar only shows them).

#include <QList>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;

class NavigationBar : public QWidget {
  Q_OBJECT

 public:
  // Default: blue-gray; Black; Slate: the dark gray of the launch menu's
  // pages.
  enum class Style { Default, Black, Slate };
  static constexpr int kHeight = 44;

  // A slate bar with no title and no buttons until an item is pushed.
  explicit NavigationBar(QWidget* parent = nullptr);
  // A titled bar with its "Done" button on the right.
  NavigationBar(const QString& title, Style style, QWidget* parent = nullptr);

  void setStyle(Style style);

  // Shows `title` and, when `leftButtonTitle` is not empty, a left button
  // that runs `leftAction`.
  void pushItem(const QString& title, const QString& leftButtonTitle,
                std::function<void()> leftAction);

  // Shows `title` between the screen's own buttons (in place of the pushed
  // item's); `right` lists the right-hand buttons from the outermost inwards.
  void setItem(const QString& title, const QList<QPushButton*>& left,
               const QList<QPushButton*>& right);
  const QList<QPushButton*>& leftButtons() const { return mItemLeft; }
  const QList<QPushButton*>& rightButtons() const { return mItemRight; }

  // A bar button with a title, or with a picture when `picture` is given;
  // hidden until an item shows it. Make it a child of the bar it goes on.
  static QPushButton* makeButton(const QString& title, const QString& picture, QWidget* parent);

  QString title() const;
  QLabel* titleLabel() const { return mTitle; }
  QPushButton* leftButton() const { return mLeft; }
  QPushButton* rightButton() const { return mRight; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void placeItem();

  Style mStyle;
  QLabel* mTitle;
  QPushButton* mLeft;
  QPushButton* mRight;
  std::function<void()> mLeftAction;
  bool mOwnItem = false;  // an item of the screen's buttons is shown
  QList<QPushButton*> mItemLeft, mItemRight;
};

#endif
