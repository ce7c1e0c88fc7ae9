#include "app/screens/navigation_bar.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>

namespace {

constexpr int kSideMargin = 6;
constexpr int kButtonHeight = 30;

}  // namespace

NavigationBar::NavigationBar(QWidget* parent)
    : QWidget(parent), mTitle(new QLabel(this)), mLeft(new QPushButton(this)) {
  mTitle->setAlignment(Qt::AlignCenter);
  QFont f = mTitle->font();
  f.setPixelSize(18);
  f.setBold(true);
  mTitle->setFont(f);
  mTitle->setStyleSheet("color: white;");
  mLeft->setObjectName("leftBarButton");
  mLeft->setStyleSheet(
      "QPushButton { color: white; background: #3b4450; border: 1px solid #1b2028;"
      " border-radius: 5px; padding: 0 10px; font-weight: bold; }"
      "QPushButton:pressed { background: #262c34; }");
  mLeft->hide();
  connect(mLeft, &QPushButton::clicked, this, [this] {
    if (mLeftAction) mLeftAction();
  });
}

void NavigationBar::pushItem(const QString& title, const QString& leftButtonTitle,
                             std::function<void()> leftAction) {
  mTitle->setText(title);
  mLeft->setText(leftButtonTitle);
  mLeft->setVisible(!leftButtonTitle.isEmpty());
  mLeftAction = std::move(leftAction);
  resizeEvent(nullptr);
}

void NavigationBar::resizeEvent(QResizeEvent*) {
  mTitle->setGeometry(rect());
  const int w = std::max(mLeft->sizeHint().width(), 56);
  mLeft->setGeometry(kSideMargin, (height() - kButtonHeight) / 2, w, kButtonHeight);
}

void NavigationBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QLinearGradient g(0, 0, 0, height());
  g.setColorAt(0, QColor(0x5a, 0x63, 0x70));
  g.setColorAt(1, QColor(0x2c, 0x33, 0x3c));
  p.fillRect(rect(), g);
  p.setPen(QColor(0x14, 0x18, 0x1d));
  p.drawLine(0, height() - 1, width(), height() - 1);
}
