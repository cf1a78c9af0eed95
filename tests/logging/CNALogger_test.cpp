#include "logging/CNALogger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numeric>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hostapp/company/HostApplication.h"
#include "hostapp/varnel/VarnelSettings.h"
#include "platform/Crt.h"
#include "platform/CrtFile.h"
#include "platform/WinUser.h"
#include "platform/com/ComRuntime.h"
#include "tests/logging/CNALoggerTest.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

using logging_test::Box;
using logging_test::CaptureBox;
using logging_test::CNALoggerTest;
using logging_test::FixedTime;
using logging_test::g_boxes;
using logging_test::kContext;
using logging_test::kStamp;
using logging_test::ReadFile;
using logging_test::Win;

// Catches a wrong entry layout: blanks, separator, hex form of the result, text-mode line ends.
TEST_F(CNALoggerTest, EntryBytesFollowTheSwitchAndTheResultForm) {
  struct Case {
    bool context;
    HRESULT result;
    const char* second;
  } cases[] = {
      {true, 0, "   Kestrove:CNA_Kestrove::RetreiveCompanyUID(OLAString*): Failed.  HRESULT=0\r\n"},
      {true, 1, "   Kestrove:CNA_Kestrove::RetreiveCompanyUID(OLAString*): Failed.  HRESULT=0x1\r\n"},
      {true, E_FAIL, "   Kestrove:CNA_Kestrove::RetreiveCompanyUID(OLAString*): Failed.  HRESULT=0x80004005\r\n"},
      {false, 0, "   Failed.  HRESULT=0\r\n"},
      {false, 1, "   Failed.  HRESULT=0x1\r\n"},
      {false, E_FAIL, "   Failed.  HRESULT=0x80004005\r\n"},
  };
  for (const Case& c : cases) {
    fs::remove(dir_ / "NALog.log");
    SetContextSwitch(c.context);
    CNALogger::Log(kContext, "Failed.", c.result);
    EXPECT_EQ(ReadFile(dir_ / "NALog.log"), std::string(kStamp) + c.second)
        << "context " << c.context << " result " << c.result;
  }
  EXPECT_TRUE(g_boxes.empty());
}

// Catches entries that overwrite instead of append, and LogText's one-line form.
TEST_F(CNALoggerTest, EntriesAppendTwoLinesEachAndTextEntriesOne) {
  ASSERT_FALSE(fs::exists(dir_ / "NALog.log"));
  CNALogger::Log(kContext, "first", 0);
  ASSERT_TRUE(fs::exists(dir_ / "NALog.log")) << "the first entry creates the file";
  CNALogger::Log(kContext, "second", 0);
  CNALogger::LogText("plain one");
  CNALogger::LogText("plain two");
  const std::string expected = std::string(kStamp) + "   " + kContext + ": first  HRESULT=0\r\n" + kStamp + "   " +
                               kContext + ": second  HRESULT=0\r\n" + "plain one  03/02/16 09:15:27\r\n" +
                               "plain two  03/02/16 09:15:27\r\n";
  EXPECT_EQ(ReadFile(dir_ / "NALog.log"), expected);
}

// Catches a rotation threshold off by one and an old log that is not replaced.
TEST_F(CNALoggerTest, RotatesOnlyAboveFiftyThousandBytes) {
  HostFolder(Win(dir_.string()));
  const fs::path log = dir_ / "NALog.log";
  const fs::path old = dir_ / "NAOldLog.log";
  for (std::size_t size : {std::size_t{50000}, std::size_t{50001}}) {
    fs::remove(log);
    std::ofstream(old, std::ios::binary) << "previous generation";
    std::ofstream(log, std::ios::binary) << std::string(size, 'x');
    CNALogger::Log(kContext, "next", 0);
    const std::string now = ReadFile(log);
    if (size == 50000) {
      EXPECT_EQ(now.size(),
                50000 + std::strlen(kStamp) + std::strlen(kContext) + std::strlen("   : next  HRESULT=0\r\n"));
      EXPECT_EQ(ReadFile(old), "previous generation");
    } else {
      EXPECT_EQ(now.substr(0, std::strlen(kStamp)), kStamp) << "the entry starts a new log";
      EXPECT_EQ(ReadFile(old), std::string(size, 'x')) << "the large log replaces the old one";
    }
  }
}

