#ifndef VELMORA_APP_SCREENS_PLACEHOLDER_SCREEN_H
#define VELMORA_APP_SCREENS_PLACEHOLDER_SCREEN_H

#include <QString>
#include <functional>

#include "app/screens/screen_controller.h"

// Stands in for a screen the launch menu opens that this build does not
// have yet: its title, a line saying so and a Done button that reports the
// close.
class PlaceholderScreen : public ScreenController {
  Q_OBJECT

 public:
  PlaceholderScreen(const QString& title, std::function<void()> closed, const VirtualScreen& screen,
                    QWidget* parent = nullptr);

 protected:
  void viewDidLoad() override;
  void paintEvent(QPaintEvent* e) override;

 private:
  QString mTitle;
  std::function<void()> mClosed;
};

#endif
