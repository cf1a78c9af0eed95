#pragma once
// What the log's test files share: a fixed clock, the message box captured, the file read whole,
// and the fixture that gives each test its own folder, settings and host registration.

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hostapp/company/HostApplication.h"
#include "hostapp/varnel/VarnelSettings.h"
#include "logging/CNALogger.h"
#include "platform/Crt.h"
#include "platform/CrtFile.h"
#include "platform/WinUser.h"
#include "platform/com/ComRuntime.h"
#include "tests/support/ScratchFolder.h"

namespace logging_test {

// Wed Mar 02 09:15:27 2016 UTC.
inline std::int64_t FixedTime() { return 1456910127; }
inline constexpr char kStamp[] = "Wed Mar 02 09:15:27 2016\r\n";
inline constexpr char kContext[] = "Kestrove:CNA_Kestrove::RetreiveCompanyUID(OLAString*)";

struct Box {
  HWND owner;
  std::string text;
  std::string caption;
  UINT type;
};
inline std::vector<Box> g_boxes;
inline int CaptureBox(HWND owner, const char* text, const char* caption, UINT type) {
  g_boxes.push_back({owner, text, caption, type});
  return IDOK;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// A Windows-form absolute path for a native one: "/tmp/x/" gives "\tmp\x\".
inline std::string Win(std::string native) {
  for (char& c : native)
    if (c == '/') c = '\\';
  return native;
}

class CNALoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CrtSetEnv("TZ", "UTC");
    tzset();
    dir_ = scratch_.path();
    scratch_.Enter();
    CrtSetTimeSource(&FixedTime);
    SetMessageBoxSink(&CaptureBox);
    g_boxes.clear();
    CoInitialize(nullptr);
    Varnel::VarnelSettings::Reset();
    CNALogger::ReleasePaths();
  }
  void TearDown() override {
    HostApp::RevokeHostClassObjects();
    CNALogger::ReleasePaths();
    Varnel::VarnelSettings::Reset();
    CoUninitialize();
    ClearStandInWindows();
    SetMessageBoxSink(nullptr);
    CrtSetTimeSource(nullptr);
    CrtSetDriveRoot(nullptr);
  }

  // The host names `folder` (Windows form) as its log folder.
  void HostFolder(const std::string& folder) {
    Varnel::VarnelSettings::SetLogFolder(folder.c_str());
    ASSERT_EQ(HostApp::RegisterHostClassObjects(), S_OK);
  }
  void SetContextSwitch(bool on) {
    Varnel::VarnelSettings::SetSwitch("ZRSSettings", "NetworkAdapter.EnableLogContext", on);
  }

  ScratchFolder scratch_;
  std::filesystem::path dir_;
};

}  // namespace logging_test
