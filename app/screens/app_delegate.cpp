#include "app/screens/app_delegate.h"

#include "app/screens/settings/settings_view_controller.h"
#include "platform/log.h"
#include "platform/settings_store.h"

namespace {

AppDelegate* gShared = nullptr;

std::string setting(const platform::SettingsStore& d, const char* key) {
  return d.stringForKey(key).value_or(std::string());
}

// The second analytics client's fixed launch values.
const char* const kEventCategory = "Velmora iOS";
const char* const kEventLabel = "iOS";
constexpr int kEventValue = 99;
constexpr int kTrackerDispatchSeconds = 10;

}  // namespace

ServiceKeys ServiceKeys::fromSettings(const platform::SettingsStore& d) {
  ServiceKeys k;
  k.analyticsKey = setting(d, "AnalyticsKey");
  k.trackerAccount = setting(d, "AnalyticsTrackerAccount");
  k.crashReporterKey = setting(d, "CrashReporterKey");
  k.storefrontKey = setting(d, "StorefrontKey");
  k.storefrontAddress = setting(d, "StorefrontAddress");
  k.socialProvider = setting(d, "SocialLoginProvider");
  k.socialOAuth.authorizationUrl = setting(d, "SocialLoginAuthorizationURL");
  k.socialOAuth.tokenUrl = setting(d, "SocialLoginTokenURL");
  k.socialOAuth.userInfoUrl = setting(d, "SocialLoginUserInfoURL");
  k.socialOAuth.clientId = setting(d, "SocialLoginClientID");
  k.socialOAuth.scope = setting(d, "SocialLoginScope");
  return k;
}

AppServices AppServices::forLinux(const ServiceKeys& keys) {
  AppServices s;
  s.analytics = platform::makeLogAnalytics("analytics.log");
  s.tracker = platform::makeLogAnalytics("tracker.log");
  s.crashReporter = platform::makeLogCrashReporter();
  s.urlOpener = platform::makeDesktopUrlOpener();
  // The login runs in the user's browser, opened through the URL opener;
  // without its settings only the provider's name is known.
  s.socialLogin = keys.socialOAuth.complete()
                      ? platform::makeOAuthSocialLogin(keys.socialProvider, keys.socialOAuth,
                                                       *s.urlOpener)
                      : platform::makeSocialLogin(keys.socialProvider);
  s.makeStorefront = [](const ServiceKeys& k, platform::UrlOpener& opener,
                        platform::StorefrontDelegate* delegate) {
    return platform::makeWebStorefront(k.storefrontKey, k.storefrontAddress, opener, delegate);
  };
  s.secrets = std::make_unique<platform::KeyringOrThisRun>(platform::makeSecretServiceStore());
  return s;
}

AppDelegate::AppDelegate(AppServices services, ServiceKeys keys, QObject* parent)
    : QObject(parent), mServices(std::move(services)), mKeys(std::move(keys)) {
  gShared = this;
}

AppDelegate::~AppDelegate() {
  if (gShared == this) gShared = nullptr;
}

AppDelegate* AppDelegate::shared() { return gShared; }

bool AppDelegate::didFinishLaunching() {
  platform::logDebug("didFinishLaunchingWithOptions");
  bFromMenuButton = false;
  if (mServices.analytics) mServices.analytics->start(mKeys.analyticsKey, 0);
  if (platform::Analytics* t = mServices.tracker.get()) {
    t->start(mKeys.trackerAccount, kTrackerDispatchSeconds);
    if (!t->setCustomVariable(1, "iOS1", "iv1"))
      platform::logDebug("error in setCustomVariableAtIndex");
    trackEvent("Launch");
    if (!t->trackPageview("/app_entry_point")) platform::logDebug("error in trackPageview");
  }
  if (mServices.crashReporter)
    mServices.crashReporter->start(mKeys.crashReporterKey, {{"myKey", "myObject"}}, false);
  if (mServices.makeStorefront && mServices.urlOpener)
    shop = mServices.makeStorefront(mKeys, *mServices.urlOpener, this);
  if (mServices.secrets)
    mServices.secrets->adoptOldClearFile(
        secureSettingsPathFor(platform::SettingsStore::standard().path()));
  return true;
}

void AppDelegate::willResignActive() { platform::logDebug("applicationWillResignActive"); }

void AppDelegate::didEnterBackground() { platform::logDebug("applicationDidEnterBackground"); }

void AppDelegate::didBecomeActive() {
  if (mServices.socialLogin) mServices.socialLogin->applicationDidBecomeActive();
}

void AppDelegate::willTerminate() {
  platform::logDebug("applicationWillTerminate");
  if (mServices.tracker) mServices.tracker->stop();
  if (mServices.socialLogin) mServices.socialLogin->close();
}

bool AppDelegate::openURL(const std::string& url) {
  return mServices.socialLogin && mServices.socialLogin->handleOpenURL(url);
}

bool AppDelegate::trackEvent(const std::string& action) {
  platform::Analytics* t = mServices.tracker.get();
  if (t && t->trackEvent(kEventCategory, action, kEventLabel, kEventValue)) return true;
  platform::logDebug("error in trackEvent");
  return false;
}

void AppDelegate::purchaseComplete(const std::string& itemTitle, const std::string& transactionId) {
  platform::logLine("Purchase complete: %s with transaction ID: %s", itemTitle.c_str(),
                    transactionId.c_str());
}

void AppDelegate::purchaseCanceled() { platform::logLine("Purchase canceled"); }

void AppDelegate::purchaseFailed(const std::string& itemTitle, int, const std::string& message) {
  platform::logLine("Purchase failed: %s with error: %s", itemTitle.c_str(), message.c_str());
}
