#pragma once
// The authentication module registered for a test (in a scratch registry, or the platform's on
// Windows, unregistered at the end), and the calls the adapter makes on it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/IPellmarkAuth.h"
#include "platform/CComPtr.h"
#include "platform/CodePageText.h"
#include "platform/Crt.h"
#include "platform/WinBase.h"
#include "platform/com/ComRuntime.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScriptedHost.h"
#include "tests/support/TestRegistry.h"

namespace PellmarkTests {

inline constexpr const char* kUid = "{0C4F2B7E-93A1-4D58-B6E0-7A2D19C3F845}";
inline constexpr const char* kClassKey = "CLSID\\{AF5E0A13-CEAB-47CE-991D-77E82CD1BF3F}";

// The call as the adapter makes it: by table position, not by name.
inline HRESULT CallPosition23(IPellmarkAuth* auth, BSTR* uid) {
  using Slot = HRESULT (*)(IPellmarkAuth*, BSTR*);
  Slot* table = *reinterpret_cast<Slot**>(auth);
  return table[23](auth, uid);
}

// The text of an answer, "(null)" for none.
inline std::string Text(BSTR text) {
  if (text == nullptr) return "(null)";
  std::string out;
  CodePageFromOle(CP_UTF8, text, static_cast<int>(SysStringLen(text)), &out);
  return out;
}

// The module's DllRegisterServer or DllUnregisterServer, run as a registration tool runs it.
inline HRESULT RunRegistration(const char* entry) {
  const HMODULE module = LoadLibraryA(PELLMARK_MODULE_PATH);
  if (module == nullptr) {
    ADD_FAILURE() << LastLoadFailureText();
    return E_FAIL;
  }
  auto run = GetModuleEntry<DllRegisterServerFn>(module, entry);
  const HRESULT hr = run != nullptr ? run() : E_FAIL;
  FreeLibrary(module);
  return hr;
}

// The module registered, unregistered at the end (the platform's registry outlives the test).
class PellmarkRegistered : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(RunRegistration("DllRegisterServer"), S_OK) << ComLastErrorMessage();
  }
  void TearDown() override {
    RunRegistration("DllUnregisterServer");
    CoUninitialize();
  }

  TestRegistry registry_;
  ScratchFolder scratch_;
};

// The module registered, against the scripted host.
class PellmarkScriptedHost : public PellmarkRegistered {
 protected:
  void SetUp() override {
    PellmarkRegistered::SetUp();
    if (HasFatalFailure()) return;
    m_host = std::make_unique<ScriptedHost>(m_script);
    ASSERT_EQ(m_host->Result(), S_OK);
    CrtSetEnv(kCompanyVariable, nullptr);
  }
  void TearDown() override {
    EXPECT_EQ(m_script.liveObjects, 0) << "every host object is released";
    m_host.reset();
    CrtSetEnv(kCompanyVariable, nullptr);
    PellmarkRegistered::TearDown();
  }

  // Created straight from the registry, as the host's factory would.
  static HRESULT Ask(std::string* uid) {
    CComPtr<IPellmarkAuth> auth;
    HRESULT hr = CoCreateInstance(CLSID_PellmarkAuth, nullptr, CLSCTX_INPROC_SERVER, IidOf<IPellmarkAuth>(),
                                  reinterpret_cast<void**>(&auth));
    if (FAILED(hr)) return hr;
    BSTR text = nullptr;
    hr = CallPosition23(auth, &text);
    *uid = Text(text);
    SysFreeString(text);
    return hr;
  }

  // Where the kestrove command finds its company file: Pellmark must not look there.
  static constexpr const char* kCompanyVariable = "KESTROVE_COMPANY";

  HostScript m_script;
  std::unique_ptr<ScriptedHost> m_host;
};

}  // namespace PellmarkTests
