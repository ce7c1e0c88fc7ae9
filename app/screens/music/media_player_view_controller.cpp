#include "app/screens/music/media_player_view_controller.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "platform/ui/screen_layout.h"
#include "app/screens/music/song_picker.h"
#include "app/telemetry/statistics.h"
#include "platform/music_player.h"

namespace {

const char* const kPlayImage = "VLM_iph_player_play_btn_reg.png";
const char* const kPauseImage = "VLM_iph_player_pause_btn_reg.png";
constexpr int kTimerMs = 1000;
// On the 480-point screens the controls sit this much further left.
constexpr int kShortShift = 44;
// The volume slider works in hundredths of the player's 0 to 1.
constexpr int kVolumeSteps = 100;

// Whole seconds of a time in seconds (0 for none, negative or not finite).
int wholeSeconds(double s) {
  if (!std::isfinite(s) || s <= 0) return 0;
  return s >= 1e9 ? 1000000000 : static_cast<int>(s);
}

}  // namespace

const char* const MediaPlayerViewController::kNoPlayerText = "No music player is running";
const char* const MediaPlayerViewController::kNotAnsweringText = "The music player does not answer";

MediaPlayerViewController::MediaPlayerViewController(CompanionServices services,
                                                     const VirtualScreen& screen, QWidget* parent)
    : ScreenController(screen, parent),
      mServices(std::move(services)),
      mModal(this, ModalVariant::Slide) {
  setObjectName("MediaPlayerViewController");
}

MediaPlayerViewController::~MediaPlayerViewController() { unregisterMediaPlayerNotifications(); }

QString MediaPlayerViewController::playedText(int elapsed) {
  elapsed = std::max(0, elapsed);
  return QString::asprintf("%02d:%02d", elapsed / 60, elapsed % 60);
}

QString MediaPlayerViewController::remainingText(int elapsed, int duration) {
  const int left = std::max(0, duration - std::max(0, elapsed));
  return QString::asprintf("-%02d:%02d", left / 60, left % 60);
}

void MediaPlayerViewController::viewDidLoad() {
  LayoutActions actions = {
      {"playButtonPressed", [this] { playButtonPressed(); }},
      {"nextButtonPressed", [this] { nextButtonPressed(); }},
      {"previousButtonPressed", [this] { previousButtonPressed(); }},
      {"volumeChnaged", [this] { volumeChnaged(); }},
      {"timeChanged", [this] { timeChanged(); }},
      {"addSongsPressed", [this] { addSongsPressed(); }},
      {"closeButtonPressed", [this] { closeButtonPressed(); }},
      {"repeatButtonPressed", [this] { repeatButtonPressed(); }},
      {"shuffleButtonPressed", [this] { shuffleButtonPressed(); }},
      {"volumeChanged", [this] { volumeChanged(); }},
  };
  loadLayout(this, "MediaPlayerViewController", actions);
  addSongs = outlet<QPushButton>(this, "addSongs");
  timeSlider = outlet<QSlider>(this, "timeSlider");
  repeatButton = outlet<QPushButton>(this, "repeatButton");
  shuffleButton = outlet<QPushButton>(this, "shuffleButton");
  artistLabel = outlet<QLabel>(this, "artistLabel");
  somgLabel = outlet<QLabel>(this, "somgLabel");
  albumLabel = outlet<QLabel>(this, "albumLabel");
  volumeSlider = outlet<QSlider>(this, "volumeSlider");
  nextButton = outlet<QPushButton>(this, "nextButton");
  previousButton = outlet<QPushButton>(this, "previousButton");
  playButton = outlet<QPushButton>(this, "playButton");
  closeButton = outlet<QPushButton>(this, "closeButton");
  songRemainLabel = outlet<QLabel>(this, "songRemainLabel");
  songPlayedLabel = outlet<QLabel>(this, "songPlayedLabel");
  mediaPlayerImage = outlet<QLabel>(this, "mediaPlayerImage");
  volumeSlider->setRange(0, kVolumeSteps);

  // The system player, and its observation with the progress timer.
  musicPlayer = mServices.systemMusicPlayer();
  registerMediaPlayerNotifications();
  // The opening is counted for usage and in the drive record.
  mServices.trackEvent("MediaPlayer");
  countInDriveRecord(&Statistics::mMusicActivations);
  // Shorter screens: the player picture centred, eleven controls left.
  if (static_cast<int>(screen().boundsHeight()) == 480) {
    QRect r = mediaPlayerImage->geometry();
    r.moveCenter(QPoint(240, 160));
    mediaPlayerImage->setGeometry(r);
    for (QWidget* w : std::initializer_list<QWidget*>{
             closeButton, addSongs, timeSlider, artistLabel, somgLabel, albumLabel, volumeSlider,
             songRemainLabel, playButton, previousButton, nextButton})
      w->move(w->x() - kShortShift, w->y());
  }
}

