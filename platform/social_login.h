#ifndef VELMORA_PLATFORM_SOCIAL_LOGIN_H
#define VELMORA_PLATFORM_SOCIAL_LOGIN_H

// The social-network login client the app forwards activation, termination
// and opened URLs to. Linux has no provider unless one is configured.

#include <memory>
#include <string>
#include <vector>

namespace platform {

class SocialLogin {
 public:
  virtual ~SocialLogin() = default;
  virtual bool available() const = 0;
  virtual void applicationDidBecomeActive() = 0;
  virtual void close() = 0;
  // True when the URL was the provider's and was handled.
  virtual bool handleOpenURL(const std::string& url) = 0;
};

// Linux: `provider` names the configured provider (empty: none). Without a
// provider nothing is available and no URL is handled.
std::unique_ptr<SocialLogin> makeSocialLogin(const std::string& provider);

class RecordingSocialLogin : public SocialLogin {
 public:
  bool available() const override { return true; }
  void applicationDidBecomeActive() override { calls.push_back("active"); }
  void close() override { calls.push_back("close"); }
  bool handleOpenURL(const std::string& url) override {
    calls.push_back("open " + url);
    return handles;
  }
  bool handles = false;
  std::vector<std::string> calls;
};

}  // namespace platform

#endif
