#pragma once
// The test host: Kestrove.so registered into a private registry, as a registration tool and a
// host would do it, with helpers to create the object and read its text answers.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "component/INA_Kestrove.h"
#include "host/INA_Base4.h"
#include "platform/ComPtr.h"
#include "platform/ComText.h"
#include "platform/com/ComRuntime.h"
#include "tests/support/TempRegistryTest.h"

class KestroveHostTest : public TempRegistryTest {
 protected:
  void SetUp() override {
    TempRegistryTest::SetUp();
    module_ = dlopen(KESTROVE_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module_, nullptr) << dlerror();
    registerServer_ = reinterpret_cast<DllRegisterServerFn>(dlsym(module_, "DllRegisterServer"));
    unregisterServer_ = reinterpret_cast<DllRegisterServerFn>(dlsym(module_, "DllUnregisterServer"));
    canUnloadNow_ = reinterpret_cast<DllCanUnloadNowFn>(dlsym(module_, "DllCanUnloadNow"));
    ASSERT_TRUE(registerServer_ && unregisterServer_ && canUnloadNow_);
    ASSERT_EQ(registerServer_(), S_OK) << ComLastErrorMessage();
  }
  void TearDown() override {
    CoFreeUnusedLibraries();
    if (module_) dlclose(module_);
    TempRegistryTest::TearDown();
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
    std::string s = ComUtf8FromOle(std::u16string_view(b, SysStringLen(b)));
    SysFreeString(b);
    return s;
  }

 protected:
  void* module_ = nullptr;
  DllRegisterServerFn registerServer_ = nullptr;
  DllRegisterServerFn unregisterServer_ = nullptr;
  DllCanUnloadNowFn canUnloadNow_ = nullptr;
};

inline std::string Show(const std::optional<std::string>& s) { return s ? "\"" + *s + "\"" : "null"; }
