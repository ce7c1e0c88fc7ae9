#ifndef VELMORA_PLATFORM_STOREFRONT_H
#define VELMORA_PLATFORM_STOREFRONT_H

// The accessories shop. It is made at launch with its application key and
// opened by a show-the-shop call; purchases are reported to its delegate.

#include <memory>
#include <string>
#include <vector>

namespace platform {

class UrlOpener;

class StorefrontDelegate {
 public:
  virtual ~StorefrontDelegate() = default;
  virtual void purchaseComplete(const std::string& itemTitle, const std::string& transactionId) = 0;
  virtual void purchaseCanceled() = 0;
  virtual void purchaseFailed(const std::string& itemTitle, int code,
                              const std::string& message) = 0;
};

class Storefront {
 public:
  virtual ~Storefront() = default;
  // Opens the shop. False, with the reason in `unavailable`, when there is
  // no shop (no key or no address) or it could not be opened.
  virtual bool showShop(std::string& unavailable) = 0;
};

// Linux: the shop is a web address from the settings, opened through
// `opener` (which must outlive the storefront). Empty key or address: no shop.
std::unique_ptr<Storefront> makeWebStorefront(const std::string& appKey,
                                              const std::string& address, UrlOpener& opener,
                                              StorefrontDelegate* delegate);

class RecordingStorefront : public Storefront {
 public:
  bool showShop(std::string& unavailable) override {
    ++shown;
    if (!available) unavailable = "the shop is unavailable";
    return available;
  }
  bool available = true;
  int shown = 0;
};

}  // namespace platform

#endif
