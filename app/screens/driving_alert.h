#ifndef VELMORA_APP_SCREENS_DRIVING_ALERT_H
#define VELMORA_APP_SCREENS_DRIVING_ALERT_H

// A message box laid over the driving screen: a title, a message and one
// button that takes it away. It never blocks: the camera, the warnings and
// the recording go on while it is shown.

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

class DrivingAlert : public QWidget {
  Q_OBJECT

 public:
  DrivingAlert(const QString& title, const QString& message, const QString& button,
               QWidget* over);

  QString title() const;
  QString message() const;
  QPushButton* button() const { return mButton; }

 private:
  QLabel* mTitle;
  QLabel* mMessage;
  QPushButton* mButton;
};

#endif
