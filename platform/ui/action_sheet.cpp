#include "platform/ui/action_sheet.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <algorithm>

namespace {

constexpr int kMargin = 8;
constexpr int kTitleHeight = 26;
constexpr int kMaxButtonHeight = 44;
constexpr int kGap = 4;

const char* const kButtonStyle =
    "QPushButton { color: rgb(20, 20, 20); font-weight: bold; font-size: 15px;"
    " border-radius: 8px; border: 1px solid rgb(60, 60, 60); background:"
    " qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 white, stop:1 rgb(200, 200, 200)); }";

}  // namespace

ActionSheet::ActionSheet(const QString& title, const std::vector<QString>& buttons)
    : mPanel(new QWidget(this)), mTitle(new QLabel(title, mPanel)) {
  mPanel->setObjectName("sheetPanel");
  mPanel->setStyleSheet("#sheetPanel { background-color: rgba(40, 50, 70, 235); }");
  mTitle->setAlignment(Qt::AlignCenter);
  mTitle->setStyleSheet("color: white; font-size: 14px; background: transparent;");
  for (size_t i = 0; i < buttons.size(); ++i) {
    auto* b = new QPushButton(buttons[i], mPanel);
    b->setStyleSheet(kButtonStyle);
    b->setFocusPolicy(Qt::NoFocus);
    const int index = static_cast<int>(i);
    connect(b, &QPushButton::clicked, this, [this, index] { dismiss(index); });
    mButtons.push_back(b);
  }
}

QPushButton* ActionSheet::button(int index) const {
  return index >= 0 && index < numberOfButtons() ? mButtons[index] : nullptr;
}

void ActionSheet::showInWindow(QWidget* window) {
  setParent(window);
  setGeometry(window->rect());
  show();
  raise();
}

void ActionSheet::resizeEvent(QResizeEvent*) {
  const int n = numberOfButtons();
  const int room = height() - kTitleHeight - 3 * kMargin;
  const int buttonHeight =
      n > 0 ? std::max(1, std::min(kMaxButtonHeight, (room - (n - 1) * kGap) / n)) : 0;
  const int panelHeight =
      kTitleHeight + 2 * kMargin + (n > 0 ? n * buttonHeight + (n - 1) * kGap + kMargin : 0);
  mPanel->setGeometry(0, height() - panelHeight, width(), panelHeight);
  mTitle->setGeometry(kMargin, kMargin, width() - 2 * kMargin, kTitleHeight);
  int y = kMargin + kTitleHeight + kMargin;
  for (QPushButton* b : mButtons) {
    b->setGeometry(2 * kMargin, y, width() - 4 * kMargin, buttonHeight);
    y += buttonHeight + kGap;
  }
}

void ActionSheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0, 0, 0, 100));
}

// The dimmed window takes the press, so that its release comes here.
void ActionSheet::mousePressEvent(QMouseEvent* e) { e->accept(); }

void ActionSheet::mouseReleaseEvent(QMouseEvent* e) {
  if (!mPanel->geometry().contains(e->pos())) dismiss(kCancelled);
}

void ActionSheet::dismiss(int index) {
  if (mDone) return;
  mDone = true;
  hide();
  emit dismissed(index);
  deleteLater();
}
