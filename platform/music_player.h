#ifndef VELMORA_PLATFORM_MUSIC_PLAYER_H
#define VELMORA_PLATFORM_MUSIC_PLAYER_H

// The system-wide music player: the one the desktop's own music app drives,
// not a player of ours, so its queue, state, position and volume outlast
// every screen that controls it. Calls are made on the main thread and never
// wait for the player: what it reports is what was last heard from it.
// Changes reach observers on the main thread while notifications are being
// generated.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/observer_list.h"

namespace platform {

enum class PlaybackState { Stopped, Playing, Paused, Interrupted, SeekingForward, SeekingBackward };

struct MediaItem {
  std::string title;           // empty: none
  std::string artist;
  std::string albumTitle;
  double playbackDuration = 0.0;  // seconds; 0 when unknown
};

class MusicPlayer {
 public:
  // Player: which player is driven, or whether it answers, changed; all it
  // reports may have changed with it.
  enum class Change { NowPlayingItem, PlaybackState, Volume, Player };
  using Observer = std::function<void(Change)>;

  virtual ~MusicPlayer() = default;

  // Whether there is a player to drive at all.
  virtual bool available() = 0;
  // False while the player keeps its place but leaves calls unanswered.
  virtual bool answering() { return true; }
  // Which player is driven ("" when none).
  virtual std::string name() = 0;
  virtual PlaybackState playbackState() = 0;
  virtual std::optional<MediaItem> nowPlayingItem() = 0;
  virtual double currentPlaybackTime() = 0;  // seconds
  virtual void setCurrentPlaybackTime(double seconds) = 0;
  virtual double volume() = 0;  // 0 to 1
  virtual void setVolume(double volume) = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual void stop() = 0;
  virtual void skipToNextItem() = 0;
  virtual void skipToPreviousItem() = 0;
  // Makes these files (absolute paths) the player's queue in place of the
  // old one, without starting playback where the player allows that. False
  // when there is no player to ask (a player's own refusal comes later and
  // is only logged): the files then wait, in place of any that waited
  // before, and go to the first player that comes, as its queue.
  virtual bool setQueue(const std::vector<std::string>& files) = 0;
  // The files waiting for a player (empty when none wait).
  virtual std::vector<std::string> waitingQueue() { return {}; }

  // Changes are passed to observers only between a begin and its end
  // (counted: every begin needs its end).
  void beginGeneratingPlaybackNotifications() {
    if (mGenerating++ == 0) generatingChanged(true);
  }
  void endGeneratingPlaybackNotifications() {
    if (mGenerating > 0 && --mGenerating == 0) generatingChanged(false);
  }
  bool generatingNotifications() const { return mGenerating > 0; }

  // The returned id removes the observer again.
  int addObserver(Observer o) { return mObservers.add(std::move(o)); }
  void removeObserver(int id) { mObservers.remove(id); }
  size_t observerCount() const { return mObservers.size(); }

 protected:
  void notify(Change c) {
    if (!generatingNotifications()) return;
    mObservers.notify(c);
  }
  virtual void generatingChanged(bool /*on*/) {}

 private:
  ObserverList<Change> mObservers;
  int mGenerating = 0;
};

// The desktop's player through MPRIS over D-Bus: the player whose bus name
// ends in `preferred` ("vlc" or "org.mpris.MediaPlayer2.vlc"), else the first
// that is playing, else the first on the bus (names in sorted order), chosen
// again whenever the chosen one leaves. The bus is connected and the choice
// made without waiting, so right after this is made there may be no player
// yet; a Player change follows once one is chosen. Over a bus that does not
// answer there is none. `busAddress` empty: the session bus.
// Needs a running QCoreApplication; built with the screens.
std::unique_ptr<MusicPlayer> makeMprisMusicPlayer(const std::string& preferred,
                                                  const std::string& busAddress = std::string());

// Tests: a player whose state the test sets; every command is recorded.
class ScriptedMusicPlayer : public MusicPlayer {
 public:
  bool available() override { return present; }
  bool answering() override { return answers; }
  std::string name() override { return present ? "scripted" : ""; }
  PlaybackState playbackState() override { return state; }
  std::optional<MediaItem> nowPlayingItem() override { return item; }
  double currentPlaybackTime() override { return position; }
  void setCurrentPlaybackTime(double s) override {
    commands.push_back("seek");
    position = s;
  }
  double volume() override { return level; }
  void setVolume(double v) override {
    commands.push_back("volume");
    level = v;
  }
  void play() override { commands.push_back("play"); }
  void pause() override { commands.push_back("pause"); }
  void stop() override { commands.push_back("stop"); }
  void skipToNextItem() override { commands.push_back("next"); }
  void skipToPreviousItem() override { commands.push_back("previous"); }
  bool setQueue(const std::vector<std::string>& files) override {
    if (files.empty()) return false;
    if (!present) {
      waiting = files;
      return false;
    }
    commands.push_back("queue");
    queue = files;
    return true;
  }
  std::vector<std::string> waitingQueue() override { return waiting; }
  // The test announces a change as the player would.
  void announce(Change c) { notify(c); }
  // A player comes: the files that waited become its queue, and the change
  // is announced.
  void arrive() {
    present = true;
    if (!waiting.empty()) {
      commands.push_back("queue");
      queue = waiting;
      waiting.clear();
    }
    notify(Change::Player);
  }

  bool present = true;
  bool answers = true;
  PlaybackState state = PlaybackState::Stopped;
  std::optional<MediaItem> item;
  double position = 0.0;
  double level = 0.5;
  std::vector<std::string> queue;
  std::vector<std::string> waiting;
  std::vector<std::string> commands;
};

}  // namespace platform

#endif
