#include "platform/ui/navigation_bar.h"

#include <QIcon>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

#include "platform/ui/screen_layout.h"

namespace {

constexpr int kSideMargin = 6;
constexpr int kButtonGap = 6;
constexpr int kButtonWidth = 60;
constexpr int kButtonHeight = 30;

const char* const kDoneStyle =
    "QPushButton { color: white; font-weight: bold; font-size: 13px; border-radius: 5px;"
    " border: 1px solid rgba(0, 0, 0, 120); background: qlineargradient(x1:0, y1:0, x2:0,"
    " y2:1, stop:0 rgb(90, 140, 220), stop:1 rgb(30, 80, 190)); }";

const char* const kLeftStyle =
    "QPushButton { color: white; background: #3b4450; border: 1px solid #1b2028;"
    " border-radius: 5px; padding: 0 10px; font-weight: bold; }"
    "QPushButton:pressed { background: #262c34; }";

const char* const kItemButtonStyle =
    "QPushButton { color: white; font-weight: bold; font-size: 13px; padding: 0 10px;"
    " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #6b82a0, stop:1 #3f5674);"
    " border: 1px solid #2b3a4e; border-radius: 5px; }"
    "QPushButton:pressed { background: #334862; }";

}  // namespace

NavigationBar::NavigationBar(QWidget* parent)
    : QWidget(parent), mStyle(Style::Slate), mTitle(new QLabel(this)),
      mLeft(new QPushButton(this)), mRight(new QPushButton(tr("Done"), this)) {
  mTitle->setObjectName("navigationTitle");
  mTitle->setAlignment(Qt::AlignCenter);
  QFont f = mTitle->font();
  f.setPixelSize(18);
  f.setBold(true);
  mTitle->setFont(f);
  mTitle->setStyleSheet("color: white;");
  mLeft->setObjectName("leftBarButton");
  mLeft->setStyleSheet(kLeftStyle);
  mLeft->hide();
  mRight->setStyleSheet(kDoneStyle);
  mRight->setFocusPolicy(Qt::NoFocus);
  mRight->hide();
  connect(mLeft, &QPushButton::clicked, this, [this] {
    if (mLeftAction) mLeftAction();
  });
}

NavigationBar::NavigationBar(const QString& title, Style style, QWidget* parent)
    : NavigationBar(parent) {
  mStyle = style;
  mTitle->setText(title);
  mTitle->setFont(QFont());
  mTitle->setStyleSheet(
      "color: white; font-weight: bold; font-size: 20px; background: transparent;");
  mRight->show();
  resize(320, kHeight);
}

void NavigationBar::setStyle(Style style) {
  mStyle = style;
  update();
}

void NavigationBar::pushItem(const QString& title, const QString& leftButtonTitle,
                             std::function<void()> leftAction) {
  mTitle->setText(title);
  mLeft->setText(leftButtonTitle);
  mLeft->setVisible(!leftButtonTitle.isEmpty());
  mLeftAction = std::move(leftAction);
  resizeEvent(nullptr);
}

QPushButton* NavigationBar::makeButton(const QString& title, const QString& picture,
                                       QWidget* parent) {
  auto* b = new QPushButton(title, parent);
  b->setFocusPolicy(Qt::NoFocus);
  b->setObjectName(title.isEmpty() ? picture : title);
  b->setStyleSheet(kItemButtonStyle);
  if (!picture.isEmpty()) {
    b->setIcon(QIcon(resourcePicture(picture)));
    b->setIconSize(QSize(24, 24));
    b->setProperty("image", picture);
  }
  b->setFixedHeight(kButtonHeight);
  b->hide();
  return b;
}

void NavigationBar::setItem(const QString& title, const QList<QPushButton*>& left,
                            const QList<QPushButton*>& right) {
  for (QPushButton* b : mItemLeft + mItemRight)
    if (!left.contains(b) && !right.contains(b)) b->hide();  // stays the bar's child
  mOwnItem = true;
  mLeft->hide();
  mRight->hide();
  mItemLeft = left;
  mItemRight = right;
  mTitle->setText(title);
  for (QPushButton* b : mItemLeft + mItemRight) {
    b->setParent(this);
    b->adjustSize();
    b->setFixedHeight(kButtonHeight);
    b->show();
  }
  placeItem();
}

QString NavigationBar::title() const { return mTitle->text(); }

void NavigationBar::resizeEvent(QResizeEvent*) {
  if (mOwnItem) {
    placeItem();
    return;
  }
  if (mRight->isVisibleTo(this))
    mTitle->setGeometry(kButtonWidth + 10, 0, width() - 2 * (kButtonWidth + 10), height());
  else
    mTitle->setGeometry(rect());
  const int w = std::max(mLeft->sizeHint().width(), 56);
  mLeft->setGeometry(kSideMargin, (height() - kButtonHeight) / 2, w, kButtonHeight);
  mRight->setGeometry(width() - kButtonWidth - kSideMargin, (height() - kButtonHeight) / 2,
                      kButtonWidth, kButtonHeight);
}

void NavigationBar::placeItem() {
  const int y = (height() - kButtonHeight) / 2;
  int x = kSideMargin;
  for (QPushButton* b : mItemLeft) {
    b->move(x, y);
    x += b->width() + kButtonGap;
  }
  const int leftEnd = x;
  x = width() - kSideMargin;
  for (QPushButton* b : mItemRight) {
    x -= b->width();
    b->move(x, y);
    x -= kButtonGap;
  }
  const int side = std::max(leftEnd, width() - x);
  mTitle->setGeometry(side, 0, std::max(0, width() - 2 * side), height());
}

void NavigationBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QLinearGradient g(0, 0, 0, height());
  switch (mStyle) {
    case Style::Black:
      g.setColorAt(0, QColor(60, 60, 60));
      g.setColorAt(1, QColor(5, 5, 5));
      break;
    case Style::Default:
      g.setColorAt(0, QColor(176, 188, 205));
      g.setColorAt(1, QColor(109, 132, 162));
      break;
    case Style::Slate:
      g.setColorAt(0, QColor(0x5a, 0x63, 0x70));
      g.setColorAt(1, QColor(0x2c, 0x33, 0x3c));
      break;
  }
  p.fillRect(rect(), g);
  if (mStyle == Style::Slate) {
    p.setPen(QColor(0x14, 0x18, 0x1d));
    p.drawLine(0, height() - 1, width(), height() - 1);
  }
}
