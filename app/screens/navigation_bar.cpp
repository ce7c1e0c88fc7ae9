#include "app/screens/navigation_bar.h"

#include <QLabel>
#include <algorithm>

#include "app/screens/layout_resource.h"

namespace {

constexpr int kMargin = 6;
constexpr int kGap = 6;
constexpr int kButtonHeight = 30;

}  // namespace

NavigationBar::NavigationBar(QWidget* parent) : QWidget(parent), mTitle(new QLabel(this)) {
  setObjectName("navigationBarView");
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(
      "NavigationBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #7a8ea8,"
      " stop:0.5 #5d7492, stop:1 #4a6080); border-bottom: 1px solid #2d3d52; }");
  mTitle->setObjectName("navigationTitle");
  mTitle->setAlignment(Qt::AlignCenter);
  mTitle->setStyleSheet("color: white; font-weight: bold; font-size: 20px; background: transparent;");
}

QPushButton* NavigationBar::makeButton(const QString& title, const QString& picture,
                                       QWidget* parent) {
  auto* b = new QPushButton(title, parent);
  b->setFocusPolicy(Qt::NoFocus);
  b->setObjectName(title.isEmpty() ? picture : title);
  b->setStyleSheet(
      "QPushButton { color: white; font-weight: bold; font-size: 13px; padding: 0 10px;"
      " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #6b82a0, stop:1 #3f5674);"
      " border: 1px solid #2b3a4e; border-radius: 5px; }"
      "QPushButton:pressed { background: #334862; }");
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
  for (QPushButton* b : mLeft + mRight)
    if (!left.contains(b) && !right.contains(b)) {
      b->hide();  // stays the bar's child until the bar goes
    }
  mLeft = left;
  mRight = right;
  mTitle->setText(title);
  for (QPushButton* b : mLeft + mRight) {
    b->setParent(this);
    b->adjustSize();
    b->setFixedHeight(kButtonHeight);
    b->show();
  }
  place();
}

QString NavigationBar::title() const { return mTitle->text(); }

void NavigationBar::resizeEvent(QResizeEvent*) { place(); }

void NavigationBar::place() {
  const int y = (height() - kButtonHeight) / 2;
  int x = kMargin;
  for (QPushButton* b : mLeft) {
    b->move(x, y);
    x += b->width() + kGap;
  }
  const int leftEnd = x;
  x = width() - kMargin;
  for (QPushButton* b : mRight) {
    x -= b->width();
    b->move(x, y);
    x -= kGap;
  }
  const int side = std::max(leftEnd, width() - x);
  mTitle->setGeometry(side, 0, std::max(0, width() - 2 * side), height());
}