// Catches the fallback leaving the log to grow without bound (its rotation target is beside it).
TEST_F(CNALoggerTest, FallbackLocationRotatesBesideItself) {
  std::ofstream(dir_ / "NALog.log", std::ios::binary) << std::string(50001, 'y');
  CNALogger::Log(kContext, "after", 0);
  EXPECT_STREQ(CNALogger::LogFilePath(), ".\\NALog.log");
  EXPECT_STREQ(CNALogger::OldLogFilePath(), "");
  EXPECT_EQ(ReadFile(dir_ / "NAOldLog.log").size(), 50001u);
  EXPECT_EQ(ReadFile(dir_ / "NALog.log").substr(0, std::strlen(kStamp)), kStamp);
}

// Catches wrong separators and paths: the host folder with and without a final separator, an
// empty folder and no host at all.
TEST_F(CNALoggerTest, LogPathsFollowTheHostFolder) {
  const std::string base = Win(dir_.string());
  struct Case {
    bool host;
    std::string folder;
    std::string log;
    std::string old;
  } cases[] = {
      {true, base + "\\Data", base + "\\Data\\NALog.log", base + "\\Data\\NAOldLog.log"},
      {true, base + "\\Data\\", base + "\\Data\\NALog.log", base + "\\Data\\NAOldLog.log"},
      {true, dir_.string() + "/fwd/", dir_.string() + "/fwd/NALog.log", dir_.string() + "/fwd/NAOldLog.log"},
      {true, "", ".\\NALog.log", ""},
      {false, base, ".\\NALog.log", ""},
  };
  for (const Case& c : cases) {
    CNALogger::ReleasePaths();
    HostApp::RevokeHostClassObjects();
    Varnel::VarnelSettings::SetLogFolder(c.folder.c_str());
    if (c.host) {
      ASSERT_EQ(HostApp::RegisterHostClassObjects(), S_OK);
    }
    CNALogger::EnsureLogPaths();
    EXPECT_EQ(CNALogger::LogFilePath(), c.log) << c.folder;
    EXPECT_EQ(CNALogger::OldLogFilePath(), c.old) << c.folder;
  }
  EXPECT_TRUE(fs::is_directory(dir_ / "Data")) << "a backslash folder is created";
  EXPECT_FALSE(fs::exists(dir_ / "fwd")) << "a forward-slash folder is not created";
}

// Catches a walk that creates the wrong levels: nested backslash levels, and never the server
// or the share of a network path.
TEST_F(CNALoggerTest, CreateFolderPathWalksBackslashLevels) {
  const std::string base = Win(dir_.string());
  CNALogger::CreateFolderPath((base + "\\A\\B\\C\\file.txt").c_str());
  EXPECT_TRUE(fs::is_directory(dir_ / "A" / "B" / "C"));
  EXPECT_FALSE(fs::exists(dir_ / "A" / "B" / "C" / "file.txt")) << "the name part is not a folder";

  // Beyond the 255-character folder part: cut safely, and the cut level is not created.
  CNALogger::CreateFolderPath((base + "\\" + std::string(600, 'd') + "\\x\\").c_str());
  for (const auto& entry : fs::directory_iterator(dir_))
    EXPECT_NE(entry.path().filename().string().substr(0, 3), "ddd") << entry.path();

  CNALogger::CreateFolderPath((dir_.string() + "/F/G/").c_str());
  EXPECT_FALSE(fs::exists(dir_ / "F")) << "forward slashes separate no created levels";
}

// Catches the server or the share of a network path created by the walk, or its folders not.
TEST_F(CNALoggerTest, CreateFolderPathLeavesTheServerAndTheShare) {
  // "\\srv\share\..." maps below the drive root.
  CrtSetDriveRoot(dir_.string().c_str());
  if (CrtNativePath("\\srv") == "\\srv") GTEST_SKIP() << "the platform's own network paths: no server to stand in";
  fs::create_directories(dir_ / "srv" / "share");
  CNALogger::CreateFolderPath("\\\\srv\\share\\logs\\");
  EXPECT_TRUE(fs::is_directory(dir_ / "srv" / "share" / "logs"));

  CNALogger::CreateFolderPath("\\\\other\\gone\\logs\\");
  EXPECT_FALSE(fs::exists(dir_ / "other")) << "the server is never created";
}

