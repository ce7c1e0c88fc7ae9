#include "app/screens/navigation_bar.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace {

constexpr int kButtonWidth = 60;
constexpr int kButtonHeight = 30;

const char* const kDoneStyle =
    "QPushButton { color: white; font-weight: bold; font-size: 13px; border-radius: 5px;"
    " border: 1px solid rgba(0, 0, 0, 120); background: qlineargradient(x1:0, y1:0, x2:0,"
    " y2:1, stop:0 rgb(90, 140, 220), stop:1 rgb(30, 80, 190)); }";

}  // namespace

NavigationBar::NavigationBar(const QString& title, Style style, QWidget* parent)
    : QWidget(parent), mStyle(style), mTitle(new QLabel(title, this)),
      mRight(new QPushButton(tr("Done"), this)) {
  mTitle->setAlignment(Qt::AlignCenter);
  mTitle->setStyleSheet("color: white; font-weight: bold; font-size: 20px; background: transparent;");
  mRight->setStyleSheet(kDoneStyle);
  mRight->setFocusPolicy(Qt::NoFocus);
  resize(320, kHeight);
}

QString NavigationBar::title() const { return mTitle->text(); }

void NavigationBar::resizeEvent(QResizeEvent*) {
  mTitle->setGeometry(kButtonWidth + 10, 0, width() - 2 * (kButtonWidth + 10), height());
  mRight->setGeometry(width() - kButtonWidth - 6, (height() - kButtonHeight) / 2, kButtonWidth,
                      kButtonHeight);
}

void NavigationBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QLinearGradient g(0, 0, 0, height());
  if (mStyle == Style::Black) {
    g.setColorAt(0, QColor(60, 60, 60));
    g.setColorAt(1, QColor(5, 5, 5));
  } else {
    g.setColorAt(0, QColor(176, 188, 205));
    g.setColorAt(1, QColor(109, 132, 162));
  }
  p.fillRect(rect(), g);
}
