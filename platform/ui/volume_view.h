#ifndef VELMORA_PLATFORM_UI_VOLUME_VIEW_H
#define VELMORA_PLATFORM_UI_VOLUME_VIEW_H

// The system volume as a slider: it shows the sound player's volume when
// made and sets it while the finger moves. Without a sound player it is
// shown disabled.

#include <QSlider>

namespace platform {
class SoundPlayer;
}

class VolumeView : public QSlider {
  Q_OBJECT

 public:
  static constexpr int kSteps = 100;

  explicit VolumeView(platform::SoundPlayer* sounds, QWidget* parent = nullptr);

 private:
  platform::SoundPlayer* mSounds;
};

#endif
