// The authentication module Pellmark.so as the host and the adapter reach it: registered in a
// scratch registry, created through the host's object factory, asked through table position 23.

#include <dlfcn.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "host/HostClassIds.h"
#include "host/IHostObjectFactory.h"
#include "host/IPellmarkAuth.h"
#include "hostapp/company/HostApplication.h"
#include "platform/ComPtr.h"
#include "platform/ComRuntime.h"
#include "platform/Registry.h"
#include "tests/tools/ToolTestSupport.h"
#include "tools/KestroveHost.h"

namespace {

namespace kt = KestroveTool;

constexpr const char* kUid = "{0C4F2B7E-93A1-4D58-B6E0-7A2D19C3F845}";
constexpr const char* kClassKey = "CLSID\\{AF5E0A13-CEAB-47CE-991D-77E82CD1BF3F}";

// The call as the adapter makes it: by table position, not by name.
HRESULT CallPosition23(IPellmarkAuth* auth, BSTR* uid) {
  using Slot = HRESULT (*)(IPellmarkAuth*, BSTR*);
  Slot* table = *reinterpret_cast<Slot**>(auth);
  return table[23](auth, uid);
}

class PellmarkModule : public ::testing::Test {
 protected:
  void SetUp() override {
    kt::SetEnvironment(kt::kRegistryVariable, m_scratch / "registry.json");
    std::string why;
    ASSERT_EQ(kt::RunModuleRegistration(ModulePath(), true, &why), S_OK) << why;
    std::string created;
    ASSERT_EQ(kt::CreateCompanyFile(m_scratch / "company.kco", kUid, &created, &why), S_OK) << why;
    HRESULT hr = E_FAIL;
    m_session = kt::HostSession::Open(m_scratch / "company.kco", false, &hr, &why);
    ASSERT_TRUE(m_session) << why;
  }
  void TearDown() override {
    m_session.reset();
    ::unsetenv(kt::kRegistryVariable);
  }

  static std::string ModulePath() { return kt::ShippedModuleFolder() + "/Pellmark.so"; }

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

  ToolTest::ScratchFolder m_scratch;
  std::unique_ptr<kt::HostSession> m_session;
};

// Registration writes the class with its module path and program identifier; unregistration
// removes them and keeps the shared CLSID key.
TEST_F(PellmarkModule, RegistrationKeys) {
  std::string server;
  ASSERT_EQ(RegistryGetString(std::string(kClassKey) + "\\InprocServer32", "", &server), S_OK);
  EXPECT_EQ(std::filesystem::weakly_canonical(server), std::filesystem::weakly_canonical(ModulePath()));
  std::string progId;
  EXPECT_EQ(RegistryGetString(std::string(kClassKey) + "\\ProgID", "", &progId), S_OK);
  EXPECT_EQ(progId, "Pellmark.PellmarkAuth");

  std::string why;
  ASSERT_EQ(kt::RunModuleRegistration(ModulePath(), false, &why), S_OK) << why;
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
  EXPECT_EQ(kt::Utf8FromBstr(uid).value_or("(null)"), kUid);
  SysFreeString(uid);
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
  void* module = ::dlopen(ModulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << ::dlerror();
  auto canUnload = reinterpret_cast<DllCanUnloadNowFn>(::dlsym(module, "DllCanUnloadNow"));
  auto getClass = reinterpret_cast<DllGetClassObjectFn>(::dlsym(module, "DllGetClassObject"));
  ASSERT_NE(canUnload, nullptr);
  ASSERT_NE(getClass, nullptr);
  EXPECT_EQ(::dlsym(module, "_ZN13CPellmarkAuth18GetCompanyUniqueIDEPPDs"), nullptr) << "only the entry points are exported";

  EXPECT_EQ(canUnload(), S_OK);
  {
    CComPtr<IPellmarkAuth> auth;
    ASSERT_EQ(CreateThroughFactory(&auth), S_OK);
    EXPECT_EQ(canUnload(), S_FALSE);
  }
  EXPECT_EQ(canUnload(), S_OK);

  CComPtr<IClassFactory> factory;
  ASSERT_EQ(getClass(CLSID_PellmarkAuth, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_EQ(canUnload(), S_FALSE);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  factory.Release();
  EXPECT_EQ(canUnload(), S_OK);

  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(getClass(CLSID_HostObjectFactory, IID_IClassFactory, &other), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(other, nullptr);
  ::dlclose(module);
}

}  // namespace
