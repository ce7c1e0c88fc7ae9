#ifndef VELMORA_APP_TELEMETRY_UPLOAD_SERVERS_H
#define VELMORA_APP_TELEMETRY_UPLOAD_SERVERS_H

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>

// What the upload client learns of the statistics servers during the app's
// run: which failed lately, and until when no pass posts to them; and what
// has been said of each already. A new connection is made for every send,
// so this lives with the upload cache the app owns, shared by every pass it
// makes; two caches (two apps, two tests) know nothing of each other.
class UploadServers {
 public:
  // The wait after a server's first failure, and the longest one.
  static constexpr int64_t kFirstBackOffMillis = 30 * 1000;
  static constexpr int64_t kMaxBackOffMillis = 60 * 60 * 1000;

  // The time (ms since 1970) before which no pass posts to `server`; 0 when
  // it is not backing off.
  int64_t backOffUntil(const std::string& server) const;
  // One more failure in a row: the back-off doubles from the first wait up
  // to the longest. The failures so far go to `failures`; the wait set, in
  // ms, is returned.
  int64_t noteTrouble(const std::string& server, int* failures = nullptr);
  // The server answered: its back-off is over.
  void noteAnswered(const std::string& server);
  // True the first time `what` is said of `server`: what holds for every
  // request to a server is logged once, not at each.
  bool firstTimeFor(const std::string& what, const std::string& server);

 private:
  struct BackOff {
    int failures = 0;
    int64_t notBefore = 0;
    int64_t wait = 0;  // how long it was set for
  };
  mutable std::mutex mLock;
  std::map<std::string, BackOff> mBackOff;
  std::set<std::string> mTold;
};

#endif
