#ifndef VELMORA_PLATFORM_SOUND_PLAYER_H
#define VELMORA_PLATFORM_SOUND_PLAYER_H

// Short sounds loaded once by name from the app's resources and played on
// warnings and key presses, mixing with other audio.

#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace platform {

class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;
  // Loads the resource sound `name` ("tooclose" -> sounds/tooclose.wav).
  // False when there is no such sound.
  virtual bool load(const std::string& name) = 0;
  // Plays a loaded sound; false for a name never loaded.
  virtual bool play(const std::string& name) = 0;
  virtual void unloadAll() = 0;
};

// Qt Multimedia backend over the compiled-in resources. Built with the
// screens; needs a running QGuiApplication. Without an audio output the
// player says so once in the log and stays silent: sounds still load and
// play() still answers for them, so the screens behave the same.
std::unique_ptr<SoundPlayer> makeResourceSoundPlayer();

class RecordingSoundPlayer : public SoundPlayer {
 public:
  bool load(const std::string& name) override {
    loaded.push_back(name);
    return true;
  }
  bool play(const std::string& name) override {
    played.push_back(name);
    playedAt.push_back(timeOfDay());
    return true;
  }
  void unloadAll() override { loaded.clear(); }
  std::vector<std::string> loaded;
  std::vector<std::string> played;
  std::vector<TimeOfDay> playedAt;  // when each of `played` was played (platform clock)
};

}  // namespace platform

#endif
