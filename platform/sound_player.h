#ifndef VELMORA_PLATFORM_SOUND_PLAYER_H
#define VELMORA_PLATFORM_SOUND_PLAYER_H

// Short sounds loaded once by name from the app's resources and played on
// warnings and key presses, mixing with other audio.

#include <algorithm>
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
  // Drops one loaded sound (a name not loaded: nothing), leaving the others.
  virtual void unload(const std::string& name) = 0;
  virtual void unloadAll() = 0;
  // Loudness of every sound, 0 (silent) to 1 (full); values outside are
  // taken to the nearer end. The settings' volume row drives it.
  virtual void setVolume(float volume) = 0;
  virtual float volume() const = 0;
};

// Qt Multimedia backend over the compiled-in resources. Built with the
// screens; needs a running QGuiApplication. Its sounds are in the ambient
// audio category (audio_category.h), set as it is made. Without an audio output the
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
    playedAt.push_back(driveTime());
    return true;
  }
  void unload(const std::string& name) override {
    loaded.erase(std::remove(loaded.begin(), loaded.end(), name), loaded.end());
  }
  void unloadAll() override { loaded.clear(); }
  void setVolume(float v) override { mVolume = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }
  float volume() const override { return mVolume; }
  std::vector<std::string> loaded;
  std::vector<std::string> played;
  std::vector<TimeOfDay> playedAt;  // when each of `played` was played (the drive's clock)

 private:
  float mVolume = 1.0f;
};

}  // namespace platform

#endif
