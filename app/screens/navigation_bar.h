#ifndef VELMORA_APP_SCREENS_NAVIGATION_BAR_H
#define VELMORA_APP_SCREENS_NAVIGATION_BAR_H

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

// The bar across the top of a screen: the title of the item pushed last in
// the middle and its left button, if it has one. The back button is never
// shown (the screens push a single item).
class NavigationBar : public QWidget {
  Q_OBJECT

 public:
  explicit NavigationBar(QWidget* parent = nullptr);

  void pushItem(const QString& title, const QString& leftButtonTitle,
                std::function<void()> leftAction);

  QLabel* titleLabel() const { return mTitle; }
  QPushButton* leftButton() const { return mLeft; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  QLabel* mTitle;
  QPushButton* mLeft;
  std::function<void()> mLeftAction;
};

#endif
