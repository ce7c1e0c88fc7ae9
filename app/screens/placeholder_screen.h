#ifndef VELMORA_APP_SCREENS_PLACEHOLDER_SCREEN_H
#define VELMORA_APP_SCREENS_PLACEHOLDER_SCREEN_H

// A companion screen not built yet: its class name and a "Close" button that
// reports the close to whoever opened it, as the real screen will. It also
// carries what the driving screen reads of the launch menu and the music
// player, so the driving screen's navigation works before they exist.

#include <QString>
#include <functional>

#include "app/screens/screen_controller.h"

class PlaceholderScreen : public ScreenController {
  Q_OBJECT

 public:
  PlaceholderScreen(const QString& className, const VirtualScreen& screen,
                    QWidget* parent = nullptr);

  const QString& className() const { return mClassName; }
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

  // What the "Close" button does.
  void tapClose();

 protected:
  void viewDidLoad() override;

 private:
  QString mClassName;
};

#endif
