// The music player screen: what it shows of the system player and what its
// controls ask of it, against a scripted player and against a real MPRIS
// player on a private session bus; closing ends the screen's timer and
// observation but never the music.

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <memory>

#include "platform/ui/screen_layout.h"
#include "app/screens/music/media_player_view_controller.h"
#include "app/screens/music/song_picker.h"
#include "tests/app/screens/phone_test_support.h"
#include "tests/platform/ui/manual_animation_clock.h"
#include "platform/music_player.h"
#include "test_mpris_player.h"

namespace {

using platform::PlaybackState;

class PlayerCloses : public MediaPlayerViewControllerDelegate {
 public:
  void mediaPlayerViewController(MediaPlayerViewController* p) override { closed.push_back(p); }
  std::vector<MediaPlayerViewController*> closed;
};

TEST(MusicTimeLabels, PlayedAndLeftInMinutesAndSeconds) {
  const struct {
    int elapsed, duration;
    const char* played;
    const char* left;
  } cases[] = {
      {75, 200, "01:15", "-02:05"},
      {0, 0, "00:00", "-00:00"},
      {4500, 5000, "75:00", "-08:20"},  // minutes are not capped
      {250, 200, "04:10", "-00:00"},    // past the end: nothing left, never negative
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.elapsed);
    EXPECT_EQ(MediaPlayerViewController::playedText(c.elapsed).toStdString(), c.played);
    EXPECT_EQ(MediaPlayerViewController::remainingText(c.elapsed, c.duration).toStdString(), c.left);
  }
}

// ---- against a scripted player ----

class MusicScreen : public PhoneScreenTest {
 protected:
  std::unique_ptr<MediaPlayerViewController> open(const VirtualScreen& vs = VirtualScreen::tall()) {
    CompanionServices s = services();
    s.musicPlayer = &player;
    auto screen = std::make_unique<MediaPlayerViewController>(s, vs);
    screen->resize(vs.width, vs.height);
    screen->setDelegate(&closes);
    screen->loadViewIfNeeded();
    screen->show();
    screen->showSongInfo();
    return screen;
  }
  static platform::MediaItem song(const char* title, double seconds) {
    platform::MediaItem m;
    m.title = title;
    m.artist = "The Testers";
    m.albumTitle = "Loopback";
    m.playbackDuration = seconds;
    return m;
  }

  platform::ScriptedMusicPlayer player;
  PlayerCloses closes;
};

TEST_F(MusicScreen, ShowsTheSongAndTheTimesWhilePlaying) {
  player.item = song("Highway", 200.4);
  player.state = PlaybackState::Playing;
  player.position = 75.9;
  auto screen = open();
  EXPECT_EQ(screen->somgLabel->text(), "Title: Highway");
  EXPECT_EQ(screen->artistLabel->text(), "Artist: The Testers");
  EXPECT_EQ(screen->albumLabel->text(), "Album: Loopback");
  EXPECT_EQ(buttonImage(screen->playButton), "VLM_iph_player_pause_btn_reg.png");
  EXPECT_EQ(screen->timeSlider->maximum(), 200);
  screen->onTimer();
  EXPECT_EQ(screen->songPlayedLabel->text(), "01:15");
  EXPECT_EQ(screen->songRemainLabel->text(), "-02:05");
  EXPECT_EQ(screen->timeSlider->value(), 75);
  keepPicture(screen.get(), "music-player");

  // Paused: the timer changes nothing.
  player.state = PlaybackState::Paused;
  player.position = 100;
  screen->onTimer();
  EXPECT_EQ(screen->songPlayedLabel->text(), "01:15");
  EXPECT_EQ(screen->timeSlider->value(), 75);
}

TEST_F(MusicScreen, StoppedAtOpeningShowsPlayAndTellsThePlayerToStop) {
  player.item = song("Highway", 200);
  auto screen = open();
  EXPECT_EQ(buttonImage(screen->playButton), "VLM_iph_player_play_btn_reg.png");
  EXPECT_EQ(player.commands, std::vector<std::string>{"stop"});
}

TEST_F(MusicScreen, WithoutASongInvitesToAddSome) {
  player.state = PlaybackState::Paused;
  auto screen = open();
  EXPECT_EQ(screen->somgLabel->text(), "Press on the + button to add songs");
  EXPECT_TRUE(screen->artistLabel->text().isEmpty());
  EXPECT_TRUE(screen->albumLabel->text().isEmpty());
  EXPECT_EQ(screen->timeSlider->maximum(), 0);
}

