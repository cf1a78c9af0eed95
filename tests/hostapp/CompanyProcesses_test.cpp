// Several processes on one company file: the company_process program is the other process.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "hostapp/company/CompanyFile.h"
#include "platform/WinBase.h"
#include "tests/support/ScratchFolder.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

const char kRecord[] = "Velmor:BVMS:Recon:Funding";

// A running program with its standard input and output connected to us.
struct Child {
  pid_t pid = -1;
  int in = -1;          // its standard input
  FILE* out = nullptr;  // its standard output
};

Child Spawn(const std::vector<std::string>& args, const fs::path& cwd) {
  int toChild[2];
  int fromChild[2];
  Child child;
  // Close-on-exec, so no other child holds on to this one's input and keeps it from ending.
  if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) return child;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
  posix_spawn_file_actions_addclose(&actions, toChild[1]);
  posix_spawn_file_actions_addclose(&actions, fromChild[0]);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  const std::string tool = COMPANY_PROCESS_PATH;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(tool.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  if (posix_spawn(&child.pid, tool.c_str(), &actions, nullptr, argv.data(), environ) != 0) child.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(toChild[0]);
  close(fromChild[1]);
  child.in = toChild[1];
  child.out = fdopen(fromChild[0], "r");
  return child;
}

std::string ReadAll(FILE* out) {
  std::string text;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, out) != nullptr) text += buffer;
  return text;
}

int Finish(Child& child) {
  if (child.in >= 0) close(child.in);
  if (child.out != nullptr) std::fclose(child.out);
  int status = 0;
  waitpid(child.pid, &status, 0);
  return status;
}

class CompanyProcessesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch_.path();
    path_ = scratch_ / "shared.kco";
    std::string why;
    ASSERT_TRUE(HostApp::CompanyFile::Open(path_, "", &why)) << why;
  }
  ScratchFolder scratch_;
  fs::path dir_;
  std::string path_;
};

// Catches processes that create one new company file at once and end up with different
// companies (one replacing another's file), a refused open of a file still being made, or a
// temporary file left behind.
TEST_F(CompanyProcessesTest, ProcessesCreatingOneFileAgree) {
  const std::string raced = scratch_ / "raced.kco";
  std::vector<Child> children;
  for (int i = 0; i < 8; ++i) children.push_back(Spawn({"open", raced}, dir_));
  std::map<std::string, int> ids;
  for (Child& child : children) {
    ASSERT_GT(child.pid, 0);
    close(child.in);
    child.in = -1;
    ++ids[ReadAll(child.out)];
    EXPECT_EQ(Finish(child), 0);
  }
  ASSERT_EQ(ids.size(), 1u) << ids.begin()->first << " and " << ids.rbegin()->first;
  std::string why;
  auto file = HostApp::CompanyFile::Open(raced, "", &why);
  ASSERT_TRUE(file) << why;
  EXPECT_EQ(file->UniqueId() + "\n", ids.begin()->first);
  for (const auto& entry : fs::directory_iterator(dir_))
    EXPECT_EQ(entry.path().filename().string().find("-new-"), std::string::npos) << entry.path();
}

// Catches torn or lost writes and leftover locks when two processes write one record at once.
TEST_F(CompanyProcessesTest, ConcurrentWritersSaveOrAreRefused) {
  const int kWrites = 40;
  // A third process holds the lock at first, so that both outcomes occur: the writers' first
  // writes are refused, the later ones are saved once it lets go.
  Child holder = Spawn({"hold-lock", path_, kRecord, "1"}, dir_);
  ASSERT_GT(holder.pid, 0);
  char line[64] = "";
  ASSERT_NE(std::fgets(line, sizeof line, holder.out), nullptr);
  ASSERT_STREQ(line, "locked\n");
  Child a = Spawn({"write-many", path_, kRecord, "1", "A", std::to_string(kWrites)}, dir_);
  Child b = Spawn({"write-many", path_, kRecord, "1", "B", std::to_string(kWrites)}, dir_);
  ASSERT_GT(a.pid, 0);
  ASSERT_GT(b.pid, 0);
  close(a.in);
  a.in = -1;
  close(b.in);
  b.in = -1;
  ASSERT_NE(std::fgets(line, sizeof line, a.out), nullptr);
  EXPECT_STREQ(line, "0 -9997\n") << "the held lock refuses the first write";
  Finish(holder);  // its input ends: it unlocks and exits
  const std::map<std::string, std::string> outputs = {{"A", line + ReadAll(a.out)}, {"B", ReadAll(b.out)}};
  EXPECT_EQ(Finish(a), 0);
  EXPECT_EQ(Finish(b), 0);

  std::string why;
  auto file = HostApp::CompanyFile::Open(path_, "", &why);
  ASSERT_TRUE(file) << why;
  int saved = 0;
  int refused = 0;
  for (const auto& [tag, output] : outputs) {
    std::istringstream lines(output);
    int index = 0;
    int result = 0;
    int count = 0;
    while (lines >> index >> result) {
      ++count;
      ASSERT_TRUE(result == 0 || result == -9997) << tag << " write " << index << " gave " << result;
      VARIANT v;
      VariantInit(&v);
      ASSERT_EQ(file->ReadProperty(kRecord, 1, tag + "_" + std::to_string(index), &v), S_OK);
      if (result == 0) {
        ++saved;
        ASSERT_EQ(v.vt, VT_BSTR) << tag << " write " << index << " was reported saved";
        const std::string text = tag + ":" + std::to_string(index);
        const std::u16string expected(text.begin(), text.end());
        EXPECT_EQ(std::u16string(v.bstrVal, SysStringLen(v.bstrVal)), expected);
      } else {
        ++refused;
        EXPECT_EQ(v.vt, VT_EMPTY) << tag << " write " << index << " was refused yet stored";
      }
      VariantClear(&v);
    }
    EXPECT_EQ(count, kWrites) << tag << " output:\n" << output;
  }
  EXPECT_GT(saved, 0);
  EXPECT_GT(refused, 0);

  std::vector<HostApp::RecordInfo> records;
  ASSERT_EQ(file->ListRecords(&records), S_OK);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].lockPid, 0u) << "the lock is free afterwards";
  EXPECT_EQ(records[0].dataVersion, 1);
  EXPECT_EQ(static_cast<int>(records[0].properties.size()), saved);
}

// Catches a lock that stays held for good after its holder is killed.
TEST_F(CompanyProcessesTest, KilledHolderDoesNotBlockTheRecord) {
  Child holder = Spawn({"hold-lock", path_, kRecord, "1"}, dir_);
  ASSERT_GT(holder.pid, 0);
  char line[64] = "";
  ASSERT_NE(std::fgets(line, sizeof line, holder.out), nullptr);
  ASSERT_STREQ(line, "locked\n");

  std::string why;
  auto file = HostApp::CompanyFile::Open(path_, "", &why);
  ASSERT_TRUE(file) << why;
  const HostApp::LockHolder me{GetCurrentProcessId(), file->NewHolderToken()};
  bool granted = true;
  ASSERT_EQ(file->AcquireLock(kRecord, 1, me, &granted), S_OK);
  EXPECT_FALSE(granted) << "the live holder keeps it";

  kill(holder.pid, SIGKILL);
  Finish(holder);
  ASSERT_EQ(file->AcquireLock(kRecord, 1, me, &granted), S_OK);
  EXPECT_TRUE(granted);
}

}  // namespace
