#include <QFile>
#include <QSoundEffect>
#include <QUrl>

#include <map>
#include <memory>

#include "platform/sound_player.h"

// The sounds are compiled into the screens library; a static library's
// resources are registered only when asked for by name.
static void registerSoundResources() { Q_INIT_RESOURCE(resources); }

namespace platform {
namespace {

class ResourceSoundPlayer : public SoundPlayer {
 public:
  bool load(const std::string& name) override {
    const QString path = QString(":/sounds/%1.wav").arg(QString::fromStdString(name));
    if (!QFile::exists(path)) return false;
    auto effect = std::make_unique<QSoundEffect>();
    effect->setSource(QUrl("qrc" + path));
    effect->setVolume(mVolume);
    mEffects[name] = std::move(effect);
    return true;
  }
  bool play(const std::string& name) override {
    auto it = mEffects.find(name);
    if (it == mEffects.end()) return false;
    it->second->play();
    return true;
  }
  void unloadAll() override { mEffects.clear(); }
  void setVolume(float v) override {
    mVolume = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
    for (auto& e : mEffects) e.second->setVolume(mVolume);
  }
  float volume() const override { return mVolume; }

 private:
  float mVolume = 1.0f;
  std::map<std::string, std::unique_ptr<QSoundEffect>> mEffects;
};

}  // namespace

std::unique_ptr<SoundPlayer> makeResourceSoundPlayer() {
  registerSoundResources();
  return std::make_unique<ResourceSoundPlayer>();
}

}  // namespace platform
