// The desktop's music player over MPRIS, on a private session bus: which
// player it drives, what it reads of it, and how picked songs reach it.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "platform/music_player.h"
#include "tests/app/screens/screen_test_support.h"
#include "test_mpris_player.h"

namespace {

class MprisPlayers : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setLogSink([](const std::string&) {});
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-run-session (package dbus) started no bus";
  }
  void TearDown() override { platform::setLogSink({}); }
  std::unique_ptr<platform::MusicPlayer> client(const std::string& preferred = "") {
    return platform::makeMprisMusicPlayer(preferred, bus.address().toStdString());
  }
  // A client once it has chosen its player and read it (the choice is
  // made without waiting, so it comes a few event-loop turns later).
  std::unique_ptr<platform::MusicPlayer> chosen(const std::string& preferred = "") {
    auto c = client(preferred);
    bool told = false;
    c->beginGeneratingPlaybackNotifications();
    const int id = c->addObserver([&](platform::MusicPlayer::Change ch) {
      if (ch == platform::MusicPlayer::Change::Player) told = true;
    });
    EXPECT_TRUE(spinUntil([&] { return told; }));
    c->removeObserver(id);
    c->endGeneratingPlaybackNotifications();
    return c;
  }
  PrivateSessionBus bus;
};

TEST_F(MprisPlayers, NoneOnTheBusIsNoPlayer) {
  auto c = client();
  QTest::qWait(200);  // time to look at the bus
  EXPECT_FALSE(c->available());
  EXPECT_EQ(c->name(), "");
  EXPECT_FALSE(c->nowPlayingItem());
  EXPECT_FALSE(c->setQueue({"/music/a.mp3"}));
  c->play();  // nothing to command: no harm
}

TEST_F(MprisPlayers, TheNamedOneElseThePlayingOneElseTheFirst) {
  TestMprisPlayer alpha(bus.address(), "alpha");
  TestMprisPlayer beta(bus.address(), "beta");
  TestMprisPlayer gamma(bus.address(), "gamma");
  EXPECT_EQ(chosen()->name(), "alpha");
  gamma.setStatus("Playing");
  EXPECT_EQ(chosen()->name(), "gamma");
  EXPECT_EQ(chosen("beta")->name(), "beta");
  EXPECT_EQ(chosen("org.mpris.MediaPlayer2.beta")->name(), "beta");
  EXPECT_EQ(chosen("absent")->name(), "gamma");  // a named player that is not there
}

TEST_F(MprisPlayers, APlayerThatArrivesLaterIsTaken) {
  auto c = client();
  QTest::qWait(100);
  ASSERT_FALSE(c->available());
  TestMprisPlayer late(bus.address(), "late");
  EXPECT_TRUE(spinUntil([&] { return c->name() == "late"; }));
}

TEST_F(MprisPlayers, AnotherIsChosenWhenTheChosenOneLeaves) {
  auto first = std::make_unique<TestMprisPlayer>(bus.address(), "first");
  TestMprisPlayer second(bus.address(), "second");
  auto c = chosen();
  ASSERT_EQ(c->name(), "first");
  first.reset();
  EXPECT_TRUE(spinUntil([&] { return c->name() == "second"; }));
}

TEST_F(MprisPlayers, ReadsTheSongStateAndVolume) {
  TestMprisPlayer p(bus.address(), "p");
  p.setTracks({{"file:///m/a.mp3", "Highway", "The Testers", "Loopback", 200400000}}, 0);
  p.setPosition(75900000);
  p.setStatus("Paused");
  auto c = chosen();
  c->currentPlaybackTime();  // asks for the position, which is not announced
  EXPECT_TRUE(spinUntil([&] { return c->currentPlaybackTime() == 75.9; }));
  const std::optional<platform::MediaItem> item = c->nowPlayingItem();
  ASSERT_TRUE(item);
  EXPECT_EQ(item->title, "Highway");
  EXPECT_EQ(item->artist, "The Testers");
  EXPECT_EQ(item->albumTitle, "Loopback");
  EXPECT_DOUBLE_EQ(item->playbackDuration, 200.4);
  EXPECT_DOUBLE_EQ(c->currentPlaybackTime(), 75.9);
  EXPECT_EQ(c->playbackState(), platform::PlaybackState::Paused);
  EXPECT_DOUBLE_EQ(c->volume(), 0.5);
  c->setVolume(7.0);  // out of range: the most there is
  EXPECT_TRUE(spinUntil([&] { return p.state().volume == 1.0; }));
  EXPECT_TRUE(spinUntil([&] { return c->volume() == 1.0; }));  // as the player announced it
  c->setCurrentPlaybackTime(12.5);
  EXPECT_TRUE(spinUntil([&] { return p.state().positionMicros == 12500000; }));
  EXPECT_DOUBLE_EQ(c->currentPlaybackTime(), 12.5);
}