// Catches a lost entry that is neither written nor shown, and a wrong notice text or owner.
TEST_F(CNALoggerTest, UnopenableLogShowsTheNoticeInstead) {
  // A file where the folder should be: the folder can be neither created nor used.
  std::ofstream(dir_ / "blocked") << "file";
  const std::string folder = Win((dir_ / "blocked").string()) + "\\";
  HostFolder(folder);
  SetContextSwitch(false);
  HWND frame = RegisterStandInWindow("TirnFrame");

  CNALogger::Log(kContext, "lost", E_FAIL);
  CNALogger::Log(kContext, "lost again", 0);

  ASSERT_EQ(g_boxes.size(), 2u);
  EXPECT_EQ(g_boxes[0].text,
            "Could not open the log file \"" + folder + "NALog.log\"!\nIntended log entry: lost  HRESULT=0x80004005\n");
  EXPECT_EQ(g_boxes[0].caption, "Network Adapter");
  EXPECT_EQ(g_boxes[0].owner, frame);
  EXPECT_EQ(g_boxes[0].type, MB_OK);
  EXPECT_EQ(g_boxes[1].text.substr(g_boxes[1].text.find("entry: ")), "entry: lost again  HRESULT=0\n");
}

// Catches writing past the 1,024-byte areas, and a cut entry that loses its line end.
TEST_F(CNALoggerTest, LongEntriesAndNoticesAreCutAtTheirAreas) {
  const std::string message(3000, 'm');
  CNALogger::Log(kContext, message.c_str(), 0);
  const std::string file = ReadFile(dir_ / "NALog.log");
  const std::string entry = file.substr(std::strlen(kStamp));
  // 1,023 characters with the line feed, which text mode writes as CR LF.
  EXPECT_EQ(entry.size(), 3 + 1022 + 2) << entry.size();
  EXPECT_EQ(entry.substr(entry.size() - 3), "m\r\n");

  std::ofstream(dir_ / "blocked") << "file";
  CNALogger::ReleasePaths();
  HostFolder(Win((dir_ / "blocked").string()) + "\\");
  CNALogger::Log(kContext, message.c_str(), 0);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text.size(), 1023u);
}

// Catches an entry cut one byte early or late at the edge of its area, and a stamp of stray bytes
// when the clock has no ctime text.
TEST_F(CNALoggerTest, EntryAtTheAreaEdgeAndWithoutATimeText) {
  SetContextSwitch(false);
  const struct {
    std::size_t messageLength;  // the formatted entry is 12 bytes longer
    const char* ending;
  } cases[] = {
      {1011, "m  HRESULT=0\r\n"},  // 1,023 bytes: fits whole
      {1012, "m  HRESULT=\r\n"},   // 1,024 bytes: cut to 1,022 and its line feed
  };
  for (const auto& c : cases) {
    fs::remove(dir_ / "NALog.log");
    CNALogger::Log(kContext, std::string(c.messageLength, 'm').c_str(), 0);
    const std::string file = ReadFile(dir_ / "NALog.log");
    ASSERT_GT(file.size(), std::strlen(kStamp) + 3) << c.messageLength;
    const std::string entry = file.substr(std::strlen(kStamp) + 3);
    EXPECT_EQ(entry.substr(0, c.messageLength), std::string(c.messageLength, 'm')) << c.messageLength;
    EXPECT_EQ(entry.substr(c.messageLength - 1), c.ending) << c.messageLength;
  }

  // 1 January 3001, the first second past the platform's time range.
  CrtSetTimeSource([]() -> std::int64_t { return 32535216000; });
  fs::remove(dir_ / "NALog.log");
  CNALogger::Log(kContext, "late", 0);
  EXPECT_EQ(ReadFile(dir_ / "NALog.log"), "   late  HRESULT=0\r\n");
}

// Catches an off-by-one at either end of the status table.
TEST(CNALoggerStatusName, NamesTheThirtyNetworkResults) {
  const struct {
    std::uint32_t result;
    const char* name;
  } cases[] = {
      {0x80049000u, "OENETSTATUS_OK"},
      {0x80049000u + 27, "OENETSTATUS_TIMEOUT"},
      {0x80049000u + 29, "OENETSTATUS_UNKNOWN_ERROR"},
      {0x80049000u + 30, ""},
      {0x80048FFFu, ""},
      {0, ""},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(CNALogger::GetStatusName(static_cast<HRESULT>(c.result)), c.name) << std::hex << c.result;
}

}  // namespace
