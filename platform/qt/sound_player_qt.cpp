#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

#include <atomic>
#include <map>
#include <memory>

#include "platform/audio_category.h"
#include "platform/log.h"
#include "platform/sound_player.h"

// The sounds are compiled into the screens library; a static library's
// resources are registered only when asked for by name.
static void registerSoundResources() { Q_INIT_RESOURCE(resources); }

namespace platform {
namespace {

QString resourcePath(const std::string& name) {
  return QString(":/sounds/%1.wav").arg(QString::fromStdString(name));
}

class ResourceSoundPlayer : public SoundPlayer {
 public:
  ResourceSoundPlayer() : mSilent(QMediaDevices::audioOutputs().isEmpty()) {
    // Every screen with sounds makes a player of its own: the missing
    // output is the desktop's, said once for the process.
    static std::atomic<bool> told{false};
    if (mSilent && !told.exchange(true)) logLine("no audio output: sounds stay silent");
  }

  bool load(const std::string& name) override {
    const QString path = resourcePath(name);
    if (!QFile::exists(path)) return false;
    std::unique_ptr<QSoundEffect> effect;
    if (!mSilent) {
      effect = std::make_unique<QSoundEffect>();
      // Built part by part: a name such as "dtmf-#" must stay a path, not
      // become a fragment.
      QUrl url;
      url.setScheme("qrc");
      url.setPath(path.mid(1));
      effect->setSource(url);
      effect->setVolume(mVolume);
    }
    mEffects[name] = std::move(effect);
    return true;
  }

  bool play(const std::string& name) override {
    auto it = mEffects.find(name);
    if (it == mEffects.end()) return false;
    QSoundEffect* effect = it->second.get();
    if (!effect) return true;  // no audio output
    if (effect->status() == QSoundEffect::Error) {
      if (!mReportedFailure) logLine("sound %s cannot be played", name.c_str());
      mReportedFailure = true;
      return true;
    }
    effect->play();
    return true;
  }

  void unload(const std::string& name) override { mEffects.erase(name); }
  void unloadAll() override { mEffects.clear(); }
  void setVolume(float v) override {
    mVolume = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
    for (auto& e : mEffects)
      if (e.second) e.second->setVolume(mVolume);  // none without an audio output
  }
  float volume() const override { return mVolume; }

 private:
  float mVolume = 1.0f;
  const bool mSilent;
  bool mReportedFailure = false;
  std::map<std::string, std::unique_ptr<QSoundEffect>> mEffects;
};

}  // namespace

std::unique_ptr<SoundPlayer> makeResourceSoundPlayer() {
  registerSoundResources();
  // Before the audio outputs are looked at, which connects to the sound
  // server: the sounds are ambient, mixing with the driver's music.
  setAudioCategory(AudioCategory::Ambient);
  return std::make_unique<ResourceSoundPlayer>();
}

}  // namespace platform
