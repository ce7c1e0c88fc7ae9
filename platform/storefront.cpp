#include "platform/storefront.h"

#include "platform/url_opener.h"

namespace platform {
namespace {

class WebStorefront : public Storefront {
 public:
  WebStorefront(std::string appKey, std::string address, UrlOpener& opener)
      : mAppKey(std::move(appKey)), mAddress(std::move(address)), mOpener(opener) {}

  bool showShop(std::string& unavailable) override {
    if (mAppKey.empty() || mAddress.empty()) {
      unavailable =
          "the shop is unavailable: no shop is configured (\"StorefrontKey\" and "
          "\"StorefrontAddress\" in the settings)";
      return false;
    }
    if (!mOpener.openURL(mAddress)) {
      unavailable = "the shop is unavailable: " + mAddress + " could not be opened";
      return false;
    }
    return true;
  }

 private:
  std::string mAppKey;
  std::string mAddress;
  UrlOpener& mOpener;
};

}  // namespace

// A web shop reports no purchases back to the app; the delegate is kept in
// the signature for backends that do.
std::unique_ptr<Storefront> makeWebStorefront(const std::string& appKey,
                                              const std::string& address, UrlOpener& opener,
                                              StorefrontDelegate* /*delegate*/) {
  return std::make_unique<WebStorefront>(appKey, address, opener);
}

}  // namespace platform
