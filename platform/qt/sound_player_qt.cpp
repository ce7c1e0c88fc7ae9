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
    // Set as a path: a name such as "dtmf-#" must not start a fragment.
    QUrl source;
    source.setScheme("qrc");
    source.setPath(path.mid(1));
    effect->setSource(source);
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

 private:
  std::map<std::string, std::unique_ptr<QSoundEffect>> mEffects;
};

}  // namespace

std::unique_ptr<SoundPlayer> makeResourceSoundPlayer() {
  registerSoundResources();
  return std::make_unique<ResourceSoundPlayer>();
}

}  // namespace platform