TEST_F(MusicScreen, WithoutAPlayerSaysSo) {
  player.present = false;
  auto screen = open();
  EXPECT_EQ(screen->somgLabel->text().toStdString(), MediaPlayerViewController::kNoPlayerText);
}

TEST_F(MusicScreen, ASilentPlayerIsSaidNotToAnswerAndIsNotToldToStop) {
  player.answers = false;
  player.item = song("Highway", 200.4);
  auto screen = open();
  EXPECT_EQ(screen->somgLabel->text().toStdString(), MediaPlayerViewController::kNotAnsweringText);
  EXPECT_EQ(screen->artistLabel->text(), "");
  EXPECT_TRUE(player.commands.empty());  // its stale "stopped" is not acted on
  // It answers again: the screen reads it afresh.
  player.answers = true;
  player.announce(platform::MusicPlayer::Change::Player);
  EXPECT_EQ(screen->somgLabel->text(), "Title: Highway");
  EXPECT_EQ(screen->timeSlider->maximum(), 200);
}

TEST_F(MusicScreen, ButtonsAndSlidersCommandThePlayer) {
  player.item = song("Highway", 200);
  player.state = PlaybackState::Paused;
  auto screen = open();
  player.commands.clear();
  screen->playButton->click();
  EXPECT_EQ(player.commands.back(), "play");
  player.state = PlaybackState::Playing;
  screen->playButton->click();
  EXPECT_EQ(player.commands.back(), "pause");
  screen->nextButton->click();
  EXPECT_EQ(player.commands.back(), "next");
  screen->previousButton->click();
  EXPECT_EQ(player.commands.back(), "previous");
  // A slider moved by the user, not a value set by the screen.
  screen->timeSlider->setSliderPosition(42);
  EXPECT_EQ(player.commands.back(), "seek");
  EXPECT_DOUBLE_EQ(player.position, 42);
  screen->volumeSlider->setSliderPosition(80);
  EXPECT_DOUBLE_EQ(player.level, 0.8);
  const size_t before = player.commands.size();
  player.position = 60;
  player.state = PlaybackState::Playing;
  screen->onTimer();
  EXPECT_EQ(player.commands.size(), before);  // the timer's slider update seeks nothing
}

TEST_F(MusicScreen, TheImageFollowsThePlayersStateNotThePress) {
  player.item = song("Highway", 200);
  player.state = PlaybackState::Paused;
  auto screen = open();
  screen->playButton->click();
  EXPECT_EQ(buttonImage(screen->playButton), "VLM_iph_player_play_btn_reg.png");
  player.state = PlaybackState::Playing;
  player.announce(platform::MusicPlayer::Change::PlaybackState);
  EXPECT_EQ(buttonImage(screen->playButton), "VLM_iph_player_pause_btn_reg.png");
  player.state = PlaybackState::SeekingForward;
  player.announce(platform::MusicPlayer::Change::PlaybackState);
  EXPECT_EQ(buttonImage(screen->playButton), "VLM_iph_player_pause_btn_reg.png");
}

TEST_F(MusicScreen, ClosingEndsTheTimerAndTheObservationButNotTheMusic) {
  player.item = song("Highway", 200);
  player.state = PlaybackState::Playing;
  auto screen = open();
  EXPECT_EQ(player.observerCount(), 1u);
  EXPECT_TRUE(player.generatingNotifications());
  EXPECT_TRUE(screen->currentTimer->isActive());
  player.commands.clear();
  screen->closeButton->click();
  ASSERT_EQ(closes.closed.size(), 1u);
  EXPECT_EQ(player.observerCount(), 0u);
  EXPECT_FALSE(player.generatingNotifications());
  EXPECT_FALSE(screen->currentTimer->isActive());
  EXPECT_TRUE(player.commands.empty());
  // A change after the close reaches no screen: the closed one still shows
  // the song it showed.
  player.item = song("Crossroads", 61);
  player.announce(platform::MusicPlayer::Change::NowPlayingItem);
  EXPECT_EQ(screen->somgLabel->text(), "Title: Highway");
  EXPECT_EQ(screen->timeSlider->maximum(), 200);
  screen.reset();
  EXPECT_EQ(player.state, PlaybackState::Playing);
  EXPECT_TRUE(player.commands.empty());
}

