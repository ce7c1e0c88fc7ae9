#ifndef VELMORA_APP_SCREENS_MUSIC_MEDIA_PLAYER_VIEW_CONTROLLER_H
#define VELMORA_APP_SCREENS_MUSIC_MEDIA_PLAYER_VIEW_CONTROLLER_H

// The music player screen: controls for the system-wide music player (the
// song playing, time played and left, position and volume, play/pause,
// next, previous, add songs). The music belongs to the system player and
// goes on after the screen closes. Its progress timer and its observation of
// the player end when the screen is closed (or released), whichever comes
// first. With no player to drive, or one that does not answer, the title
// line says so; nothing here waits for the player.
//
// The driving screen makes a fresh one with the plain constructor for each
// opening, sets itself as delegate, presents it, calls showSongInfo(), and
// releases it when mediaPlayerViewController() reports the close.

#include <QString>

#include "app/screens/companion_services.h"
#include "platform/ui/screen_controller.h"
#include "platform/ui/transparent_modal.h"

class MediaPlayerViewController;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;
class SongPicker;
namespace platform {
class MusicPlayer;
}

class MediaPlayerViewControllerDelegate {
 public:
  virtual ~MediaPlayerViewControllerDelegate() = default;
  // The close button was pressed: the delegate takes the screen away.
  virtual void mediaPlayerViewController(MediaPlayerViewController* player) = 0;
};

class MediaPlayerViewController : public ScreenController {
  Q_OBJECT

 public:
  MediaPlayerViewController(CompanionServices services, const VirtualScreen& screen,
                            QWidget* parent = nullptr);
  ~MediaPlayerViewController() override;

  void setDelegate(MediaPlayerViewControllerDelegate* d) { delegate = d; }
  // Fills the whole screen from the player.
  void showSongInfo();

  // ---- actions the layout wires ----
  void playButtonPressed();
  void nextButtonPressed();
  void previousButtonPressed();
  void volumeChnaged();
  void timeChanged();
  void addSongsPressed();
  void closeButtonPressed();
  void repeatButtonPressed() {}
  void shuffleButtonPressed() {}
  void volumeChanged() {}

  // ---- the player's and the picker's reports ----
  void handle_NowPlayingItemChanged();
  void handle_PlaybackStateChanged();
  void handle_VolumeChanged();
  void handle_PlayerChanged();
  void onTimer();
  void mediaPickerDidPickMediaItems(const QStringList& files);
  void mediaPickerDidCancel();

  void presentTransparentModalViewController(ScreenController* child, bool animated, double alpha);
  void dismissTransparentModalViewControllerAnimated(ScreenController* child, bool animated);

  // Played and left, as the labels show them ("%02d:%02d", "-%02d:%02d"):
  // whole seconds, minutes not capped; nothing left once the time played
  // passes the duration.
  static QString playedText(int elapsed);
  static QString remainingText(int elapsed, int duration);

  // The text the title line shows while no player can be found.
  static const char* const kNoPlayerText;
  // The line under it while songs picked meanwhile wait for a player
  // (empty for none).
  static QString waitingText(size_t songs);
  // The text the title line shows while the player leaves calls unanswered.
  static const char* const kNotAnsweringText;

  platform::MusicPlayer* musicPlayer = nullptr;
  SongPicker* mediaPicker = nullptr;
  QTimer* currentTimer = nullptr;
  QPushButton* addSongs = nullptr;
  QSlider* timeSlider = nullptr;
  QPushButton *repeatButton = nullptr, *shuffleButton = nullptr;
  QLabel *artistLabel = nullptr, *somgLabel = nullptr, *albumLabel = nullptr;
  QSlider* volumeSlider = nullptr;
  QPushButton *nextButton = nullptr, *previousButton = nullptr, *playButton = nullptr,
              *closeButton = nullptr;
  QLabel* songRemainLabel = nullptr;
  MediaPlayerViewControllerDelegate* delegate = nullptr;
  QLabel* songPlayedLabel = nullptr;
  QLabel* mediaPlayerImage = nullptr;

 protected:
  void viewDidLoad() override;
  void viewDidUnload() override;

 private:
  void registerMediaPlayerNotifications();
  // Ends the player's observation and the timer (closing, or releasing).
  void unregisterMediaPlayerNotifications();
  void initTimeSlider();
  void setSongLabels();
  void showPlaybackState();

  CompanionServices mServices;
  TransparentModal mModal;
  int mObserver = 0;
  bool mGenerating = false;
};

#endif
