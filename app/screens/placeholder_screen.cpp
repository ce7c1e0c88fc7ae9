#include "app/screens/placeholder_screen.h"

#include <QLabel>
#include <QPushButton>

PlaceholderScreen::PlaceholderScreen(const QString& className, const VirtualScreen& screen,
                                     QWidget* parent)
    : ScreenController(screen, parent), mClassName(className) {
  setObjectName(className);
}

void PlaceholderScreen::viewDidLoad() {
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(30, 30, 34));
  pal.setColor(QPalette::WindowText, Qt::white);
  setPalette(pal);
  auto* title = new QLabel(mClassName, this);
  title->setObjectName("placeholderTitle");
  title->setAlignment(Qt::AlignCenter);
  title->setGeometry(0, screen().height / 2 - 40, screen().width, 40);
  auto* button = new QPushButton("Close", this);
  button->setObjectName("closeButton");
  button->setGeometry(screen().width / 2 - 50, screen().height / 2 + 10, 100, 40);
  connect(button, &QPushButton::clicked, this, [this] { tapClose(); });
}

void PlaceholderScreen::tapClose() {
  if (delegate) delegate(this);
}

void PlaceholderScreen::openNavigation() {
  ++navigationLaunches;
  if (delegate) delegate(this);
}
