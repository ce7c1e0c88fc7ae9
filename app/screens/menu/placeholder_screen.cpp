#include "app/screens/menu/placeholder_screen.h"

#include <QLabel>
#include <QPainter>

#include "platform/ui/navigation_bar.h"

PlaceholderScreen::PlaceholderScreen(const QString& title, std::function<void()> closed,
                                     const VirtualScreen& screen, QWidget* parent)
    : ScreenController(screen, parent), mTitle(title), mClosed(std::move(closed)) {
  setObjectName("placeholderScreen");
}

void PlaceholderScreen::viewDidLoad() {
  auto* bar = new NavigationBar(this);
  bar->setObjectName("navigationBar");
  bar->setGeometry(0, 0, screen().width, 44);
  bar->pushItem(mTitle.toUpper(), "Done", [this] { tapClose(); });
  auto* note = new QLabel("This screen is not part of this build.", this);
  note->setObjectName("noteLabel");
  note->setAlignment(Qt::AlignCenter);
  note->setStyleSheet("color: #c8d0da; font-size: 16px;");
  note->setGeometry(0, 44, screen().width, screen().height - 44);
}

void PlaceholderScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0x1e, 0x21, 0x26));
}

void PlaceholderScreen::tapClose() {
  // The report may take the screen away: nothing of it is used after.
  if (mClosed) {
    auto closed = mClosed;
    closed();
  }
}
