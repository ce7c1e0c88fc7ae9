#include "platform/social_login.h"

namespace platform {
namespace {

// A provider is named but its login is not configured: only URLs of its
// own scheme are taken, and no login can start.
class NamedSocialLogin : public SocialLogin {
 public:
  explicit NamedSocialLogin(std::string provider) : mScheme(std::move(provider) + "://") {}
  bool available() const override { return false; }
  void applicationDidBecomeActive() override {}
  void close() override {}
  bool handleOpenURL(const std::string& url) override {
    return mScheme.size() > 3 && url.compare(0, mScheme.size(), mScheme) == 0;
  }
  bool logIn(std::function<void(const SocialUser&)>, std::function<void(const std::string&)>,
             std::string& unavailable) override {
    unavailable = mScheme.size() > 3
                      ? "the login service is unavailable: its addresses and client id are not set"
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
