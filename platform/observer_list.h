#ifndef VELMORA_PLATFORM_OBSERVER_LIST_H
#define VELMORA_PLATFORM_OBSERVER_LIST_H

// The callbacks a platform service tells of its changes, each under the id
// its registration returned, so a screen that goes away can take its own
// callback back.

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace platform {

template <class Arg>
class ObserverList {
 public:
  using Callback = std::function<void(Arg)>;

  int add(Callback c) {
    mEntries.push_back({++mNextId, std::move(c)});
    return mNextId;
  }
  void remove(int id) {
    for (auto it = mEntries.begin(); it != mEntries.end(); ++it)
      if (it->first == id) {
        mEntries.erase(it);
        return;
      }
  }
  size_t size() const { return mEntries.size(); }
  void notify(const Arg& a) const {
    const auto copy = mEntries;  // a callback may remove itself
    for (const auto& e : copy) e.second(a);
  }

 private:
  std::vector<std::pair<int, Callback>> mEntries;
  int mNextId = 0;
};

}  // namespace platform

#endif
