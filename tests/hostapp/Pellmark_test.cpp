// The authentication module as the host and the adapter reach it: registered (in a scratch
// registry, or the platform's on Windows), created through the host's object factory, asked
// through table position 23.

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "host/HostClassIds.h"
#include "host/IHostObjectFactory.h"
#include "host/IPellmarkAuth.h"
#include "hostapp/company/CompanyFile.h"
#include "hostapp/company/HostApplication.h"
#include "platform/com/ComObject.h"
#include "tests/hostapp/PellmarkTest.h"

using namespace PellmarkTests;

namespace {

// The module registered, and the host application with a company file open, as the host runs it.
class PellmarkModule : public PellmarkRegistered {
 protected:
  void SetUp() override {
    PellmarkRegistered::SetUp();
    if (HasFatalFailure()) return;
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
    PellmarkRegistered::TearDown();
  }

  // Through the host's object factory, from the class identifier's text, as the adapter does.
  static HRESULT CreateThroughFactory(IPellmarkAuth** auth) {
    CComPtr<IHostObjectFactory> factory;
    HRESULT hr = CoCreateInstance(CLSID_HostObjectFactory, nullptr, CLSCTX_INPROC_SERVER, IidOf<IHostObjectFactory>(),
                                  reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    BSTR text = SysAllocString(OLESTR("{AF5E0A13-CEAB-47CE-991D-77E82CD1BF3F}"));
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
  RegistryKey cls;
  ASSERT_TRUE(registry_.Read(kClassKey, &cls));
  const RegistryKey* server = cls.Find("InprocServer32");
  ASSERT_TRUE(server != nullptr && server->Value("") != nullptr);
  EXPECT_TRUE(std::filesystem::equivalent(server->Value("")->text, PELLMARK_MODULE_PATH)) << server->Value("")->text;
  const RegistryKey* progId = cls.Find("ProgID");
  ASSERT_TRUE(progId != nullptr && progId->Value("") != nullptr);
  EXPECT_EQ(progId->Value("")->text, "Pellmark.PellmarkAuth");

  ASSERT_EQ(RunRegistration("DllUnregisterServer"), S_OK) << ComLastErrorMessage();
  EXPECT_FALSE(registry_.Exists(kClassKey));
  EXPECT_FALSE(registry_.Exists("Pellmark.PellmarkAuth"));
  EXPECT_TRUE(registry_.Exists("CLSID"));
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
  BSTR uid = SysAllocString(OLESTR("stale"));
  BSTR kept = uid;
  EXPECT_EQ(auth->GetCompanyUniqueID(&uid), HOST_E_NOCOMPANY);
  EXPECT_EQ(uid, nullptr);
  SysFreeString(kept);  // an out parameter is not freed by the callee
}

// The module may be unloaded only when no object and no factory lock is left; it serves no
// other class.
TEST_F(PellmarkModule, UnloadGateAndForeignClass) {
  const HMODULE module = LoadLibraryA(PELLMARK_MODULE_PATH);
  ASSERT_NE(module, nullptr) << LastLoadFailureText();
  auto canUnload = GetModuleEntry<DllCanUnloadNowFn>(module, "DllCanUnloadNow");
  auto getClass = GetModuleEntry<DllGetClassObjectFn>(module, "DllGetClassObject");
  ASSERT_NE(canUnload, nullptr);
  ASSERT_NE(getClass, nullptr);
  EXPECT_EQ(GetProcAddress(module, "_ZN13CPellmarkAuth18GetCompanyUniqueIDEPPDs"), nullptr)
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
  FreeLibrary(module);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Against a scripted host: which road the identifier takes, and each way the host can fail.

namespace {

// Catches an identifier taken from anywhere but the company object: a file named in the
// environment is never read, also when the company object offers no identity.
TEST_F(PellmarkScriptedHost, AsksTheCompanyObjectOnly) {
  std::string why;
  ASSERT_TRUE(HostApp::CompanyFile::Open(scratch_ / "named.kco", kUid, &why)) << why;
  CrtSetEnv(kCompanyVariable, (scratch_ / "named.kco").c_str());
  std::string uid;
  EXPECT_EQ(Ask(&uid), S_OK);
  EXPECT_EQ(uid, "{11111111-2222-3333-4444-555555555555}");

  m_script.companyOffersIdentity = false;
  EXPECT_EQ(Ask(&uid), E_NOINTERFACE);
  EXPECT_EQ(uid, "(null)");
}

// Catches a host failure answered with another result or with text handed out.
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
  const Case cases[] = {
      {"add-in goodies fail", goodiesFail, HOST_E_STORAGE},
      {"company handed out as null", companyNull, E_POINTER},
      {"identity call fails (and hands out text)", identityFails, E_ACCESSDENIED},
      {"company without the identity interface", plain, E_NOINTERFACE},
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
