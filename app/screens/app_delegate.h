#ifndef VELMORA_APP_SCREENS_APP_DELEGATE_H
#define VELMORA_APP_SCREENS_APP_DELEGATE_H

// The application delegate: starts the outside services when launching has
// finished, holds the window, the storefront and the flags the companion
// screens and the driving screen use to tell where a screen was opened from.

#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "platform/analytics.h"
#include "platform/crash_reporter.h"
#include "platform/secret_store.h"
#include "platform/social_login.h"
#include "platform/storefront.h"
#include "platform/url_opener.h"

namespace platform {
class SettingsStore;
}
class QWidget;

// The outside services' keys and addresses. They are settings, never built
// in: a service whose key is missing stays off.
struct ServiceKeys {
  std::string analyticsKey;      // "AnalyticsKey": first analytics client
  std::string trackerAccount;    // "AnalyticsTrackerAccount": second client
  std::string crashReporterKey;  // "CrashReporterKey"
  std::string storefrontKey;     // "StorefrontKey"
  std::string storefrontAddress; // "StorefrontAddress": the shop's web address
  std::string socialProvider;    // "SocialLoginProvider"
  // "SocialLoginAuthorizationURL", "SocialLoginTokenURL",
  // "SocialLoginUserInfoURL", "SocialLoginClientID", "SocialLoginScope"
  platform::OAuthProvider socialOAuth;

  static ServiceKeys fromSettings(const platform::SettingsStore& defaults);
};

// The services the delegate starts; tests hand in recording ones.
struct AppServices {
  std::unique_ptr<platform::Analytics> analytics;
  std::unique_ptr<platform::Analytics> tracker;
  std::unique_ptr<platform::CrashReporter> crashReporter;
  std::unique_ptr<platform::UrlOpener> urlOpener;
  // Uses the opener above, so it goes first.
  std::unique_ptr<platform::SocialLogin> socialLogin;
  // Makes the shop from its key and address (the Linux one opens the
  // address with the URL opener).
  std::function<std::unique_ptr<platform::Storefront>(const ServiceKeys&, platform::UrlOpener&,
                                                      platform::StorefrontDelegate*)>
      makeStorefront;
  // The settings screen's secure fields (the account password).
  std::unique_ptr<platform::KeyringOrThisRun> secrets;

  // Log-file analytics and crash reporter, the desktop's URL opener, the web
  // shop, the configured social-login provider and the desktop's keyring
  // (kept for this run only where none answers).
  static AppServices forLinux(const ServiceKeys& keys);
};

class AppDelegate : public QObject, public platform::StorefrontDelegate {
  Q_OBJECT

 public:
  AppDelegate(AppServices services, ServiceKeys keys, QObject* parent = nullptr);
  ~AppDelegate() override;

  // The delegate of the running application (the last one made).
  static AppDelegate* shared();

  bool bFromMenuButton = false;
  bool bDontShowOrientationAlert = false;
  bool bFromEula = false;
  QWidget* window = nullptr;
  std::unique_ptr<platform::Storefront> shop;

  // Also moves the secrets an earlier version kept in clear beside the
  // settings file into the secret store.
  bool didFinishLaunching();
  void willResignActive();
  void didEnterBackground();
  void willEnterForeground() {}
  void didBecomeActive();
  void willTerminate();
  bool openURL(const std::string& url);
  // Sends one of the system's usage events (the launch's category, label
  // and value) through the second analytics client; a failure is logged as
  // "error in trackEvent". False when it was not sent.
  bool trackEvent(const std::string& action);

  void purchaseComplete(const std::string& itemTitle, const std::string& transactionId) override;
  void purchaseCanceled() override;
  void purchaseFailed(const std::string& itemTitle, int code, const std::string& message) override;

  AppServices& services() { return mServices; }


 private:
  AppServices mServices;
  ServiceKeys mKeys;
};

#endif
