#include "host/VarnelAccess.h"
#include "hostapp/varnel/VarnelSettings.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Crt.h"
#include "platform/WinBase.h"

namespace {

using Varnel::VarnelAccess;
using Varnel::VarnelSettings;

constexpr const char* kDefaultUrl = "https://kes.example.com/recon/upload";

class VarnelTest : public ::testing::Test {
 protected:
  void SetUp() override { VarnelSettings::Reset(); }
  void TearDown() override { VarnelSettings::Reset(); }

  /// Writes `text` into a fresh settings file and returns its path.
  std::string WriteFile(const std::string& text) {
    const std::string path = scratch_ / ("settings" + std::to_string(++files_) + ".ini");
    std::ofstream(path) << text;
    return path;
  }

  static bool Switch(const char* section, const char* key) {
    return VarnelAccess::GetFeatureParamAsBool(section, key, nullptr);
  }

 private:
  ScratchFolder scratch_;
  int files_ = 0;
};

// Catches missing or wrong built-in defaults, which the component depends on with no file at all.
TEST_F(VarnelTest, BuiltInDefaults) {
  EXPECT_STREQ(VarnelAccess::GetURLAddress("KES.UploadURL").c_str(), kDefaultUrl);
  EXPECT_TRUE(Switch("ZRSSettings", "NetworkAdapter.EnableLogContext"));
  EXPECT_TRUE(Switch("ZRSSettings", "NetworkAdapter.IndentXML"));
  EXPECT_EQ(VarnelSettings::LogFolder(), "");
}

// Catches an unset switch reading as on, a default argument ignored, and crashes on null texts.
TEST_F(VarnelTest, UnknownNamesAndNullArguments) {
  EXPECT_FALSE(Switch("ZRSSettings", "NetworkAdapter.Unknown"));
  EXPECT_FALSE(Switch("OtherSection", "NetworkAdapter.IndentXML"));
  EXPECT_TRUE(VarnelAccess::GetFeatureParamAsBool("ZRSSettings", "NetworkAdapter.Unknown", "yes"));
  EXPECT_FALSE(VarnelAccess::GetFeatureParamAsBool("ZRSSettings", "NetworkAdapter.Unknown", "bogus"));
  // A stored switch wins over the caller's default.
  EXPECT_TRUE(VarnelAccess::GetFeatureParamAsBool("ZRSSettings", "NetworkAdapter.IndentXML", "off"));
  EXPECT_FALSE(VarnelAccess::GetFeatureParamAsBool(nullptr, "NetworkAdapter.IndentXML", nullptr));
  EXPECT_FALSE(VarnelAccess::GetFeatureParamAsBool("ZRSSettings", nullptr, nullptr));
  EXPECT_STREQ(VarnelAccess::GetURLAddress("No.Such.Key").c_str(), "");
  EXPECT_STREQ(VarnelAccess::GetURLAddress(nullptr).c_str(), "");
}

// Catches setters that do not reach the readers, or a Reset that keeps earlier changes.
TEST_F(VarnelTest, SettersAndReset) {
  VarnelSettings::SetURL("KES.UploadURL", "https://other.example/u");
  VarnelSettings::SetURL("Another.URL", nullptr);
  VarnelSettings::SetSwitch("ZRSSettings", "NetworkAdapter.IndentXML", false);
  VarnelSettings::SetSwitch("Extra", "Flag", true);
  VarnelSettings::SetLogFolder("C:\\Logs");
  EXPECT_STREQ(VarnelAccess::GetURLAddress("KES.UploadURL").c_str(), "https://other.example/u");
  EXPECT_STREQ(VarnelAccess::GetURLAddress("Another.URL").c_str(), "");
  EXPECT_FALSE(Switch("ZRSSettings", "NetworkAdapter.IndentXML"));
  EXPECT_TRUE(Switch("Extra", "Flag"));
  EXPECT_EQ(VarnelSettings::LogFolder(), "C:\\Logs");

  VarnelSettings::Reset();
  EXPECT_STREQ(VarnelAccess::GetURLAddress("KES.UploadURL").c_str(), kDefaultUrl);
  EXPECT_TRUE(Switch("ZRSSettings", "NetworkAdapter.IndentXML"));
  EXPECT_FALSE(Switch("Extra", "Flag"));
  EXPECT_EQ(VarnelSettings::LogFolder(), "");
}

// Catches a lookup answering with a neighbour: many switches whose names differ in one inner
// character, with alternating states, each read back (also in another case spelling).
TEST_F(VarnelTest, ManySimilarSwitchesKeepTheirOwnState) {
  std::vector<std::string> keys;
  for (char c = 'A'; c <= 'Z'; ++c) keys.push_back(std::string("Net") + c + "work.Switch");
  for (std::size_t i = 0; i < keys.size(); ++i) {
    VarnelSettings::SetSwitch("ZRSSettings", keys[i].c_str(), i % 2 == 0);
    VarnelSettings::SetSwitch("ZRSSettingz", keys[i].c_str(), i % 2 != 0);
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    std::string lower = keys[i];
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(Switch("ZRSSettings", keys[i].c_str()), i % 2 == 0) << keys[i];
    EXPECT_EQ(Switch("zrssettings", lower.c_str()), i % 2 == 0) << lower;
    EXPECT_EQ(Switch("ZRSSettingz", keys[i].c_str()), i % 2 != 0) << keys[i];
  }
  EXPECT_TRUE(Switch("ZRSSettings", "NetworkAdapter.IndentXML"));
}

// Catches a misread layout: sections, case-insensitive names, comments, last value winning,
// defaults kept for what the file leaves out.
TEST_F(VarnelTest, LoadFileLayout) {
  const std::string path = WriteFile(
      "; host settings\n"
      "# another comment\n"
      "[URLs]\n"
      "Status.URL = https://status.example/s?a=1&b=2\n"
      "[host]\n"
      "logfolder = C:\\Host\\Logs\n"
      "Unrelated = ignored\n"
      "[ZRSSettings]\n"
      "NetworkAdapter.IndentXML = off\n"
      "networkadapter.indentxml = OFF\n"
      "[Feature Flags]\n"
      "Beta = Yes\n");
  ASSERT_TRUE(VarnelSettings::LoadFile(path.c_str()));
  EXPECT_STREQ(VarnelAccess::GetURLAddress("Status.URL").c_str(), "https://status.example/s?a=1&b=2");
  EXPECT_STREQ(VarnelAccess::GetURLAddress("status.url").c_str(), "https://status.example/s?a=1&b=2");
  EXPECT_STREQ(VarnelAccess::GetURLAddress("KES.UploadURL").c_str(), kDefaultUrl);
  EXPECT_EQ(VarnelSettings::LogFolder(), "C:\\Host\\Logs");
  EXPECT_FALSE(Switch("ZRSSettings", "NetworkAdapter.IndentXML"));
  EXPECT_FALSE(Switch("zrssettings", "NETWORKADAPTER.INDENTXML"));
  EXPECT_TRUE(Switch("ZRSSettings", "NetworkAdapter.EnableLogContext"));
  EXPECT_TRUE(Switch("Feature Flags", "Beta"));
}

// Catches a boolean spelling not accepted or read the wrong way round.
TEST_F(VarnelTest, BooleanSpellings) {
  const std::pair<const char*, bool> spellings[] = {
      {"true", true},   {"TRUE", true},   {"1", true},  {"yes", true}, {"On", true},
      {"false", false}, {"False", false}, {"0", false}, {"NO", false}, {"off", false},
  };
  for (const auto& [text, expected] : spellings) {
    // Start from the opposite state so a value that is not applied shows.
    VarnelSettings::SetSwitch("S", "K", !expected);
    const std::string path = WriteFile(std::string("[S]\nK = ") + text + "\n");
    ASSERT_TRUE(VarnelSettings::LoadFile(path.c_str())) << text;
    EXPECT_EQ(Switch("S", "K"), expected) << text;
  }
}

// Catches an invalid or missing file being partly applied, or reported as loaded.
TEST_F(VarnelTest, InvalidFilesChangeNothing) {
  const char* bodies[] = {
      "orphan = 1\n[URLs]\nKES.UploadURL = https://bad.example\n",                // outside any section
      "[URLs]\nKES.UploadURL = https://bad.example\n[ZRSSettings]\nX = maybe\n",  // not a boolean
      "[URLs]\nKES.UploadURL = https://bad.example\nno equals sign here\n",       // malformed line
      "[URLs\nKES.UploadURL = https://bad.example\n",                             // unclosed section
  };
  VarnelSettings::SetSwitch("ZRSSettings", "NetworkAdapter.IndentXML", false);
  for (const char* body : bodies) {
    const std::string path = WriteFile(body);
    EXPECT_FALSE(VarnelSettings::LoadFile(path.c_str())) << body;
    EXPECT_STREQ(VarnelAccess::GetURLAddress("KES.UploadURL").c_str(), kDefaultUrl) << body;
    EXPECT_FALSE(Switch("ZRSSettings", "NetworkAdapter.IndentXML")) << body;
  }
  EXPECT_FALSE(VarnelSettings::LoadFile(nullptr));
  EXPECT_FALSE(VarnelSettings::LoadFile("/nonexistent/dir/settings.ini"));
}

// Catches long lines cut or refused (a long home folder, address or comment once made the file
// the command wrote itself invalid), and entries and faults reported at the wrong line after a
// long line.
TEST_F(VarnelTest, LinesOfAnyLengthAndTheirNumbers) {
  const std::string url = "https://kes.example.com/" + std::string(100000, 'u');
  const std::string folder = "/home/" + std::string(300, 'h') + "/logs/";
  const std::string path =
      WriteFile("; " + std::string(5000, 'c') + "\n[URLs]\nKES.UploadURL = " + url + "\n[Host]\nLogFolder = " + folder +
                "\n[ZRSSettings]\nNetworkAdapter.IndentXML = off\n");
  Varnel::SettingsFileReport report;
  ASSERT_TRUE(VarnelSettings::LoadFile(path.c_str(), &report)) << report.errorLine << ": " << report.error;
  EXPECT_EQ(VarnelAccess::GetURLAddress("KES.UploadURL").c_str(), url);
  EXPECT_EQ(VarnelSettings::LogFolder(), folder);
  ASSERT_EQ(report.entries.size(), 3u);
  EXPECT_EQ(report.entries[0].line, 3);
  EXPECT_EQ(report.entries[1].line, 5);
  EXPECT_EQ(report.entries[2].key, "NetworkAdapter.IndentXML");
  EXPECT_EQ(report.entries[2].line, 7);

  struct Fault {
    std::string body;
    int line;
    const char* key;
  };
  const Fault faults[] = {
      {"[URLs]\nA = " + std::string(3000, 'a') + "\n[S]\nK = maybe\n", 4, "K"},
      {"[URLs]\nA = " + std::string(3000, 'a') + "\n" + std::string(3000, 'b') + "\n", 3, ""},
  };
  for (const Fault& f : faults) {
    Varnel::SettingsFileReport bad;
    EXPECT_FALSE(VarnelSettings::LoadFile(WriteFile(f.body).c_str(), &bad));
    EXPECT_EQ(bad.errorLine, f.line) << bad.error;
    EXPECT_EQ(bad.errorKey, f.key);
  }
}

// Catches the settings file named by the environment not being read on first use, and an
// unreadable one breaking the defaults. Runs in a fresh process, where nothing has asked yet
// (no fixture: its Reset would be that first use).
TEST(VarnelEnvironment, FileIsReadOnFirstUse) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // Written by the child alone and named by its process, as other runs of the suite may be
        // going on at the same time.
        const auto path = std::filesystem::temp_directory_path() /
                          ("kestrove-environment-" + std::to_string(GetCurrentProcessId()) + ".ini");
        std::ofstream(path) << "[URLs]\nKES.UploadURL = https://env.example/up\n[ZRSSettings]\n"
                               "NetworkAdapter.EnableLogContext = no\n";
        CrtSetEnv(VarnelSettings::kFileVariable, path.string().c_str());
        const bool ok =
            VarnelAccess::GetURLAddress("KES.UploadURL") == "https://env.example/up" &&
            !VarnelAccess::GetFeatureParamAsBool("ZRSSettings", "NetworkAdapter.EnableLogContext", nullptr) &&
            VarnelAccess::GetFeatureParamAsBool("ZRSSettings", "NetworkAdapter.IndentXML", nullptr);
        std::filesystem::remove(path);
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        CrtSetEnv(VarnelSettings::kFileVariable, "/nonexistent/settings.ini");
        std::exit(VarnelAccess::GetURLAddress("KES.UploadURL") == kDefaultUrl ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Catches readers seeing a half-replaced table while another thread loads files and sets switches.
TEST_F(VarnelTest, ReadersNeverSeeTornSettings) {
  const std::string first = WriteFile("[URLs]\nKES.UploadURL = https://one.example/a\n");
  const std::string second = WriteFile("[URLs]\nKES.UploadURL = https://two.example/b\n");
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 2; ++r) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        const Util::TString url = VarnelAccess::GetURLAddress("KES.UploadURL");
        if (url != kDefaultUrl && url != "https://one.example/a" && url != "https://two.example/b") bad.fetch_add(1);
        (void)Switch("ZRSSettings", "NetworkAdapter.IndentXML");
      }
    });
  }
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(VarnelSettings::LoadFile((i % 2 ? first : second).c_str()));
    VarnelSettings::SetSwitch("ZRSSettings", "NetworkAdapter.IndentXML", i % 3 == 0);
  }
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
