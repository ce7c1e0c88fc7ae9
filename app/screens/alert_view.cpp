#include "app/screens/alert_view.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kBoxWidth = 284;

}  // namespace

AlertView::AlertView(QWidget* window)
    : QWidget(window),
      mBox(new QWidget(this)),
      mTitle(new QLabel(mBox)),
      mMessage(new QLabel(mBox)),
      mButton(new QPushButton(mBox)) {
  setObjectName("alertView");
  mBox->setObjectName("alertBox");
  mBox->setAttribute(Qt::WA_StyledBackground);
  mBox->setStyleSheet(
      "#alertBox { background: rgba(16, 32, 64, 235); border: 2px solid #c8d2e0;"
      " border-radius: 10px; }");
  mTitle->setStyleSheet("color: white; font-weight: bold; font-size: 17px;");
  mTitle->setAlignment(Qt::AlignCenter);
  mMessage->setStyleSheet("color: white; font-size: 14px;");
  mMessage->setAlignment(Qt::AlignCenter);
  mMessage->setWordWrap(true);
  mButton->setStyleSheet(
      "QPushButton { color: white; background: #4a5a78; border: 1px solid #9aa8c0;"
      " border-radius: 6px; font-weight: bold; font-size: 16px; min-height: 34px; }");
  auto* column = new QVBoxLayout(mBox);
  column->setContentsMargins(14, 12, 14, 12);
  column->setSpacing(8);
  column->addWidget(mTitle);
  column->addWidget(mMessage);
  column->addWidget(mButton);
  connect(mButton, &QPushButton::clicked, this, [this] {
    hide();
    deleteLater();
  });
}

AlertView* AlertView::show(QWidget* window, const QString& title, const QString& message,
                           const QString& buttonTitle) {
  QWidget* top = window->window();
  auto* alert = new AlertView(top);
  alert->mTitle->setText(title);
  alert->mMessage->setText(message);
  alert->mButton->setText(buttonTitle);
  alert->setGeometry(top->rect());
  alert->mBox->setFixedWidth(kBoxWidth);
  alert->mBox->adjustSize();
  alert->mBox->move((top->width() - kBoxWidth) / 2, (top->height() - alert->mBox->height()) / 2);
  alert->QWidget::show();
  alert->raise();
  return alert;
}

QString AlertView::title() const { return mTitle->text(); }

QString AlertView::message() const { return mMessage->text(); }

void AlertView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0, 0, 0, 110));
}
