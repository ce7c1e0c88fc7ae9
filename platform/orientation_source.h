#ifndef VELMORA_PLATFORM_ORIENTATION_SOURCE_H
#define VELMORA_PLATFORM_ORIENTATION_SOURCE_H

// How the device is held. A desktop has no motion sensor: the default source
// reports landscape with the home button on the right and never changes;
// tests drive a scripted one.

#include <functional>
#include <vector>

#include "platform/observer_list.h"

namespace platform {

enum class DeviceOrientation {
  Unknown,
  Portrait,
  PortraitUpsideDown,
  LandscapeHomeRight,
  LandscapeHomeLeft,
  FaceUp,
  FaceDown,
};

class OrientationSource {
 public:
  using Listener = std::function<void(DeviceOrientation)>;
  virtual ~OrientationSource() = default;
  DeviceOrientation orientation() const { return mOrientation; }
  // Every listener hears every change; the returned id removes it again.
  int addListener(Listener l) { return mListeners.add(std::move(l)); }
  void removeListener(int id) { mListeners.remove(id); }
  size_t listenerCount() const { return mListeners.size(); }

 protected:
  void change(DeviceOrientation o) {
    if (o == mOrientation) return;
    mOrientation = o;
    mListeners.notify(o);
  }

 private:
  DeviceOrientation mOrientation = DeviceOrientation::LandscapeHomeRight;
  ObserverList<DeviceOrientation> mListeners;
};

// The desktop's fixed landscape, and the tests' hand-turned device.
class ScriptedOrientationSource : public OrientationSource {
 public:
  void turn(DeviceOrientation o) { change(o); }
};

}  // namespace platform

#endif