void MediaPlayerViewController::viewDidUnload() {
  // The observation ends with the view; the progress timer runs on until
  // the screen is closed or released, with nothing to show while the view
  // is gone.
  if (musicPlayer && mObserver) musicPlayer->removeObserver(mObserver);
  mObserver = 0;
  if (musicPlayer && mGenerating) musicPlayer->endGeneratingPlaybackNotifications();
  mGenerating = false;
  mediaPicker = nullptr;  // a subview: it goes with the view
}

void MediaPlayerViewController::registerMediaPlayerNotifications() {
  if (musicPlayer) {
    mObserver = musicPlayer->addObserver([this](platform::MusicPlayer::Change c) {
      switch (c) {
        case platform::MusicPlayer::Change::NowPlayingItem: handle_NowPlayingItemChanged(); break;
        case platform::MusicPlayer::Change::PlaybackState: handle_PlaybackStateChanged(); break;
        case platform::MusicPlayer::Change::Volume: handle_VolumeChanged(); break;
        case platform::MusicPlayer::Change::Player: handle_PlayerChanged(); break;
      }
    });
    musicPlayer->beginGeneratingPlaybackNotifications();
    mGenerating = true;
  }
  // One timer for the screen's life, even when its view is built again.
  if (!currentTimer) {
    currentTimer = new QTimer(this);
    currentTimer->setInterval(kTimerMs);
    connect(currentTimer, &QTimer::timeout, this, &MediaPlayerViewController::onTimer);
  }
  currentTimer->start();
}

void MediaPlayerViewController::unregisterMediaPlayerNotifications() {
  if (musicPlayer && mObserver) musicPlayer->removeObserver(mObserver);
  mObserver = 0;
  if (musicPlayer && mGenerating) musicPlayer->endGeneratingPlaybackNotifications();
  mGenerating = false;
  if (currentTimer) currentTimer->stop();
}

void MediaPlayerViewController::setSongLabels() {
  if (musicPlayer && !musicPlayer->answering()) {
    somgLabel->setText(kNotAnsweringText);
    artistLabel->clear();
    albumLabel->clear();
    return;
  }
  if (!musicPlayer || !musicPlayer->available()) {
    somgLabel->setText(kNoPlayerText);
    // Songs picked meanwhile are not lost: they wait for a player.
    artistLabel->setText(waitingText(musicPlayer ? musicPlayer->waitingQueue().size() : 0));
    albumLabel->clear();
    return;
  }
  const std::optional<platform::MediaItem> item = musicPlayer->nowPlayingItem();
  if (item && !item->title.empty())
    somgLabel->setText(QString("Title: %1").arg(QString::fromStdString(item->title)));
  else
    somgLabel->setText("Press on the + button to add songs");
  if (item && !item->artist.empty())
    artistLabel->setText(QString("Artist: %1").arg(QString::fromStdString(item->artist)));
  else
    artistLabel->clear();
  if (item && !item->albumTitle.empty())
    albumLabel->setText(QString("Album: %1").arg(QString::fromStdString(item->albumTitle)));
  else
    albumLabel->clear();
}

void MediaPlayerViewController::initTimeSlider() {
  if (!musicPlayer) return;
  const std::optional<platform::MediaItem> item = musicPlayer->nowPlayingItem();
  // The range first, so that the position is not clipped by an old one.
  timeSlider->setRange(0, item ? wholeSeconds(item->playbackDuration) : 0);
  timeSlider->setValue(wholeSeconds(musicPlayer->currentPlaybackTime()));
}

void MediaPlayerViewController::showPlaybackState() {
  // A silent player's last known state may be stale: it is not told to stop
  // on the strength of it.
  if (!musicPlayer || !musicPlayer->answering()) return;
  switch (musicPlayer->playbackState()) {
    case platform::PlaybackState::Stopped:
      setButtonImage(playButton, kPlayImage);
      musicPlayer->stop();
      break;
    case platform::PlaybackState::Playing:
      setButtonImage(playButton, kPauseImage);
      break;
    case platform::PlaybackState::Paused:
      setButtonImage(playButton, kPlayImage);
      break;
    default:
      break;
  }
}

void MediaPlayerViewController::showSongInfo() {
  loadViewIfNeeded();
  if (musicPlayer)
    volumeSlider->setValue(static_cast<int>(std::lround(musicPlayer->volume() * kVolumeSteps)));
  setSongLabels();
  initTimeSlider();
  showPlaybackState();
}

