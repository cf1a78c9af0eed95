#pragma once
// A private registry file for each test (TestRegistry: a fresh folder, KESTROVE_REGISTRY pointing
// into it), COM entered on the test's thread, and the file's own text at hand.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/Crt.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/Registry.h"
#include "tests/support/TestRegistry.h"

class TempRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CoInitialize(nullptr), S_OK); }
  void TearDown() override { CoUninitialize(); }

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

  TestRegistry registry_;
  std::string dir_ = registry_.Folder().string();
  // The file TestRegistry names in KESTROVE_REGISTRY.
  std::string path_ = CrtGetEnv("KESTROVE_REGISTRY");
};
