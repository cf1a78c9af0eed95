#pragma once
// A private registry file for each test: a fresh folder, KESTROVE_REGISTRY pointing into it,
// COM entered on the test's thread, and everything removed afterwards.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/com/ComRuntime.h"
#include "platform/com/Registry.h"
#include "tests/support/ScratchFolder.h"

class TempRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch_.path().string();
    path_ = scratch_ / "registry.json";
    setenv("KESTROVE_REGISTRY", path_.c_str(), 1);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
  }
  void TearDown() override {
    CoUninitialize();
    unsetenv("KESTROVE_REGISTRY");
  }

  std::string FileText() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void WriteFile(const std::string& text) const { std::ofstream(path_, std::ios::binary) << text; }
  RegistryKey Root() const {
    RegistryKey root;
    EXPECT_EQ(RegistryRead(&root), S_OK) << ComLastErrorMessage();
    return root;
  }

  ScratchFolder scratch_;
  std::string dir_;
  std::string path_;
};
