#pragma once
// The command's library playing the host in the test's own process: a scratch registry with
// the shipped modules, one log folder for the whole suite (a loaded adapter keeps the log path
// it settled first) and a new company file with the identifier `kUid`, not yet open.

#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "hostapp/varnel/VarnelSettings.h"
#include "logging/CNALogger.h"
#include "tests/support/ScratchFolder.h"
#include "tools/HostSession.h"
#include "tools/KestrovePaths.h"
#include "tools/ShippedModules.h"

class LibraryHostTest : public ::testing::Test {
 protected:
  static constexpr const char* kUid = "{5B0E7C3A-1F24-4D8B-9A61-C2E4F7A90D13}";

  static void SetUpTestSuite() {
    ::unsetenv(KestroveTool::kSettingsVariable);
    s_logs = new ScratchFolder();
  }
  static void TearDownTestSuite() {
    delete s_logs;
    s_logs = nullptr;
  }
  void SetUp() override {
    KestroveTool::SetEnvironment(KestroveTool::kRegistryVariable, m_scratch / "registry.json");
    std::string why;
    ASSERT_EQ(KestroveTool::RegisterShippedModules(KestroveTool::ShippedModuleFolder(), true, &why), S_OK) << why;
    Varnel::VarnelSettings::Reset();
    Varnel::VarnelSettings::SetLogFolder((s_logs->path().string() + "/").c_str());
    std::error_code ec;
    std::filesystem::remove(LogFile(), ec);
    CNALogger::ReleasePaths();
    std::string created;
    ASSERT_EQ(KestroveTool::CreateCompanyFile(Company(), kUid, &created, &why), S_OK) << why;
  }
  void TearDown() override {
    Varnel::VarnelSettings::Reset();
    ::unsetenv(KestroveTool::kRegistryVariable);
  }

  std::string Company() const { return m_scratch / "company.kco"; }
  static std::string LogFile() { return (s_logs->path() / "NALog.log").string(); }

  static inline ScratchFolder* s_logs = nullptr;
  ScratchFolder m_scratch;
};
