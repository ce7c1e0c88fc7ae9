#include "app/screens/driving_alert.h"

#include <QLabel>
#include <QPushButton>

DrivingAlert::DrivingAlert(const QString& title, const QString& message, const QString& button,
                           QWidget* over)
    : QWidget(over) {
  setObjectName("drivingAlert");
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(20, 30, 60, 235));
  pal.setColor(QPalette::WindowText, Qt::white);
  setPalette(pal);
  const int w = 300, h = 160;
  setGeometry((over->width() - w) / 2, (over->height() - h) / 2, w, h);
  mTitle = new QLabel(title, this);
  QFont bold = mTitle->font();
  bold.setBold(true);
  mTitle->setFont(bold);
  mTitle->setAlignment(Qt::AlignCenter);
  mTitle->setGeometry(10, 8, w - 20, 24);
  mMessage = new QLabel(message, this);
  mMessage->setWordWrap(true);
  mMessage->setAlignment(Qt::AlignCenter);
  mMessage->setGeometry(10, 34, w - 20, 80);
  mButton = new QPushButton(button, this);
  mButton->setGeometry(w / 2 - 50, h - 40, 100, 32);
  connect(mButton, &QPushButton::clicked, this, &QWidget::deleteLater);
  show();
  raise();
}

QString DrivingAlert::title() const { return mTitle->text(); }
QString DrivingAlert::message() const { return mMessage->text(); }
