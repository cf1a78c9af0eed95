#include <gtest/gtest.h>

#include <string>

#include "platform/WinBase.h"
#include "platform/com/ComRuntime.h"

// Catches a module handle that is not the one the module's own addresses name (code that compares
// them, or reads the module's file or resources by it, would miss), entry points not found or
// found where there are none, and a library unloaded while a use of it is still counted.
TEST(LoadLibrary, HandlesEntriesAndUses) {
  const HMODULE server = LoadLibraryA(COM_TEST_SERVER_MODULE);
  ASSERT_NE(nullptr, server) << LastLoadFailureText();
  auto canUnload = GetModuleEntry<DllCanUnloadNowFn>(server, "DllCanUnloadNow");
  ASSERT_NE(nullptr, canUnload);
  EXPECT_EQ(server, GetModuleHandleForAddress(reinterpret_cast<const void*>(canUnload)));
  char path[4096];
  ASSERT_GT(GetModuleFileNameA(server, path, sizeof path), 0u);
  EXPECT_NE(std::string::npos, std::string(path).find("ComTestServer")) << path;

  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(nullptr, GetModuleEntry<DllCanUnloadNowFn>(server, "NoSuchEntry"));
  EXPECT_EQ(ERROR_PROC_NOT_FOUND, GetLastError());

  // A second load is the same module, counted twice: after one free its entries still work.
  EXPECT_EQ(server, LoadLibraryA(COM_TEST_SERVER_MODULE));
  EXPECT_TRUE(FreeLibrary(server));
  EXPECT_EQ(S_OK, GetModuleEntry<DllCanUnloadNowFn>(server, "DllCanUnloadNow")());
  EXPECT_TRUE(FreeLibrary(server));

  const HMODULE bare = LoadLibraryA(COM_TEST_NOENTRY_MODULE);
  ASSERT_NE(nullptr, bare) << LastLoadFailureText();
  EXPECT_EQ(nullptr, GetModuleEntry<DllRegisterServerFn>(bare, "DllRegisterServer"));
  EXPECT_TRUE(FreeLibrary(bare));
}

// Catches a failed load reported without its reason, or a free of something never loaded taken.
TEST(LoadLibrary, FailuresAreSaid) {
  const std::string gone = std::string(COM_TEST_NOENTRY_MODULE) + ".gone";
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(nullptr, LoadLibraryA(gone.c_str()));
  EXPECT_EQ(ERROR_MOD_NOT_FOUND, GetLastError());
  EXPECT_FALSE(LastLoadFailureText().empty());
  EXPECT_EQ(nullptr, LoadLibraryA(""));

  int local = 0;
  EXPECT_FALSE(FreeLibrary(&local));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
  EXPECT_EQ(nullptr, GetProcAddress(&local, "DllCanUnloadNow"));
}
