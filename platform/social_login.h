#ifndef VELMORA_PLATFORM_SOCIAL_LOGIN_H
#define VELMORA_PLATFORM_SOCIAL_LOGIN_H

// The social-network login client the app forwards activation, termination
// and opened URLs to. Linux has no provider unless one is configured.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// The logged-in user as the provider delivers it; the app stores both
// texts unchanged.
struct SocialUser {
  std::string id;
  std::string birthday;
};

class SocialLogin {
 public:
  virtual ~SocialLogin() = default;
  virtual bool available() const = 0;
  virtual void applicationDidBecomeActive() = 0;
  virtual void close() = 0;
  // True when the URL was the provider's and was handled.
  virtual bool handleOpenURL(const std::string& url) = 0;
  // Starts the provider's login; `fetched` runs on the main thread with the
  // user once one is logged in. False, with the reason in `unavailable`,
  // when no login can start here.
  virtual bool logIn(std::function<void(const SocialUser&)> fetched, std::string& unavailable) = 0;
};

// Linux: `provider` names the configured provider (empty: none). Without a
// provider nothing is available and no URL is handled; no provider's login
// flow runs on Linux, so logIn() always says why it cannot start.
std::unique_ptr<SocialLogin> makeSocialLogin(const std::string& provider);

class RecordingSocialLogin : public SocialLogin {
 public:
  bool available() const override { return isAvailable; }
  void applicationDidBecomeActive() override { calls.push_back("active"); }
  void close() override { calls.push_back("close"); }
  bool handleOpenURL(const std::string& url) override {
    calls.push_back("open " + url);
    return handles;
  }
  bool logIn(std::function<void(const SocialUser&)> fetched, std::string& unavailable) override {
    calls.push_back("logIn");
    if (!isAvailable) {
      unavailable = "the login service is unavailable";
      return false;
    }
    onUser = std::move(fetched);
    return true;
  }
  // The provider reports the user the last logIn() asked for.
  void fetchUser(const SocialUser& user) {
    if (onUser) onUser(user);
  }
  bool isAvailable = true;
  bool handles = false;
  std::function<void(const SocialUser&)> onUser;
  std::vector<std::string> calls;
};

}  // namespace platform

#endif
