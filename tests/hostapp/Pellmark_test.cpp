// The authentication module Pellmark.so as the host and the adapter reach it: registered in a
// scratch registry, created through the host's object factory, asked through table position 23.

#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "host/HostClassIds.h"
#include "host/IHostObjectFactory.h"
#include "host/IPellmarkAuth.h"
#include "hostapp/company/CompanyFile.h"
#include "hostapp/company/HostApplication.h"
#include "platform/CodePageText.h"
#include "platform/ComPtr.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/Registry.h"
#include "tests/support/ScriptedHost.h"
#include "tests/support/TempRegistryTest.h"

namespace {

constexpr const char* kUid = "{0C4F2B7E-93A1-4D58-B6E0-7A2D19C3F845}";
constexpr const char* kClassKey = "CLSID\\{AF5E0A13-CEAB-47CE-991D-77E82CD1BF3F}";

// The call as the adapter makes it: by table position, not by name.
HRESULT CallPosition23(IPellmarkAuth* auth, BSTR* uid) {
  using Slot = HRESULT (*)(IPellmarkAuth*, BSTR*);
  Slot* table = *reinterpret_cast<Slot**>(auth);
  return table[23](auth, uid);
}

// The text of an answer, "(null)" for none.
std::string Text(BSTR text) {
  if (text == nullptr) return "(null)";
  std::string out;
  CodePageFromOle(CP_UTF8, text, static_cast<int>(SysStringLen(text)), &out);
  return out;
}

// The module's DllRegisterServer or DllUnregisterServer, run as a registration tool runs it.
HRESULT RunRegistration(const char* entry) {
  void* module = ::dlopen(PELLMARK_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    ADD_FAILURE() << ::dlerror();
    return E_FAIL;
  }
  auto* run = reinterpret_cast<DllRegisterServerFn>(::dlsym(module, entry));
  const HRESULT hr = run != nullptr ? run() : E_FAIL;
  ::dlclose(module);
  return hr;
}

// Pellmark.so registered in a scratch registry, and the host application with a company file
// open, as the host runs it.
class PellmarkModule : public TempRegistryTest {
 protected:
  void SetUp() override {
    TempRegistryTest::SetUp();
    ASSERT_EQ(RunRegistration("DllRegisterServer"), S_OK) << ComLastErrorMessage();
    std::string why;
    m_company = HostApp::CompanyFile::Open(scratch_ / "company.kco", kUid, &why);
    ASSERT_TRUE(m_company) << why;
    HostApp::SetCurrentCompany(m_company);
    ASSERT_EQ(HostApp::RegisterHostClassObjects(), S_OK);
  }
  void TearDown() override {
    HostApp::RevokeHostClassObjects();
    HostApp::SetCurrentCompany(nullptr);
    m_company.reset();
    TempRegistryTest::TearDown();
  }

