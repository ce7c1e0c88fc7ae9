#ifndef VELMORA_APP_SCREENS_NAVIGATION_BAR_H
#define VELMORA_APP_SCREENS_NAVIGATION_BAR_H

// A bar across the top of a screen with its title in the middle and a
// button on the right ("Done"), in the blue-gray default look or black.

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

class NavigationBar : public QWidget {
  Q_OBJECT

 public:
  enum class Style { Default, Black };
  static constexpr int kHeight = 44;

  NavigationBar(const QString& title, Style style, QWidget* parent = nullptr);

  QString title() const;
  QLabel* titleLabel() const { return mTitle; }
  QPushButton* rightButton() const { return mRight; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  Style mStyle;
  QLabel* mTitle;
  QPushButton* mRight;
};

#endif
