#include "platform/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "tests/platform/temp_folder.h"

namespace {

TEST(Files, AtomicWritesReplaceOrRefuseAndLeaveNoTemporaries) {
  const TempFolder folder;
  const std::string dir = folder.path();
  ASSERT_FALSE(dir.empty());
  const std::string path = platform::joinPath(dir, "parking.dat");
  const std::string a = "1.000000,2.000000", b = "3.000000,4.000000";
  ASSERT_TRUE(platform::writeFileAtomically(path, reinterpret_cast<const uint8_t*>(a.data()), a.size()));
  ASSERT_TRUE(platform::writeFileAtomically(path, reinterpret_cast<const uint8_t*>(b.data()), b.size()));
  std::vector<uint8_t> got;
  ASSERT_TRUE(platform::readFile(path, got));
  EXPECT_EQ(std::string(got.begin(), got.end()), b);

  bool existed = false;
  EXPECT_FALSE(platform::writeNewFileAtomically(path, reinterpret_cast<const uint8_t*>(a.data()),
                                                a.size(), &existed));
  EXPECT_TRUE(existed);
  ASSERT_TRUE(platform::readFile(path, got));
  EXPECT_EQ(std::string(got.begin(), got.end()), b);

  std::vector<std::string> names;
  ASSERT_TRUE(platform::listFolder(dir, names));
  EXPECT_EQ(names, std::vector<std::string>{"parking.dat"});
  EXPECT_TRUE(platform::removeFile(path));
  EXPECT_FALSE(platform::fileExists(path));
  EXPECT_FALSE(platform::readFile(path, got));
  EXPECT_FALSE(platform::writeFileAtomically(platform::joinPath(path, "below"),
                                             reinterpret_cast<const uint8_t*>(a.data()), a.size()));
}

TEST(Files, DocumentsFolderDefaultsUnderTheDataHomeAndCanBeMoved) {
  const TempFolder folder;
  const std::string dir = folder.path();
  ASSERT_FALSE(dir.empty());
  const char* old = std::getenv("XDG_DATA_HOME");
  const std::string saved = old ? old : "";
  setenv("XDG_DATA_HOME", dir.c_str(), 1);
  EXPECT_EQ(platform::documentsFolder(), dir + "/velmora");
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/velmora"));
  platform::setDocumentsFolder(dir + "/other/docs");
  EXPECT_EQ(platform::documentsFolder(), dir + "/other/docs");
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/other/docs"));
  platform::setDocumentsFolder("");
  if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1); else unsetenv("XDG_DATA_HOME");
}

TEST(Clock, ManualTimeForTests) {
  platform::setManualTime(1700000000, 999999);
  EXPECT_EQ(platform::timeOfDay().seconds, 1700000000);
  EXPECT_EQ(platform::timeOfDay().micros, 999999);
  platform::advanceManualTimeMillis(1);
  EXPECT_EQ(platform::timeOfDay().seconds, 1700000001);
  EXPECT_EQ(platform::timeOfDay().micros, 999);
  platform::useSystemTime();
  EXPECT_GT(platform::timeOfDay().seconds, 1700000000);
}

}  // namespace
