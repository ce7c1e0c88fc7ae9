#ifndef VELMORA_APP_SCREENS_ALERT_VIEW_H
#define VELMORA_APP_SCREENS_ALERT_VIEW_H

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

// A message over the whole window with one button that closes it: the
// window behind is dimmed and takes no taps while it is up.
class AlertView : public QWidget {
  Q_OBJECT

 public:
  // Shows the alert over `window` (its top-level widget is used).
  static AlertView* show(QWidget* window, const QString& title, const QString& message,
                         const QString& buttonTitle);

  QString title() const;
  QString message() const;
  QPushButton* button() const { return mButton; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  explicit AlertView(QWidget* window);

  QWidget* mBox;
  QLabel* mTitle;
  QLabel* mMessage;
  QPushButton* mButton;
};

#endif
