#ifndef VELMORA_APP_SCREENS_PLACEHOLDER_SCREEN_H
#define VELMORA_APP_SCREENS_PLACEHOLDER_SCREEN_H

#include <QString>
#include <functional>

#include "app/screens/screen_controller.h"

// Stands in for a screen this build does not have yet: its title, a line
// saying so and a Done button that reports the close, as the real screen
// will. The launch menu makes one with a close callback; the driving screen
// names it by the screen it stands for and takes the close through
// `delegate`. It also carries what the driving screen reads of the launch
// menu and the music player, so the driving screen's navigation works before
// they are opened there.
class PlaceholderScreen : public ScreenController {
  Q_OBJECT

 public:
  PlaceholderScreen(const QString& title, std::function<void()> closed, const VirtualScreen& screen,
                    QWidget* parent = nullptr);
  PlaceholderScreen(const QString& className, const VirtualScreen& screen,
                    QWidget* parent = nullptr);

  const QString& className() const { return mTitle; }
  // The close report ("delegate"); empty: the close reports to nobody.
  std::function<void(PlaceholderScreen*)> delegate;

  // The launch menu's flags the driving screen reads and clears.
  bool bMusicPlayer = false;
  bool bTestModeFromIntroduction = false;
  // The launch menu's navigation launch: sends the close report when done.
  void openNavigation();
  int navigationLaunches = 0;
  // The music player's refresh of the song shown.
  void showSongInfo() { ++songInfoRefreshes; }
  int songInfoRefreshes = 0;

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
