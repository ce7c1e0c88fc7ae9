#ifndef VELMORA_TESTS_PLATFORM_CAPTURE_TEST_DIR_H
#define VELMORA_TESTS_PLATFORM_CAPTURE_TEST_DIR_H

// A fresh temporary folder per test, removed afterwards.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/platform/temp_folder.h"

namespace velmora {

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    dir_ = folder_.path();
  }
  std::string path(const std::string& name) const { return folder_.file(name); }
  void writeText(const std::string& name, const std::string& text) const {
    folder_.writeText(name, text);
  }
  TempFolder folder_;
  std::filesystem::path dir_;
};

}  // namespace velmora

#endif
