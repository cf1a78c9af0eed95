#pragma once
// The test host: Kestrove's module loaded and registered as a registration tool and a host
// would do it (into a private registry here, into the platform's registry on Windows, where
// the end of each test unregisters it), with helpers to create the object and read its text
// answers.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "component/INA_Kestrove.h"
#include "host/INA_Base4.h"
#include "platform/CComPtr.h"
#include "platform/ComText.h"
#include "platform/WinBase.h"
#include "platform/com/ComRuntime.h"
#include "tests/support/TestRegistry.h"

class KestroveHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    module_ = LoadLibraryA(KESTROVE_MODULE_PATH);
    ASSERT_NE(module_, nullptr) << LastLoadFailureText();
    registerServer_ = GetModuleEntry<DllRegisterServerFn>(module_, "DllRegisterServer");
    unregisterServer_ = GetModuleEntry<DllRegisterServerFn>(module_, "DllUnregisterServer");
    canUnloadNow_ = GetModuleEntry<DllCanUnloadNowFn>(module_, "DllCanUnloadNow");
    ASSERT_TRUE(registerServer_ && unregisterServer_ && canUnloadNow_);
    ASSERT_EQ(registerServer_(), S_OK) << ComLastErrorMessage();
  }
  void TearDown() override {
    CoFreeUnusedLibraries();
    // The platform's registry outlives the test; a private one goes with it either way.
    if (unregisterServer_) unregisterServer_();
    if (module_) FreeLibrary(module_);
    CoUninitialize();
  }

  template <class I>
  CComPtr<I> Create() {
    CComPtr<I> p;
    const HRESULT hr =
        CoCreateInstance(CLSID_NA_Kestrove, nullptr, CLSCTX_INPROC_SERVER, IidOf<I>(), reinterpret_cast<void**>(&p));
    EXPECT_EQ(hr, S_OK) << ComLastErrorMessage();
    return p;
  }

  /// The text of a BSTR answer, nullopt for a null BSTR; frees it.
 public:
  static std::optional<std::string> Take(BSTR b) {
    if (b == nullptr) return std::nullopt;
    std::string s = ComUtf8FromOle(std::basic_string_view<OLECHAR>(b, SysStringLen(b)));
    SysFreeString(b);
    return s;
  }

 protected:
  TestRegistry registry_;
  const std::string dir_ = registry_.Folder().string();
  HMODULE module_ = nullptr;
  DllRegisterServerFn registerServer_ = nullptr;
  DllRegisterServerFn unregisterServer_ = nullptr;
  DllCanUnloadNowFn canUnloadNow_ = nullptr;
};

inline std::string Show(const std::optional<std::string>& s) { return s ? "\"" + *s + "\"" : "null"; }