void MediaPlayerViewController::handle_NowPlayingItemChanged() {
  setSongLabels();
  initTimeSlider();
}

void MediaPlayerViewController::handle_PlaybackStateChanged() {
  showPlaybackState();
  initTimeSlider();
}

void MediaPlayerViewController::handle_PlayerChanged() {
  // Another player, or the same one falling silent or answering again:
  // everything shown is read afresh.
  if (isViewLoaded()) showSongInfo();
}

void MediaPlayerViewController::handle_VolumeChanged() {
  if (musicPlayer)
    volumeSlider->setValue(static_cast<int>(std::lround(musicPlayer->volume() * kVolumeSteps)));
}

void MediaPlayerViewController::onTimer() {
  if (!isViewLoaded() || !musicPlayer || musicPlayer->playbackState() != platform::PlaybackState::Playing) return;
  const std::optional<platform::MediaItem> item = musicPlayer->nowPlayingItem();
  const int elapsed = wholeSeconds(musicPlayer->currentPlaybackTime());
  const int duration = item ? wholeSeconds(item->playbackDuration) : 0;
  songPlayedLabel->setText(playedText(elapsed));
  songRemainLabel->setText(remainingText(elapsed, duration));
  timeSlider->setValue(elapsed);
}

void MediaPlayerViewController::playButtonPressed() {
  if (!musicPlayer) return;
  if (musicPlayer->playbackState() == platform::PlaybackState::Playing)
    musicPlayer->pause();
  else
    musicPlayer->play();
}

void MediaPlayerViewController::nextButtonPressed() {
  if (musicPlayer) musicPlayer->skipToNextItem();
}

void MediaPlayerViewController::previousButtonPressed() {
  if (musicPlayer) musicPlayer->skipToPreviousItem();
}

void MediaPlayerViewController::volumeChnaged() {
  if (musicPlayer)
    musicPlayer->setVolume(static_cast<double>(volumeSlider->sliderPosition()) / kVolumeSteps);
}

void MediaPlayerViewController::timeChanged() {
  if (musicPlayer) musicPlayer->setCurrentPlaybackTime(timeSlider->sliderPosition());
}

void MediaPlayerViewController::addSongsPressed() {
  if (!mediaPicker) {
    mediaPicker = new SongPicker(screen(), this);
    mediaPicker->hide();
  }
  mediaPicker->didPickMediaItems = [this](const QStringList& files) {
    mediaPickerDidPickMediaItems(files);
  };
  mediaPicker->didCancel = [this] { mediaPickerDidCancel(); };
  mediaPicker->setAllowsPickingMultipleItems(true);
  mediaPicker->setPrompt("Select songs to play");
  mediaPicker->restart();
  presentTransparentModalViewController(mediaPicker, true, 1.0);
  somgLabel->setText("Press on Play to start");
}

void MediaPlayerViewController::mediaPickerDidPickMediaItems(const QStringList& files) {
  if (!files.isEmpty() && musicPlayer) {
    std::vector<std::string> paths;
    for (const QString& f : files) paths.push_back(f.toStdString());
    musicPlayer->setQueue(paths);
  }
  dismissTransparentModalViewControllerAnimated(mediaPicker, true);
  // Play would do nothing without a player: the screen says there is none
  // and that the songs wait for one, not "Press on Play to start".
  if (!musicPlayer || !musicPlayer->available()) setSongLabels();
}

void MediaPlayerViewController::mediaPickerDidCancel() {
  dismissTransparentModalViewControllerAnimated(mediaPicker, true);
  if (!musicPlayer || !musicPlayer->available()) setSongLabels();
}

QString MediaPlayerViewController::waitingText(size_t songs) {
  if (songs == 0) return QString();
  if (songs == 1) return "The song you chose waits for a music player to start";
  return QString("The %1 songs you chose wait for a music player to start").arg(songs);
}

void MediaPlayerViewController::closeButtonPressed() {
  // The screen stops watching the player now: it may be kept a while
  // before it is released, and the music itself plays on.
  unregisterMediaPlayerNotifications();
  if (delegate) delegate->mediaPlayerViewController(this);
}

void MediaPlayerViewController::presentTransparentModalViewController(ScreenController* child,
                                                                      bool animated, double alpha) {
  mModal.present(child, animated, alpha);
}

void MediaPlayerViewController::dismissTransparentModalViewControllerAnimated(
    ScreenController* child, bool animated) {
  mModal.dismiss(child, animated);
}