TEST_F(MusicScreen, ReleasedWithoutClosingLeavesNothingBehind) {
  auto screen = open();
  screen.reset();
  EXPECT_EQ(player.observerCount(), 0u);
  EXPECT_FALSE(player.generatingNotifications());
}

TEST_F(MusicScreen, AnUnloadedViewStopsWatchingButKeepsItsOneTimer) {
  player.item = song("Highway", 200);
  player.state = PlaybackState::Playing;
  auto screen = open();
  QTimer* timer = screen->currentTimer;
  screen->dropView();
  EXPECT_EQ(player.observerCount(), 0u);
  EXPECT_TRUE(timer->isActive());
  player.position = 75.9;
  screen->onTimer();  // nothing to show while the view is gone
  EXPECT_FALSE(screen->isViewLoaded());
  screen->showSongInfo();  // the view again, watching again, the same timer
  EXPECT_EQ(player.observerCount(), 1u);
  EXPECT_EQ(screen->currentTimer, timer);
  EXPECT_EQ(screen->findChildren<QTimer*>().size(), 1);
  EXPECT_EQ(screen->somgLabel->text(), "Title: Highway");
}

TEST_F(MusicScreen, EachOpeningCountsOnce) {
  auto drive = Statistics::NewInstance();
  open();
  open();
  EXPECT_EQ(events("MediaPlayer"), 2);
  EXPECT_EQ(drive->mMusicActivations, 2);
  Statistics::DumpInstance();
  open();
  EXPECT_EQ(events("MediaPlayer"), 3);
}

TEST_F(MusicScreen, ShorterScreensMoveElevenControlsLeft) {
  auto tall = open(VirtualScreen::tall());
  auto shorter = open(VirtualScreen::shorter());
  const char* moved[] = {"closeButton", "addSongs", "timeSlider", "artistLabel", "somgLabel",
                         "albumLabel", "volumeSlider", "songRemainLabel", "playButton",
                         "previousButton", "nextButton"};
  for (const char* name : moved) {
    SCOPED_TRACE(name);
    EXPECT_EQ(shorter->findChild<QWidget*>(name)->x(), tall->findChild<QWidget*>(name)->x() - 44);
  }
  EXPECT_EQ(shorter->songPlayedLabel->pos(), tall->songPlayedLabel->pos());
  EXPECT_EQ(shorter->mediaPlayerImage->geometry().center(), QPoint(240, 160));
  keepPicture(shorter.get(), "music-player-480");
}

class MusicPicking : public MusicScreen {
 protected:
  void SetUp() override {
    MusicScreen::SetUp();
    music = dir.path() + "/Music";
    ASSERT_TRUE(platform::makeFolders(music));
    for (const char* name : {"one.mp3", "two.ogg"}) dir.writeText(std::string("Music/") + name, "x");
  }
  // The picker over the screen, opened by the add-songs button.
  SongPicker* openPicker(MediaPlayerViewController* screen) {
    screen->addSongs->click();
    screen->mediaPicker->setFolder(QString::fromStdString(music));
    clock.advance(700);
    return screen->mediaPicker;
  }
  std::string music;
  ManualAnimationClock clock;
};

TEST_F(MusicPicking, PickedSongsBecomeTheQueueWithoutPlaying) {
  player.item = song("Old", 100);
  player.state = PlaybackState::Paused;
  auto screen = open();
  SongPicker* picker = openPicker(screen.get());
  EXPECT_TRUE(isShownOver(picker, screen.get()));
  EXPECT_EQ(picker->prompt(), "Select songs to play");
  EXPECT_EQ(screen->somgLabel->text(), "Press on Play to start");
  keepPicture(screen.get(), "music-song-picker");
  player.commands.clear();
  QFileDialog* d = picker->fileDialog();
  // Typed in the browser's name field, as a person picking two would.
  QTest::keyClicks(d->findChild<QLineEdit*>("fileNameEdit"), "\"one.mp3\" \"two.ogg\"");
  QPushButton* openButton = d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
  // The browser reads the folder in the background before it lets the
  // files be opened.
  ASSERT_TRUE(spinUntil([&] { return openButton->isEnabled(); }));
  openButton->click();
  EXPECT_EQ(player.commands, std::vector<std::string>{"queue"});
  EXPECT_EQ(player.queue, (std::vector<std::string>{music + "/one.mp3", music + "/two.ogg"}));
  clock.advance(700);
  EXPECT_FALSE(isShownOver(picker, screen.get()));
  EXPECT_EQ(screen->somgLabel->text(), "Press on Play to start");

  // The picker is made once and opened again afresh.
  EXPECT_EQ(openPicker(screen.get()), picker);
  EXPECT_TRUE(picker->fileDialog()->isVisible());
}