TEST_F(MprisPlayers, OnlyTheDrivenPlayersAnnouncementsCount) {
  TestMprisPlayer alpha(bus.address(), "alpha");
  TestMprisPlayer beta(bus.address(), "beta");
  auto c = chosen("alpha");
  auto other = chosen("beta");  // hears beta's announcements on the same bus
  ASSERT_EQ(c->name(), "alpha");
  ASSERT_EQ(other->name(), "beta");
  beta.setStatus("Playing");
  beta.setVolume(0.9);
  alpha.setVolume(0.2);
  ASSERT_TRUE(spinUntil([&] { return other->volume() == 0.9 && c->volume() == 0.2; }));
  EXPECT_EQ(c->playbackState(), platform::PlaybackState::Stopped);
  EXPECT_EQ(other->playbackState(), platform::PlaybackState::Playing);
}

TEST_F(MprisPlayers, ChangesReachObserversOnlyWhileGenerated) {
  TestMprisPlayer p(bus.address(), "p");
  auto c = chosen();
  std::vector<platform::MusicPlayer::Change> seen;
  c->addObserver([&](platform::MusicPlayer::Change ch) { seen.push_back(ch); });
  ASSERT_TRUE(c->available());
  p.setStatus("Playing");
  QTest::qWait(200);
  EXPECT_TRUE(seen.empty());
  c->beginGeneratingPlaybackNotifications();
  p.setTracks({{"file:///m/a.mp3", "A", "B", "C", 1000000}}, 0);
  p.setVolume(0.3);
  EXPECT_TRUE(spinUntil([&] { return seen.size() == 2; }));
  EXPECT_EQ(seen[0], platform::MusicPlayer::Change::NowPlayingItem);
  EXPECT_EQ(seen[1], platform::MusicPlayer::Change::Volume);
  c->endGeneratingPlaybackNotifications();
  p.setStatus("Paused");
  QTest::qWait(200);
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(MprisPlayers, PickedSongsReplaceTheTrackListWithoutPlaying) {
  TestMprisPlayer p(bus.address(), "p");
  p.setTracks({{"file:///old/x.mp3", "X", "", "", 1000000}}, 0);
  auto c = chosen();
  ASSERT_TRUE(c->setQueue({"/music/one.mp3", "/music/two two.ogg"}));
  EXPECT_TRUE(spinUntil([&] { return p.state().calls.filter("AddTrack").size() == 2; }));
  const TestMprisPlayer::State s = p.state();
  ASSERT_EQ(s.tracks.size(), 2u);
  EXPECT_EQ(s.tracks[0].uri.toStdString(), "file:///music/one.mp3");
  EXPECT_EQ(s.tracks[1].uri.toStdString(), "file:///music/two%20two.ogg");
  EXPECT_EQ(s.status, "Stopped");
  EXPECT_TRUE(s.opened.isEmpty());
}

// Songs picked while no player runs are not dropped: they wait (the last
// pick in place of an earlier one) and become the queue of the first
// player that comes, without playing.
TEST_F(MprisPlayers, SongsPickedWithNoPlayerWaitForTheFirstThatComes) {
  auto c = client();
  QTest::qWait(100);
  ASSERT_FALSE(c->available());
  EXPECT_FALSE(c->setQueue({"/music/one.mp3", "/music/two.ogg"}));
  EXPECT_FALSE(c->setQueue({}));  // nothing picked leaves the waiting songs alone
  EXPECT_EQ(c->waitingQueue(), (std::vector<std::string>{"/music/one.mp3", "/music/two.ogg"}));
  EXPECT_FALSE(c->setQueue({"/music/three three.mp3"}));
  EXPECT_EQ(c->waitingQueue(), std::vector<std::string>{"/music/three three.mp3"});
  TestMprisPlayer late(bus.address(), "late");
  late.setTracks({{"file:///old/x.mp3", "X", "", "", 1000000}}, 0);
  ASSERT_TRUE(spinUntil([&] { return late.state().calls.filter("AddTrack").size() == 1; }))
      << "the player was asked: " << late.state().calls.join(", ").toStdString()
      << "; driven: \"" << c->name() << "\"";
  const TestMprisPlayer::State s = late.state();
  ASSERT_EQ(s.tracks.size(), 1u);
  EXPECT_EQ(s.tracks[0].uri.toStdString(), "file:///music/three%20three.mp3");
  EXPECT_EQ(s.status, "Stopped");
  EXPECT_TRUE(c->waitingQueue().empty());
  // Handed over once: a second player later gets nothing of them.
  late.setTracks({}, -1);
  QTest::qWait(200);
  EXPECT_EQ(late.state().calls.filter("AddTrack").size(), 1);
}

TEST_F(MprisPlayers, WithoutATrackListThePlayerIsAskedToOpenThem) {
  TestMprisPlayer p(bus.address(), "p", /*trackList=*/false);
  auto c = chosen();
  ASSERT_TRUE(c->setQueue({"/music/one.mp3", "/music/two.ogg"}));
  EXPECT_TRUE(spinUntil([&] { return p.state().opened.size() == 2; }));
  EXPECT_EQ(p.state().opened,
            (QStringList{"file:///music/one.mp3", "file:///music/two.ogg"}));
}

// A player that keeps its name but stops answering: every reading comes
// back at once with what was last heard, commands wait in the player's
// queue, and the client says it does not answer until it answers again.
TEST_F(MprisPlayers, ASilentPlayerNeverHoldsUpTheCaller) {
  TestMprisPlayer p(bus.address(), "p");
  p.setTracks({{"file:///m/a.mp3", "Highway", "The Testers", "Loopback", 200400000}}, 0);
  p.setStatus("Paused");
  auto c = chosen();
  std::vector<platform::MusicPlayer::Change> seen;
  c->beginGeneratingPlaybackNotifications();
  c->addObserver([&](platform::MusicPlayer::Change ch) { seen.push_back(ch); });
  ASSERT_TRUE(c->answering());

  p.hang();
  // Each of these would wait on the player if it asked it anything and
  // waited for the answer; the player's thread is held, so none can return
  // with news from it.
  c->play();
  EXPECT_EQ(c->playbackState(), platform::PlaybackState::Paused);
  ASSERT_TRUE(c->nowPlayingItem());
  EXPECT_EQ(c->nowPlayingItem()->title, "Highway");
  c->currentPlaybackTime();
  c->volume();
  EXPECT_TRUE(c->available());
  EXPECT_TRUE(spinUntil([&] { return !c->answering(); }));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), platform::MusicPlayer::Change::Player);
  EXPECT_EQ(c->name(), "p");  // still the player driven

  seen.clear();
  p.answerAgain();
  EXPECT_TRUE(spinUntil([&] { return c->answering(); }));
  // The command sent while it was silent is carried out once it answers,
  // and its new state reaches the caller.
  EXPECT_TRUE(spinUntil([&] { return c->playbackState() == platform::PlaybackState::Playing; }));
  EXPECT_EQ(p.state().status, "Playing");
  EXPECT_TRUE(spinUntil([&] {
    return std::count(seen.begin(), seen.end(), platform::MusicPlayer::Change::Player) == 1;
  }));
  c->endGeneratingPlaybackNotifications();
}

}  // namespace
