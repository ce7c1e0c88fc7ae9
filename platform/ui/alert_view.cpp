#include "platform/ui/alert_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kBoxWidth = 280;

}  // namespace

AlertView::AlertView(const QString& title, const QString& message, const QString& cancelButton,
                     const QStringList& otherButtons, QWidget* parent)
    : QWidget(parent), mTitle(title), mMessage(message) {
  setObjectName("alertView");
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet("#alertView { background: rgba(0, 0, 0, 110); }");
  mBox = new QWidget(this);
  mBox->setObjectName("alertBox");
  mBox->setAttribute(Qt::WA_StyledBackground);
  mBox->setStyleSheet(
      "#alertBox { background: rgba(24, 40, 72, 235); border: 2px solid rgba(255, 255, 255, 200);"
      " border-radius: 10px; }"
      "QLabel { color: white; background: transparent; }"
      "QPushButton { color: white; background: rgba(255, 255, 255, 40);"
      " border: 1px solid rgba(255, 255, 255, 150); border-radius: 6px; padding: 6px; font-weight: bold; }");
  auto* column = new QVBoxLayout(mBox);
  column->setContentsMargins(14, 12, 14, 12);
  auto* titleLabel = new QLabel(title, mBox);
  titleLabel->setObjectName("alertTitle");
  QFont f = titleLabel->font();
  f.setBold(true);
  f.setPointSize(f.pointSize() + 2);
  titleLabel->setFont(f);
  titleLabel->setAlignment(Qt::AlignCenter);
  titleLabel->setWordWrap(true);
  column->addWidget(titleLabel);
  auto* messageLabel = new QLabel(message, mBox);
  messageLabel->setObjectName("alertMessage");
  messageLabel->setAlignment(Qt::AlignCenter);
  messageLabel->setWordWrap(true);
  column->addWidget(messageLabel);
  auto* row = new QHBoxLayout();
  mButtonTitles << cancelButton << otherButtons;
  for (int i = 0; i < mButtonTitles.size(); ++i) {
    auto* b = new QPushButton(mButtonTitles[i], mBox);
    b->setObjectName(QString("alertButton%1").arg(i));
    row->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, i] {
      hide();
      emit clickedButton(i, mButtonTitles[i]);
      deleteLater();
    });
  }
  column->addLayout(row);
  mBox->setFixedWidth(kBoxWidth);
  mBox->adjustSize();
}

QPushButton* AlertView::button(int index) const {
  return mBox->findChild<QPushButton*>(QString("alertButton%1").arg(index));
}

void AlertView::resizeEvent(QResizeEvent*) {
  mBox->move((width() - mBox->width()) / 2, (height() - mBox->height()) / 2);
}

AlertView* AlertView::showOver(QWidget* parent, const QString& title, const QString& message,
                               const QString& cancelButton, const QStringList& otherButtons,
                               std::function<void(int, const QString&)> clicked) {
  auto* a = new AlertView(title, message, cancelButton, otherButtons, parent);
  if (clicked) connect(a, &AlertView::clickedButton, a, clicked);
  a->setGeometry(parent->rect());
  a->show();
  a->raise();
  return a;
}

AlertView* AlertView::show(QWidget* window, const QString& title, const QString& message,
                           const QString& buttonTitle) {
  return showOver(window->window(), title, message, buttonTitle);
}