TEST_F(MusicPicking, CancellingKeepsTheQueue) {
  auto screen = open();
  SongPicker* picker = openPicker(screen.get());
  player.commands.clear();
  picker->fileDialog()->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
  EXPECT_TRUE(player.commands.empty());
  clock.advance(700);
  EXPECT_FALSE(isShownOver(picker, screen.get()));
  EXPECT_EQ(screen->somgLabel->text(), "Press on Play to start");
}

// No player runs: the screen keeps saying so after songs are picked (Play
// could do nothing), says the songs wait, and the player that comes gets
// them as its queue.
TEST_F(MusicPicking, WithoutAPlayerThePickedSongsWaitForOne) {
  player.present = false;
  auto screen = open();
  EXPECT_EQ(screen->somgLabel->text().toStdString(), MediaPlayerViewController::kNoPlayerText);
  EXPECT_TRUE(screen->artistLabel->text().isEmpty());
  SongPicker* picker = openPicker(screen.get());
  QFileDialog* d = picker->fileDialog();
  QTest::keyClicks(d->findChild<QLineEdit*>("fileNameEdit"), "one.mp3");
  QPushButton* openButton = d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
  ASSERT_TRUE(spinUntil([&] { return openButton->isEnabled(); }));
  QTest::mouseClick(openButton, Qt::LeftButton);
  clock.advance(700);
  EXPECT_FALSE(isShownOver(picker, screen.get()));
  EXPECT_EQ(screen->somgLabel->text().toStdString(), MediaPlayerViewController::kNoPlayerText);
  EXPECT_EQ(screen->artistLabel->text(), "The song you chose waits for a music player to start");
  EXPECT_EQ(player.waiting, std::vector<std::string>{music + "/one.mp3"});
  EXPECT_TRUE(player.queue.empty());
  keepPicture(screen.get(), "music-song-waits-for-a-player");
  // Play changes nothing on the screen, and the song still waits.
  QTest::mouseClick(screen->playButton, Qt::LeftButton);
  EXPECT_EQ(screen->somgLabel->text().toStdString(), MediaPlayerViewController::kNoPlayerText);
  EXPECT_EQ(player.waiting.size(), 1u);
  // A cancelled pick keeps it too.
  picker = openPicker(screen.get());
  QTest::mouseClick(
      picker->fileDialog()->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel),
      Qt::LeftButton);
  clock.advance(700);
  EXPECT_EQ(screen->artistLabel->text(), "The song you chose waits for a music player to start");

  player.arrive();
  EXPECT_EQ(player.queue, std::vector<std::string>{music + "/one.mp3"});
  EXPECT_EQ(screen->somgLabel->text(), "Press on the + button to add songs");
  EXPECT_TRUE(screen->artistLabel->text().isEmpty());
  EXPECT_EQ(MediaPlayerViewController::waitingText(3),
            "The 3 songs you chose wait for a music player to start");
}

// ---- against a player on a private session bus ----

