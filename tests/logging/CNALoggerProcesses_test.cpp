// The log written by several processes at once (POSIX process control: the Linux build only).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <numeric>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/logging/CNALoggerTest.h"

namespace fs = std::filesystem;

using logging_test::CNALoggerTest;
using logging_test::kContext;
using logging_test::ReadFile;
using logging_test::Win;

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
