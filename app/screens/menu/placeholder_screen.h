#ifndef VELMORA_APP_SCREENS_MENU_PLACEHOLDER_SCREEN_H
#define VELMORA_APP_SCREENS_MENU_PLACEHOLDER_SCREEN_H

#include <QString>
#include <functional>

#include "platform/ui/screen_controller.h"

// What the launch menu opens for a screen whose maker was left empty: its
// title, a line saying the screen is not there and a Done button that
// reports the close, as the real screen would. The app fills every maker
// (companion_screens.h); tests that need no real screen leave one empty.
class PlaceholderScreen : public ScreenController {
  Q_OBJECT

 public:
  PlaceholderScreen(const QString& title, std::function<void()> closed, const VirtualScreen& screen,
                    QWidget* parent = nullptr);

  // What the Done button does.
  void tapClose();

 protected:
  void viewDidLoad() override;
  void paintEvent(QPaintEvent* e) override;

 private:
  QString mTitle;
  std::function<void()> mClosed;
};

#endif