  // Through the host's object factory, from the class identifier's text, as the adapter does.
  static HRESULT CreateThroughFactory(IPellmarkAuth** auth) {
    CComPtr<IHostObjectFactory> factory;
    HRESULT hr = CoCreateInstance(CLSID_HostObjectFactory, nullptr, CLSCTX_INPROC_SERVER, IidOf<IHostObjectFactory>(),
                                  reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    BSTR text = SysAllocString(u"{AF5E0A13-CEAB-47CE-991D-77E82CD1BF3F}");
    CComPtr<IUnknown> object;
    hr = factory->CreateObject(text, &object);
    SysFreeString(text);
    if (FAILED(hr)) return hr;
    return object->QueryInterface(IidOf<IPellmarkAuth>(), reinterpret_cast<void**>(auth));
  }

  std::shared_ptr<HostApp::CompanyFile> m_company;
};

// Registration writes the class with its module path and program identifier; unregistration
// removes them and keeps the shared CLSID key.
TEST_F(PellmarkModule, RegistrationKeys) {
  std::string server;
  ASSERT_EQ(RegistryGetString(std::string(kClassKey) + "\\InprocServer32", "", &server), S_OK);
  EXPECT_EQ(std::filesystem::weakly_canonical(server), std::filesystem::weakly_canonical(PELLMARK_MODULE_PATH));
  std::string progId;
  EXPECT_EQ(RegistryGetString(std::string(kClassKey) + "\\ProgID", "", &progId), S_OK);
  EXPECT_EQ(progId, "Pellmark.PellmarkAuth");

  ASSERT_EQ(RunRegistration("DllUnregisterServer"), S_OK) << ComLastErrorMessage();
  RegistryKey root;
  ASSERT_EQ(RegistryRead(&root), S_OK);
  EXPECT_EQ(root.Find(kClassKey), nullptr);
  EXPECT_EQ(root.Find("Pellmark.PellmarkAuth"), nullptr);
  EXPECT_NE(root.Find("CLSID"), nullptr);
}

// The identifier of the company file open in the host, at table position 23.
TEST_F(PellmarkModule, AnswersTheOpenCompanyIdentifier) {
  CComPtr<IPellmarkAuth> auth;
  ASSERT_EQ(CreateThroughFactory(&auth), S_OK);
  BSTR uid = nullptr;
  ASSERT_EQ(CallPosition23(auth, &uid), S_OK);
  EXPECT_EQ(Text(uid), kUid);
  SysFreeString(uid);
}

// Catches an answer kept from an earlier call: after the host turns to another company file, the
// same object answers that file's identifier.
TEST_F(PellmarkModule, FollowsTheHostsCurrentCompany) {
  const std::string otherUid = "{5D2C8A61-47B0-4E3F-9A18-C6E2B4F70D93}";
  std::string why;
  ASSERT_TRUE(HostApp::CompanyFile::Open(scratch_ / "other.kco", otherUid, &why)) << why;
  CComPtr<IPellmarkAuth> auth;
  ASSERT_EQ(CreateThroughFactory(&auth), S_OK);
  for (const std::string& expected : {std::string(kUid), otherUid}) {
    if (expected == otherUid) {
      auto other = HostApp::CompanyFile::Open(scratch_ / "other.kco", "", &why);
      ASSERT_TRUE(other) << why;
      HostApp::SetCurrentCompany(other);
    }
    BSTR uid = nullptr;
    ASSERT_EQ(CallPosition23(auth, &uid), S_OK);
    EXPECT_EQ(Text(uid), expected);
    SysFreeString(uid);
  }
}

// Without an open company file, and for a null argument, a failure and no text.
TEST_F(PellmarkModule, FailuresLeaveNoText) {
  CComPtr<IPellmarkAuth> auth;
  ASSERT_EQ(CreateThroughFactory(&auth), S_OK);
  EXPECT_EQ(auth->GetCompanyUniqueID(nullptr), E_POINTER);

  HostApp::SetCurrentCompany(nullptr);
  BSTR uid = SysAllocString(u"stale");
  BSTR kept = uid;
  EXPECT_EQ(auth->GetCompanyUniqueID(&uid), HOST_E_NOCOMPANY);
  EXPECT_EQ(uid, nullptr);
  SysFreeString(kept);  // an out parameter is not freed by the callee
}

// The module may be unloaded only when no object and no factory lock is left; it serves no
// other class.
TEST_F(PellmarkModule, UnloadGateAndForeignClass) {
  void* module = ::dlopen(PELLMARK_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << ::dlerror();
  auto canUnload = reinterpret_cast<DllCanUnloadNowFn>(::dlsym(module, "DllCanUnloadNow"));
  auto getClass = reinterpret_cast<DllGetClassObjectFn>(::dlsym(module, "DllGetClassObject"));
  ASSERT_NE(canUnload, nullptr);
  ASSERT_NE(getClass, nullptr);
  EXPECT_EQ(::dlsym(module, "_ZN13CPellmarkAuth18GetCompanyUniqueIDEPPDs"), nullptr)
      << "only the entry points are exported";

  EXPECT_EQ(canUnload(), S_OK);
  {
    CComPtr<IPellmarkAuth> auth;
    ASSERT_EQ(CreateThroughFactory(&auth), S_OK);
    EXPECT_EQ(canUnload(), S_FALSE);
  }
  EXPECT_EQ(canUnload(), S_OK);

  // A held factory and a LockServer lock each keep the module, the lock also after the
  // factory is released.
  CComPtr<IClassFactory> factory;
  ASSERT_EQ(getClass(CLSID_PellmarkAuth, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  EXPECT_EQ(canUnload(), S_FALSE);
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  factory.Release();
  EXPECT_EQ(canUnload(), S_FALSE);
  ASSERT_EQ(getClass(CLSID_PellmarkAuth, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  factory.Release();
  EXPECT_EQ(canUnload(), S_OK);

  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(getClass(CLSID_HostObjectFactory, IID_IClassFactory, &other), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(other, nullptr);
  ::dlclose(module);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Against a scripted host: which road the identifier takes, and each way the host can fail.

namespace {

// Pellmark.so registered in a scratch registry, against the scripted host.
class PellmarkScriptedHost : public TempRegistryTest {
 protected:
  void SetUp() override {
    TempRegistryTest::SetUp();
    ASSERT_EQ(RunRegistration("DllRegisterServer"), S_OK) << ComLastErrorMessage();
    m_host = std::make_unique<ScriptedHost>(m_script);
    ASSERT_EQ(m_host->Result(), S_OK);
    ::unsetenv(kCompanyVariable);
  }
  void TearDown() override {
    EXPECT_EQ(m_script.liveObjects, 0) << "every host object is released";
    m_host.reset();
    ::unsetenv(kCompanyVariable);
    TempRegistryTest::TearDown();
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

// Catches an identifier taken from anywhere but the company object: a file named in the
// environment is never read, also when the company object offers no identity.
TEST_F(PellmarkScriptedHost, AsksTheCompanyObjectOnly) {
  std::string why;
  ASSERT_TRUE(HostApp::CompanyFile::Open(scratch_ / "named.kco", kUid, &why)) << why;
  ::setenv(kCompanyVariable, (scratch_ / "named.kco").c_str(), 1);
  std::string uid;
  EXPECT_EQ(Ask(&uid), S_OK);
  EXPECT_EQ(uid, "{11111111-2222-3333-4444-555555555555}");

  m_script.companyOffersIdentity = false;
  EXPECT_EQ(Ask(&uid), E_NOINTERFACE);
  EXPECT_EQ(uid, "(null)");
}

// Catches a host failure answered with another result or with text handed out; an exception out
// of the host is answered as every COM member answers it (no memory, or E_UNEXPECTED).
TEST_F(PellmarkScriptedHost, HostFailures) {
  struct Case {
    const char* what;
    HostScript script;
    HRESULT expected;
  };
  HostScript goodiesFail;
  goodiesFail.getAddInGoodies = HOST_E_STORAGE;
  HostScript companyNull;
  companyNull.companyNull = true;
  HostScript identityFails;
  identityFails.getUniqueId = E_ACCESSDENIED;
  HostScript plain;
  plain.companyOffersIdentity = false;
  HostScript throwsNoMemory;
  throwsNoMemory.getAddInGoodiesThrows = HostScript::Throw::kNoMemory;
  HostScript throwsOther;
  throwsOther.getAddInGoodiesThrows = HostScript::Throw::kOther;
  const Case cases[] = {
      {"add-in goodies fail", goodiesFail, HOST_E_STORAGE},
      {"company handed out as null", companyNull, E_POINTER},
      {"identity call fails (and hands out text)", identityFails, E_ACCESSDENIED},
      {"company without the identity interface", plain, E_NOINTERFACE},
      {"host throws std::bad_alloc", throwsNoMemory, E_OUTOFMEMORY},
      {"host throws something else", throwsOther, E_UNEXPECTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_script = c.script;
    std::string uid;
    EXPECT_EQ(Ask(&uid), c.expected);
    EXPECT_EQ(uid, "(null)");
  }
}

}  // namespace
