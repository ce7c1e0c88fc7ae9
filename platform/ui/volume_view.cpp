#include "platform/ui/volume_view.h"

#include <cmath>

#include "platform/sound_player.h"

VolumeView::VolumeView(platform::SoundPlayer* sounds, QWidget* parent)
    : QSlider(Qt::Horizontal, parent), mSounds(sounds) {
  setRange(0, kSteps);
  setFocusPolicy(Qt::NoFocus);
  setEnabled(sounds != nullptr);
  if (sounds) setValue(static_cast<int>(std::lround(sounds->volume() * kSteps)));
  connect(this, &QSlider::valueChanged, this, [this](int v) {
    if (mSounds) mSounds->setVolume(static_cast<float>(v) / kSteps);
  });
}
