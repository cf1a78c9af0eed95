// MakeUniqueId across processes started together (POSIX process control: the Linux build only).

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "tests/ola/UniqueIdBytes.h"
#include "tests/support/ScratchFolder.h"

using unique_id_test::IdBytes;
using unique_id_test::IdBytesHash;
using unique_id_test::ToBytes;

namespace {

// Runs `argv` through the search path and waits for it; its exit status, or -1.
int RunAndWait(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace

// Catches identifiers that repeat across processes started together when addresses are not
// randomised: seeds taken from addresses and the time are then the same in every process.
TEST(UniqueIdProcesses, ProcessesStartedTogetherWithoutAddressRandomisationShareNone) {
  utsname machine{};
  ASSERT_EQ(uname(&machine), 0);
  const std::vector<std::string> setarch = {"setarch", machine.machine, "-R"};
  std::vector<std::string> probe = setarch;
  probe.push_back("true");
  if (RunAndWait(probe) != 0) GTEST_SKIP() << "setarch -R (personality ADDR_NO_RANDOMIZE) is not available here";

  const ScratchFolder scratch;
  const std::filesystem::path& folder = scratch.path();
  constexpr int kProcesses = 4;
  constexpr int kEach = 100000;
  std::vector<pid_t> started;
  for (int p = 0; p < kProcesses; ++p) {
    std::vector<std::string> argv = setarch;
    argv.push_back(UNIQUE_ID_BURST_PATH);
    argv.push_back(std::to_string(kEach));
    argv.push_back((folder / ("ids" + std::to_string(p))).string());
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ), 0);
    started.push_back(pid);
  }
  for (pid_t pid : started) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  std::unordered_set<IdBytes, IdBytesHash> seen;
  seen.reserve(kProcesses * kEach);
  int repeats = 0;
  for (int p = 0; p < kProcesses; ++p) {
    std::ifstream in(folder / ("ids" + std::to_string(p)));
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
      ++count;
      if (!seen.insert(ToBytes(line.c_str())).second && ++repeats <= 3) ADD_FAILURE() << "repeated: " << line;
    }
    EXPECT_EQ(count, kEach) << "process " << p;
  }
  EXPECT_EQ(repeats, 0);
}
