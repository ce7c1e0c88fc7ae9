/*
 * Gives each test its own folder under the system temporary directory. The folder is named by
 * process id and test name, so runs and tests do not collide. SetUp creates it and TearDown
 * removes it, with errors ignored. path and writeText address files inside it.
 */
#ifndef VELMORA_TESTS_PLATFORM_CAPTURE_TEST_DIR_H
#define VELMORA_TESTS_PLATFORM_CAPTURE_TEST_DIR_H

// A fresh temporary folder per test, removed afterwards.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace velmora {

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("velmora_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  void writeText(const std::string& name, const std::string& text) const {
    std::ofstream(path(name), std::ios::binary) << text;
  }
  std::filesystem::path dir_;
};

}  // namespace velmora

#endif
