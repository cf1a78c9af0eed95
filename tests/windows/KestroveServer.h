#pragma once
// The Windows tests' view of Kestrove.dll: registered for the suite through its own entry point
// (as regsvr32 does), then created and described by the platform's COM runtime.

#include <gtest/gtest.h>

#include <string>

#include "platform/OleAuto.h"

/// Enters COM on the test thread and registers Kestrove.dll (next to the test program) for the
/// suite; unregisters it at the end.
class RegisteredKestrove : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    module_ = LoadLibraryA("Kestrove.dll");
    ASSERT_NE(module_, nullptr) << "Kestrove.dll beside the test program";
    ASSERT_EQ(Entry("DllRegisterServer")(), S_OK);
  }
  static void TearDownTestSuite() {
    if (module_ != nullptr) {
      EXPECT_EQ(Entry("DllUnregisterServer")(), S_OK);
      FreeLibrary(module_);
      module_ = nullptr;
    }
    CoUninitialize();
  }

  using EntryPoint = HRESULT(STDAPICALLTYPE*)();
  static EntryPoint Entry(const char* name) {
    return reinterpret_cast<EntryPoint>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }
  /// The module's full path, as the registry and the type library name it.
  static std::wstring ModulePath() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(module_, path, MAX_PATH);
    return path;
  }

  static inline HMODULE module_ = nullptr;
};

/// The UTF-8 text of a BSTR ("<null>" for a null one), for comparisons.
inline std::string Text(BSTR text) {
  if (text == nullptr) return "<null>";
  std::string out;
  for (UINT i = 0; i < SysStringLen(text); ++i) out += static_cast<char>(text[i] < 0x80 ? text[i] : '?');
  return out;
}

/// Takes a BSTR result, frees it and gives its text.
inline std::string Take(BSTR text) {
  std::string out = Text(text);
  SysFreeString(text);
  return out;
}
