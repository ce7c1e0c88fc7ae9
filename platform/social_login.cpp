#include "platform/social_login.h"

namespace platform {
namespace {

// A configured provider is named, but no login flow exists on Linux yet:
// it reports itself available and handles only URLs of its own scheme.
class NamedSocialLogin : public SocialLogin {
 public:
  explicit NamedSocialLogin(std::string provider) : mScheme(std::move(provider) + "://") {}
  bool available() const override { return mScheme.size() > 3; }
  void applicationDidBecomeActive() override {}
  void close() override {}
  bool handleOpenURL(const std::string& url) override {
    return available() && url.compare(0, mScheme.size(), mScheme) == 0;
  }
  bool logIn(std::function<void(const SocialUser&)>, std::string& unavailable) override {
    unavailable = available() ? "the login service is not available on this system"
                              : "the login service is unavailable: no provider is configured";
    return false;
  }

 private:
  std::string mScheme;
};

}  // namespace

std::unique_ptr<SocialLogin> makeSocialLogin(const std::string& provider) {
  return std::make_unique<NamedSocialLogin>(provider);
}

}  // namespace platform
