// The Linux stand-ins of the outside services: each is off without its key
// or configuration and records what it would send in the documents folder.

#include <gtest/gtest.h>

#include <string>

#include "platform/analytics.h"
#include "platform/crash_reporter.h"
#include "platform/files.h"
#include "platform/photo_library.h"
#include "platform/social_login.h"
#include "platform/storefront.h"
#include "platform/url_opener.h"
#include "temp_folder.h"

namespace {

class Services : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    platform::setDocumentsFolder(dir.path());
  }
  void TearDown() override { platform::setDocumentsFolder(""); }
  TempFolder dir;
};

TEST_F(Services, AnalyticsWithoutAKeyIsOffAndWritesNothing) {
  auto a = platform::makeLogAnalytics("analytics.log");
  EXPECT_FALSE(a->start("", 10));
  EXPECT_FALSE(a->setCustomVariable(1, "iOS1", "iv1"));
  EXPECT_FALSE(a->trackEvent("Velmora iOS", "Launch", "iOS", 99));
  EXPECT_FALSE(a->trackPageview("/app_entry_point"));
  EXPECT_FALSE(platform::fileExists(dir.file("analytics.log")));
}

TEST_F(Services, AnalyticsWithAKeyLogsEachCallButNeverTheKey) {
  auto a = platform::makeLogAnalytics("analytics.log");
  ASSERT_TRUE(a->start("SECRETKEY123", 10));
  EXPECT_TRUE(a->trackEvent("Velmora iOS", "Launch", "iOS", 99));
  EXPECT_TRUE(a->trackPageview("/app_entry_point"));
  a->stop();
  EXPECT_FALSE(a->trackPageview("/after_stop"));
  const std::string log = fileText(dir.file("analytics.log"));
  EXPECT_NE(log.find("event Velmora iOS / Launch / iOS / 99\n"), std::string::npos);
  EXPECT_NE(log.find("page /app_entry_point\n"), std::string::npos);
  EXPECT_EQ(log.find("after_stop"), std::string::npos);
  EXPECT_EQ(log.find("SECRETKEY123"), std::string::npos);
}

TEST_F(Services, CrashReporterNeedsItsKey) {
  auto c = platform::makeLogCrashReporter();
  EXPECT_FALSE(c->start("", {{"myKey", "myObject"}}, false));
  EXPECT_FALSE(platform::fileExists(dir.file("crashreporter.log")));
  EXPECT_TRUE(c->start("0a1b2c3d", {{"myKey", "myObject"}}, false));
  const std::string log = fileText(dir.file("crashreporter.log"));
  EXPECT_NE(log.find("myKey=myObject"), std::string::npos);
  EXPECT_EQ(log.find("0a1b2c3d"), std::string::npos);
}

TEST_F(Services, StorefrontOpensItsAddressOrSaysItIsUnavailable) {
  platform::RecordingUrlOpener opener;
  const struct {
    const char* key;
    const char* address;
    bool opens;
    bool shown;
  } cases[] = {
      {"", "https://shop.example/velmora", true, false},
      {"0123456789abcdef0123456789abcdef01234567", "", true, false},
      {"0123456789abcdef0123456789abcdef01234567", "https://shop.example/velmora", true, true},
      {"0123456789abcdef0123456789abcdef01234567", "https://shop.example/velmora", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.address);
    opener.opened.clear();
    opener.answer = c.opens;
    auto shop = platform::makeWebStorefront(c.key, c.address, opener, nullptr);
    std::string why;
    EXPECT_EQ(shop->showShop(why), c.shown);
    EXPECT_EQ(why.empty(), c.shown);
    if (*c.key && *c.address) {
      ASSERT_EQ(opener.opened.size(), 1u);
      EXPECT_EQ(opener.opened[0], c.address);
    } else {
      EXPECT_TRUE(opener.opened.empty());
    }
  }
}

TEST_F(Services, SocialLoginHasNoProviderUnlessConfigured) {
  auto none = platform::makeSocialLogin("");
  EXPECT_FALSE(none->available());
  EXPECT_FALSE(none->handleOpenURL("fb12345://authorize"));
  // A provider's name alone is no login: its scheme is handled, but
  // without its OAuth settings no login can start.
  auto fb = platform::makeSocialLogin("fb12345");
  EXPECT_FALSE(fb->available());
  EXPECT_TRUE(fb->handleOpenURL("fb12345://authorize"));
  EXPECT_FALSE(fb->handleOpenURL("tel://123"));
  for (auto* client : {none.get(), fb.get()}) {
    std::string why;
    bool ended = false;
    EXPECT_FALSE(client->logIn([&](const platform::SocialUser&) { ended = true; },
                               [&](const std::string&) { ended = true; }, why));
    EXPECT_NE(why.find("unavailable"), std::string::npos);
    EXPECT_FALSE(ended);
  }
}

TEST_F(Services, PhotoLibraryAddsPicturesWithoutReplacingAny) {
  const std::string album = dir.file("Pictures/Velmora");
  ASSERT_TRUE(platform::makeFolders(album));
  dir.writeText("Pictures/Velmora/snapshot-1.jpg", "older");
  auto photos = platform::makeFolderPhotoLibrary(album);
  const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xD9};
  EXPECT_TRUE(photos->saveJpeg(jpeg));
  EXPECT_TRUE(photos->saveJpeg(jpeg));
  EXPECT_FALSE(photos->saveJpeg({}));
  EXPECT_EQ(fileText(album + "/snapshot-1.jpg"), "older");
  EXPECT_EQ(fileText(album + "/snapshot-2.jpg").size(), 4u);
  EXPECT_EQ(fileText(album + "/snapshot-3.jpg").size(), 4u);
}

TEST_F(Services, PhotoLibraryTakesMoviesWithoutReplacingAny) {
  const std::string album = dir.file("Pictures/Velmora");
  ASSERT_TRUE(platform::makeFolders(album));
  dir.writeText("Pictures/Velmora/movie-1.mov", "older");
  auto photos = platform::makeFolderPhotoLibrary(album);
  dir.writeText("Movie.MOV", "a finished movie");
  std::string error;
  ASSERT_TRUE(photos->saveMovie(dir.file("Movie.MOV"), error)) << error;
  EXPECT_EQ(fileText(album + "/movie-1.mov"), "older");
  EXPECT_EQ(fileText(album + "/movie-2.mov"), "a finished movie");
  EXPECT_FALSE(platform::fileExists(dir.file("Movie.MOV")));  // taken, not copied
  // A movie that is not there is refused with the reason.
  EXPECT_FALSE(photos->saveMovie(dir.file("Movie.MOV"), error));
  EXPECT_NE(error.find("Movie.MOV"), std::string::npos);
}

}  // namespace