class MusicOnTheBus : public PhoneScreenTest {
 protected:
  void SetUp() override {
    PhoneScreenTest::SetUp();
    bus = std::make_unique<PrivateSessionBus>();
    ASSERT_FALSE(bus->address().isEmpty()) << "dbus-run-session (package dbus) started no bus";
    mpris = std::make_unique<TestMprisPlayer>(bus->address(), "velmoratest");
    ASSERT_TRUE(mpris->registered());
    mpris->setTracks({{"file:///music/a.mp3", "Highway", "The Testers", "Loopback", 200400000},
                      {"file:///music/b.mp3", "Byway", "The Testers", "Loopback", 95000000}},
                     0);
    client = platform::makeMprisMusicPlayer("", bus->address().toStdString());
    CompanionServices s = services();
    s.musicPlayer = client.get();
    screen = std::make_unique<MediaPlayerViewController>(s, VirtualScreen::tall());
    screen->setDelegate(&closes);
    screen->loadViewIfNeeded();
    screen->show();
    screen->showSongInfo();
    // The client finds its player without waiting; the screen shows it
    // once it is found.
    ASSERT_TRUE(spinUntil([&] { return screen->somgLabel->text() == "Title: Highway"; }));
    // A stopped player is told to stop as the screen shows it, once for its
    // state and once for the player found. Those commands are still on their
    // way when the title shows; a change the test makes before they land
    // would be undone by them.
    ASSERT_TRUE(spinUntil([&] { return mpris->state().calls == QStringList{"Stop", "Stop"}; }));
  }
  void TearDown() override {
    screen.reset();
    client.reset();
    mpris.reset();
    bus.reset();
    PhoneScreenTest::TearDown();
  }
  QString image() const { return buttonImage(screen->playButton); }

  std::unique_ptr<PrivateSessionBus> bus;
  std::unique_ptr<TestMprisPlayer> mpris;
  std::unique_ptr<platform::MusicPlayer> client;
  std::unique_ptr<MediaPlayerViewController> screen;
  PlayerCloses closes;
};

// The desktop's player started after the songs were picked: they become
// its track list, and the screen shows the player.
class MusicBeforeAPlayer : public PhoneScreenTest {};

TEST_F(MusicBeforeAPlayer, SongsPickedGoToThePlayerThatStarts) {
  PrivateSessionBus bus;
  ASSERT_FALSE(bus.address().isEmpty()) << "dbus-run-session (package dbus) started no bus";
  auto client = platform::makeMprisMusicPlayer("", bus.address().toStdString());
  CompanionServices s = services();
  s.musicPlayer = client.get();
  ManualAnimationClock clock;
  auto screen = std::make_unique<MediaPlayerViewController>(s, VirtualScreen::tall());
  screen->loadViewIfNeeded();
  screen->show();
  screen->showSongInfo();
  QTest::qWait(200);  // time to look at the bus
  EXPECT_EQ(screen->somgLabel->text().toStdString(), MediaPlayerViewController::kNoPlayerText);
  QTest::mouseClick(screen->addSongs, Qt::LeftButton);
  clock.advance(700);
  screen->mediaPickerDidPickMediaItems({"/music/one.mp3"});
  clock.advance(700);
  EXPECT_EQ(screen->somgLabel->text().toStdString(), MediaPlayerViewController::kNoPlayerText);
  EXPECT_EQ(screen->artistLabel->text(), "The song you chose waits for a music player to start");
  TestMprisPlayer late(bus.address(), "late");
  ASSERT_TRUE(spinUntil([&] { return late.state().tracks.size() == 1; }));
  EXPECT_EQ(late.state().tracks[0].uri, "file:///music/one.mp3");
  EXPECT_TRUE(spinUntil([&] { return screen->somgLabel->text() != MediaPlayerViewController::kNoPlayerText; }));
  EXPECT_TRUE(screen->artistLabel->text().isEmpty() ||
              screen->artistLabel->text().startsWith("Artist: "));
  screen.reset();
  client.reset();
}

TEST_F(MusicOnTheBus, PlayPauseAndNext) {
  EXPECT_EQ(screen->somgLabel->text(), "Title: Highway");
  EXPECT_EQ(screen->artistLabel->text(), "Artist: The Testers");
  EXPECT_EQ(screen->timeSlider->maximum(), 200);
  EXPECT_EQ(image(), "VLM_iph_player_play_btn_reg.png");
  screen->playButton->click();
  EXPECT_TRUE(spinUntil([&] { return mpris->state().status == "Playing"; }));
  EXPECT_TRUE(spinUntil([&] { return image() == "VLM_iph_player_pause_btn_reg.png"; }));
  screen->playButton->click();
  EXPECT_TRUE(spinUntil([&] { return mpris->state().status == "Paused"; }));
  EXPECT_TRUE(spinUntil([&] { return image() == "VLM_iph_player_play_btn_reg.png"; }));
  screen->nextButton->click();
  EXPECT_TRUE(spinUntil([&] { return mpris->state().current == 1; }));
  EXPECT_TRUE(spinUntil([&] { return screen->somgLabel->text() == "Title: Byway"; }));
  EXPECT_EQ(screen->timeSlider->maximum(), 95);
  screen->previousButton->click();
  EXPECT_TRUE(spinUntil([&] { return screen->somgLabel->text() == "Title: Highway"; }));
}

