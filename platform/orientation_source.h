#ifndef VELMORA_PLATFORM_ORIENTATION_SOURCE_H
#define VELMORA_PLATFORM_ORIENTATION_SOURCE_H

// How the device is held. A desktop has no motion sensor: the default source
// reports landscape with the home button on the right and never changes;
// tests drive a scripted one.

#include <functional>
#include <vector>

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
  int addListener(Listener l) {
    mListeners.push_back({++mNextId, std::move(l)});
    return mNextId;
  }
  void removeListener(int id) {
    for (auto it = mListeners.begin(); it != mListeners.end(); ++it)
      if (it->first == id) {
        mListeners.erase(it);
        return;
      }
  }

 protected:
  void change(DeviceOrientation o) {
    if (o == mOrientation) return;
    mOrientation = o;
    auto copy = mListeners;  // a listener may remove itself
    for (auto& l : copy) l.second(o);
  }

 private:
  DeviceOrientation mOrientation = DeviceOrientation::LandscapeHomeRight;
  std::vector<std::pair<int, Listener>> mListeners;
  int mNextId = 0;
};

// The desktop's fixed landscape, and the tests' hand-turned device.
class ScriptedOrientationSource : public OrientationSource {
 public:
  void turn(DeviceOrientation o) { change(o); }
};

}  // namespace platform

#endif
