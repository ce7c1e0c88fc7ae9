// The desktop's music player over MPRIS, on a private session bus: which
// player it drives, what it reads of it, and how picked songs reach it.

#include <gtest/gtest.h>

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
  PrivateSessionBus bus;
};

TEST_F(MprisPlayers, NoneOnTheBusIsNoPlayer) {
  auto c = client();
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
  EXPECT_EQ(client()->name(), "alpha");
  gamma.setStatus("Playing");
  EXPECT_EQ(client()->name(), "gamma");
  EXPECT_EQ(client("beta")->name(), "beta");
  EXPECT_EQ(client("org.mpris.MediaPlayer2.beta")->name(), "beta");
  EXPECT_EQ(client("absent")->name(), "gamma");  // a named player that is not there
}

TEST_F(MprisPlayers, AnotherIsChosenWhenTheChosenOneLeaves) {
  auto first = std::make_unique<TestMprisPlayer>(bus.address(), "first");
  TestMprisPlayer second(bus.address(), "second");
  auto c = client();
  ASSERT_EQ(c->name(), "first");
  first.reset();
  EXPECT_TRUE(spinUntil([&] { return c->name() == "second"; }));
}

TEST_F(MprisPlayers, ReadsTheSongStateAndVolume) {
  TestMprisPlayer p(bus.address(), "p");
  p.setTracks({{"file:///m/a.mp3", "Highway", "The Testers", "Loopback", 200400000}}, 0);
  p.setPosition(75900000);
  p.setStatus("Paused");
  auto c = client();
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
  EXPECT_DOUBLE_EQ(p.state().volume, 1.0);
  c->setCurrentPlaybackTime(12.5);
  EXPECT_EQ(p.state().positionMicros, 12500000);
}

TEST_F(MprisPlayers, ChangesReachObserversOnlyWhileGenerated) {
  TestMprisPlayer p(bus.address(), "p");
  auto c = client();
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
  ASSERT_TRUE(client()->setQueue({"/music/one.mp3", "/music/two two.ogg"}));
  const TestMprisPlayer::State s = p.state();
  ASSERT_EQ(s.tracks.size(), 2u);
  EXPECT_EQ(s.tracks[0].uri.toStdString(), "file:///music/one.mp3");
  EXPECT_EQ(s.tracks[1].uri.toStdString(), "file:///music/two%20two.ogg");
  EXPECT_EQ(s.status, "Stopped");
  EXPECT_TRUE(s.opened.isEmpty());
}

TEST_F(MprisPlayers, WithoutATrackListThePlayerIsAskedToOpenThem) {
  TestMprisPlayer p(bus.address(), "p", /*trackList=*/false);
  ASSERT_TRUE(client()->setQueue({"/music/one.mp3", "/music/two.ogg"}));
  EXPECT_EQ(p.state().opened,
            (QStringList{"file:///music/one.mp3", "file:///music/two.ogg"}));
}

}  // namespace
