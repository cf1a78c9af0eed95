#include "platform/WinBase.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<DWORD> gSleeps;

// Catches a pause that ignores the hook (slow tests) or a hook that does not restore.
TEST(WinBase, SleepGoesThroughTheHook) {
  gSleeps.clear();
  SetSleepHook([](DWORD ms) { gSleeps.push_back(ms); });
  Sleep(100);
  Sleep(0);
  SetSleepHook(nullptr);
  EXPECT_EQ((std::vector<DWORD>{100, 0}), gSleeps);
  Sleep(1);
  EXPECT_EQ(2u, gSleeps.size());
}

// Catches strings not found per module, cut without a NUL, or read past the buffer.
TEST(WinBase, LoadStringFromRegisteredResources) {
  int moduleA = 0, moduleB = 0;
  HINSTANCE a = &moduleA, b = &moduleB;
  RegisterModuleResource(a, "STRING", 101, "Network Adapter", std::strlen("Network Adapter"));
  RegisterModuleResource(a, "STRING", 102, "with NUL\0tail", 13);
  char buf[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
  EXPECT_EQ(7, LoadStringA(a, 101, buf, 8));
  EXPECT_STREQ("Network", buf) << "cut to bufferMax-1 with a NUL";
  char big[64];
  EXPECT_EQ(15, LoadStringA(a, 101, big, 64));
  EXPECT_STREQ("Network Adapter", big);
  EXPECT_EQ(8, LoadStringA(a, 102, big, 64));
  EXPECT_EQ(0, LoadStringA(b, 101, big, 64)) << "other module";
  EXPECT_STREQ("", big);
  EXPECT_EQ(0, LoadStringA(a, 999, big, 64));
  EXPECT_EQ(0, LoadStringA(a, 101, big, 0));

  const void* data = nullptr;
  std::size_t size = 0;
  RegisterModuleResource(a, "REGISTRY", 1, "HKCR", 4);
  ASSERT_TRUE(FindModuleResource(a, "REGISTRY", 1, &data, &size));
  EXPECT_EQ(0, std::memcmp(data, "HKCR", 4));
  EXPECT_EQ(4u, size);
  RegisterModuleResource(a, "REGISTRY", 1, "HKLM!", 5);
  ASSERT_TRUE(FindModuleResource(a, "REGISTRY", 1, &data, &size));
  EXPECT_EQ(5u, size) << "registering again replaces";
  UnregisterModuleResources(a);
  EXPECT_FALSE(FindModuleResource(a, "REGISTRY", 1, &data, &size));
  EXPECT_EQ(0, LoadStringA(a, 101, big, 64));
}

// Catches module names of the wrong file, or overruns when the buffer is small.
TEST(WinBase, ModuleFileNames) {
  char path[4096];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  ASSERT_GT(n, 0u);
  EXPECT_NE(std::string::npos, std::string(path).find("platform_tests")) << path;

  HMODULE lib = GetModuleHandleForAddress(reinterpret_cast<const void*>(&Sleep));
  ASSERT_NE(nullptr, lib);
  ASSERT_GT(GetModuleFileNameA(lib, path, sizeof path), 0u);
  EXPECT_NE(std::string::npos, std::string(path).find("kplatform")) << path;

  HMODULE exe = GetModuleHandleForAddress(reinterpret_cast<const void*>(&gSleeps));
  ASSERT_NE(nullptr, exe);
  EXPECT_NE(lib, exe);
  ASSERT_GT(GetModuleFileNameA(exe, path, sizeof path), 0u);
  EXPECT_NE(std::string::npos, std::string(path).find("platform_tests")) << path;

  char small[5] = {'#', '#', '#', '#', '#'};
  SetLastError(0);
  EXPECT_EQ(4u, GetModuleFileNameA(lib, small, 4));
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
  EXPECT_EQ('\0', small[3]);
  EXPECT_EQ('#', small[4]);
  int local = 0;
  EXPECT_EQ(0u, GetModuleFileNameA(&local, path, sizeof path)) << "not a module";
}

// Catches a dead or zombie process reported alive (the host's lock would never be freed) or the
// reverse.
TEST(WinBase, ProcessIdsAndLiveness) {
  EXPECT_EQ(static_cast<DWORD>(getpid()), GetCurrentProcessId());
  EXPECT_TRUE(IsProcessAlive(GetCurrentProcessId()));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  // Exited but not reaped yet (waited for, left in place): a zombie, which holds nothing.
  siginfo_t info{};
  ASSERT_EQ(0, waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT));
  EXPECT_FALSE(IsProcessAlive(static_cast<DWORD>(child))) << "a zombie counts as gone";
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_FALSE(IsProcessAlive(static_cast<DWORD>(child)));
  EXPECT_FALSE(IsProcessAlive(0));
}

}  // namespace
