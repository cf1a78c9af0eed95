#include "logging/CNALogger.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

// Wed Mar 02 09:15:27 2016 UTC.
std::int64_t FixedTime() { return 1456910127; }
const char kStamp[] = "Wed Mar 02 09:15:27 2016\r\n";
const char kContext[] = "Kestrove:CNA_Kestrove::RetreiveCompanyUID(OLAString*)";

struct Box {
  HWND owner;
  std::string text;
  std::string caption;
  UINT type;
};
std::vector<Box> g_boxes;
int CaptureBox(HWND owner, const char* text, const char* caption, UINT type) {
  g_boxes.push_back({owner, text, caption, type});
  return IDOK;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// A Windows-form absolute path for a native one: "/tmp/x/" gives "\tmp\x\".
std::string Win(std::string native) {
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
  fs::path dir_;
};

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

namespace {

// Starts `writers` processes that each log `entries` entries "writer W entry E", all let go at
// the same moment so that they meet at the size test; `during` runs while they write. Returns
// once all have ended, each with exit status 0 (checked).
void RunWriters(int writers, int entries, const std::function<void(const std::atomic<bool>& done)>& during) {
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> children;
  for (int w = 0; w < writers; ++w) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(gate[1]);
      char c;
      while (read(gate[0], &c, 1) < 0) {
      }
      for (int e = 0; e < entries; ++e) {
        const std::string message = "writer " + std::to_string(w) + " entry " + std::to_string(e);
        CNALogger::Log(kContext, message.c_str(), 0);
      }
      _exit(0);
    }
    children.push_back(pid);
  }
  close(gate[0]);
  std::atomic<bool> done{false};
  std::thread watcher([&] { during(done); });
  close(gate[1]);
  for (const pid_t pid : children) {
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  done = true;
  watcher.join();
}

// The entry numbers of each writer found in `text`, in file order.
std::map<int, std::vector<int>> EntriesByWriter(const std::string& text) {
  std::map<int, std::vector<int>> found;
  const std::regex entry("writer (\\d+) entry (\\d+)  HRESULT=0");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), entry); it != std::sregex_iterator(); ++it)
    found[std::stoi((*it)[1])].push_back(std::stoi((*it)[2]));
  return found;
}

}  // namespace

// Catches concurrent rotation deleting a generation: processes that all see the log just over
// the threshold must move it aside once, so the old log is exactly that generation (not the
// new log of a few entries moved over it) and every entry written after it is in the new log.
TEST_F(CNALoggerTest, WritersInSeveralProcessesMoveAFullLogAsideOnce) {
  HostFolder(Win(dir_.string()));
  CNALogger::EnsureLogPaths();
  constexpr int kWriters = 8;
  constexpr int kEntries = 40;  // all of them fit in one generation
  for (int round = 0; round < 4; ++round) {
    std::string generation;
    for (int line = 0; generation.size() <= 50000; ++line)
      generation += "round " + std::to_string(round) + " line " + std::to_string(line) + "\r\n";
    std::ofstream(dir_ / "NALog.log", std::ios::binary) << generation;
    std::ofstream(dir_ / "NAOldLog.log", std::ios::binary) << "older";
    RunWriters(kWriters, kEntries, [](const std::atomic<bool>&) {});
    EXPECT_EQ(ReadFile(dir_ / "NAOldLog.log"), generation) << "round " << round;
    const auto kept = EntriesByWriter(ReadFile(dir_ / "NALog.log"));
    for (int w = 0; w < kWriters; ++w) {
      std::vector<int> expected(kEntries);
      std::iota(expected.begin(), expected.end(), 0);
      EXPECT_EQ(kept.count(w) ? kept.at(w) : std::vector<int>{}, expected) << "round " << round << " writer " << w;
    }
  }
}

// Catches a rotation race under a steady stream from several processes: the old log is only ever
// replaced by a log over the threshold (a watcher never sees a smaller one), and what the two
// files keep of each writer is an unbroken run up to its last entry (nothing for a writer that
// finished generations before the others).
TEST_F(CNALoggerTest, SteadyWritersInSeveralProcessesKeepWholeGenerations) {
  HostFolder(Win(dir_.string()));
  CNALogger::EnsureLogPaths();
  constexpr int kWriters = 8;
  constexpr int kEntries = 600;  // about nine generations in all
  std::atomic<int> smallOldLogs{0};
  RunWriters(kWriters, kEntries, [&](const std::atomic<bool>& done) {
    while (!done) {
      struct stat st {};
      if (::stat((dir_ / "NAOldLog.log").c_str(), &st) == 0 && st.st_size <= 50000) ++smallOldLogs;
    }
  });
  EXPECT_EQ(smallOldLogs.load(), 0);
  EXPECT_GT(fs::file_size(dir_ / "NAOldLog.log"), 50000u);
  const auto kept = EntriesByWriter(ReadFile(dir_ / "NAOldLog.log") + ReadFile(dir_ / "NALog.log"));
  for (const auto& [w, run] : kept) {
    std::vector<int> expected(run.size());
    std::iota(expected.begin(), expected.end(), kEntries - static_cast<int>(run.size()));
    EXPECT_EQ(run, expected) << "writer " << w;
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

  // "\\srv\share\..." maps below the drive root.
  CrtSetDriveRoot(dir_.c_str());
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
