#include "app/telemetry/upload_servers.h"

#include <algorithm>

#include "app/telemetry/constants.h"

int64_t UploadServers::backOffUntil(const std::string& server) const {
  std::lock_guard<std::mutex> lock(mLock);
  auto it = mBackOff.find(server);
  if (it == mBackOff.end()) return 0;
  // Further ahead than it was set for: the clock was set back meanwhile,
  // and the wait would last as long again. It is over.
  if (it->second.notBefore - Constants::GetCurrentTime() > it->second.wait) return 0;
  return it->second.notBefore;
}

int64_t UploadServers::noteTrouble(const std::string& server, int* failures) {
  std::lock_guard<std::mutex> lock(mLock);
  BackOff& b = mBackOff[server];
  b.failures = std::min(b.failures + 1, 30);
  int64_t wait = kFirstBackOffMillis;
  for (int i = 1; i < b.failures && wait < kMaxBackOffMillis; ++i) wait *= 2;
  wait = std::min(wait, kMaxBackOffMillis);
  b.notBefore = Constants::GetCurrentTime() + wait;
  b.wait = wait;
  if (failures) *failures = b.failures;
  return wait;
}

void UploadServers::noteAnswered(const std::string& server) {
  std::lock_guard<std::mutex> lock(mLock);
  mBackOff.erase(server);
}

bool UploadServers::firstTimeFor(const std::string& what, const std::string& server) {
  std::lock_guard<std::mutex> lock(mLock);
  return mTold.insert(what + "\n" + server).second;
}