TEST_F(MusicOnTheBus, PositionAndVolume) {
  mpris->setStatus("Playing");
  mpris->setPosition(75900000);
  EXPECT_TRUE(spinUntil([&] { return screen->songPlayedLabel->text() == "01:15"; }));
  EXPECT_EQ(screen->songRemainLabel->text(), "-02:05");
  EXPECT_EQ(screen->timeSlider->value(), 75);

  screen->timeSlider->setSliderPosition(30);
  EXPECT_TRUE(spinUntil([&] { return mpris->state().positionMicros == 30000000; }));
  screen->volumeSlider->setSliderPosition(80);
  EXPECT_TRUE(spinUntil([&] { return mpris->state().volume == 0.8; }));
  // The player's own volume change reaches the slider.
  mpris->setVolume(0.25);
  EXPECT_TRUE(spinUntil([&] { return screen->volumeSlider->value() == 25; }));
}

TEST_F(MusicOnTheBus, ATrackChangedByThePlayerShowsWhileOpen) {
  mpris->setTracks({{"file:///music/c.mp3", "Crossroads", "Others", "Elsewhere", 61000000}}, 0);
  EXPECT_TRUE(spinUntil([&] { return screen->somgLabel->text() == "Title: Crossroads"; }));
  EXPECT_EQ(screen->artistLabel->text(), "Artist: Others");
  EXPECT_EQ(screen->albumLabel->text(), "Album: Elsewhere");
  EXPECT_EQ(screen->timeSlider->maximum(), 61);
}

TEST_F(MusicOnTheBus, AClosedScreenLeavesTheMusicPlaying) {
  screen->playButton->click();
  ASSERT_TRUE(spinUntil([&] { return mpris->state().status == "Playing"; }));
  const int callsBefore = mpris->state().calls.size();
  screen->closeButton->click();
  ASSERT_EQ(closes.closed.size(), 1u);
  screen.reset();
  // Changes after the close go to nobody; the music plays on untouched.
  mpris->setTracks({{"file:///music/c.mp3", "Crossroads", "Others", "Elsewhere", 61000000}}, 0);
  QTest::qWait(200);
  EXPECT_EQ(mpris->state().status, "Playing");
  EXPECT_EQ(mpris->state().calls.size(), callsBefore);
}

// A player that keeps its name but stops answering: the screen goes on
// taking taps and ticks, says the player does not answer, and shows the
// player again once it answers.
TEST_F(MusicOnTheBus, ASilentPlayerIsReportedAndTheScreenGoesOn) {
  mpris->hang();
  screen->playButton->click();
  screen->volumeSlider->setSliderPosition(40);
  screen->onTimer();
  EXPECT_TRUE(spinUntil([&] {
    return screen->somgLabel->text() == MediaPlayerViewController::kNotAnsweringText;
  }));
  EXPECT_EQ(screen->artistLabel->text(), "");
  // The screen still answers its own controls while the player is silent.
  screen->closeButton->click();
  EXPECT_EQ(closes.closed.size(), 1u);

  mpris->answerAgain();
  // What was pressed meanwhile reaches the player once it answers.
  EXPECT_TRUE(spinUntil([&] { return mpris->state().status == "Playing"; }));
  EXPECT_TRUE(spinUntil([&] { return mpris->state().volume == 0.4; }));
}

TEST_F(MusicOnTheBus, AnswersAgainAndShowsTheSong) {
  mpris->hang();
  screen->showSongInfo();
  ASSERT_TRUE(spinUntil([&] {
    return screen->somgLabel->text() == MediaPlayerViewController::kNotAnsweringText;
  }));
  mpris->answerAgain();
  EXPECT_TRUE(spinUntil([&] { return screen->somgLabel->text() == "Title: Highway"; }));
  EXPECT_EQ(screen->artistLabel->text(), "Artist: The Testers");
  EXPECT_EQ(screen->timeSlider->maximum(), 200);
}

}  // namespace
