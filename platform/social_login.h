#ifndef VELMORA_PLATFORM_SOCIAL_LOGIN_H
#define VELMORA_PLATFORM_SOCIAL_LOGIN_H

// The social-network login client the app forwards activation, termination
// and opened URLs to. Linux has no login unless a provider's OAuth 2.0
// addresses and client id are configured.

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
  // Starts the provider's login (a login still under way is abandoned).
  // Exactly one of `fetched` (with the user, once one is logged in) and
  // `failed` (with a reason fit for a log: no code, token or secret in it)
  // runs later on the main thread. False, with the reason in `unavailable`
  // and neither run, when no login can start here.
  virtual bool logIn(std::function<void(const SocialUser&)> fetched,
                     std::function<void(const std::string& why)> failed, std::string& unavailable) = 0;
};

// A provider's OAuth 2.0 authorisation-code login, from the settings
// "SocialLoginAuthorizationURL", "SocialLoginTokenURL",
// "SocialLoginUserInfoURL", "SocialLoginClientID" and "SocialLoginScope".
// The app is a public client: it holds no client secret, and PKCE binds the
// code to the login that asked for it.
struct OAuthProvider {
  std::string authorizationUrl;
  std::string tokenUrl;
  std::string userInfoUrl;
  std::string clientId;
  std::string scope;  // may be empty
  // All but the scope are set.
  bool complete() const {
    return !authorizationUrl.empty() && !tokenUrl.empty() && !userInfoUrl.empty() && !clientId.empty();
  }
};

// Linux without a provider's login: `provider` names the configured
// provider (empty: none), whose own URL scheme is still taken as handled;
// nothing is available and logIn() says why it cannot start.
std::unique_ptr<SocialLogin> makeSocialLogin(const std::string& provider);

class UrlOpener;
// The login through the user's browser: the provider's authorisation page
// opens through `opener`, the provider sends the browser back to a
// listener on the loopback interface, the code is exchanged for a token
// (with the PKCE verifier) and the token for the user's record, whose "id"
// and "birthday" are reported. The token is used once and kept nowhere.
// Unavailable unless `oauth` is complete. Needs a running
// QCoreApplication; built with the screens.
std::unique_ptr<SocialLogin> makeOAuthSocialLogin(const std::string& provider,
                                                  const OAuthProvider& oauth, UrlOpener& opener);

class RecordingSocialLogin : public SocialLogin {
 public:
  bool available() const override { return isAvailable; }
  void applicationDidBecomeActive() override { calls.push_back("active"); }
  void close() override { calls.push_back("close"); }
  bool handleOpenURL(const std::string& url) override {
    calls.push_back("open " + url);
    return handles;
  }
  bool logIn(std::function<void(const SocialUser&)> fetched,
             std::function<void(const std::string&)> failed, std::string& unavailable) override {
    calls.push_back("logIn");
    if (!isAvailable) {
      unavailable = "the login service is unavailable";
      return false;
    }
    onUser = std::move(fetched);
    onFailure = std::move(failed);
    return true;
  }
  // The provider reports the user the last logIn() asked for.
  void fetchUser(const SocialUser& user) {
    if (onUser) onUser(user);
  }
  // The last logIn() ends without a user.
  void fail(const std::string& why) {
    if (onFailure) onFailure(why);
  }
  bool isAvailable = true;
  bool handles = false;
  std::function<void(const SocialUser&)> onUser;
  std::function<void(const std::string&)> onFailure;
  std::vector<std::string> calls;
};

}  // namespace platform

#endif
