#ifndef VELMORA_APP_SCREENS_NAVIGATION_BAR_H
#define VELMORA_APP_SCREENS_NAVIGATION_BAR_H

// The bar across the top of a screen: a title in the middle, an optional
// left button (the item pushed last names it) and an optional right button
// ("Done"). The back button is never shown: the screens push a single item.

#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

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

  // Shows `title` and, when `leftButtonTitle` is not empty, a left button
  // that runs `leftAction`.
  void pushItem(const QString& title, const QString& leftButtonTitle,
                std::function<void()> leftAction);

  QString title() const;
  QLabel* titleLabel() const { return mTitle; }
  QPushButton* leftButton() const { return mLeft; }
  QPushButton* rightButton() const { return mRight; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  Style mStyle;
  QLabel* mTitle;
  QPushButton* mLeft;
  QPushButton* mRight;
  std::function<void()> mLeftAction;
};

#endif
