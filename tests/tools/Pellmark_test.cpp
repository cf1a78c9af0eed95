// The authentication module Pellmark.so as the host and the adapter reach it: registered in a
// scratch registry, created through the host's object factory, asked through table position 23.

#include <dlfcn.h>

#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "host/HostClassIds.h"
#include "host/IAddInGoodies.h"
#include "host/IHostAppLocator.h"
#include "host/IHostApplication.h"
#include "host/IHostCompany.h"
#include "host/IHostCompanyIdentity.h"
#include "host/IHostObjectFactory.h"
#include "host/IPellmarkAuth.h"
#include "hostapp/company/CompanyFile.h"
#include "hostapp/company/HostApplication.h"
#include "platform/ComPtr.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/Registry.h"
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

  ScratchFolder m_scratch;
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

// Catches an answer kept from an earlier call: after the host turns to another company file, the
// same object answers that file's identifier.
TEST_F(PellmarkModule, FollowsTheHostsCurrentCompany) {
  const std::string otherUid = "{5D2C8A61-47B0-4E3F-9A18-C6E2B4F70D93}";
  std::string created;
  std::string why;
  ASSERT_EQ(kt::CreateCompanyFile(m_scratch / "other.kco", otherUid, &created, &why), S_OK) << why;
  CComPtr<IPellmarkAuth> auth;
  ASSERT_EQ(CreateThroughFactory(&auth), S_OK);
  for (const std::string& expected : {std::string(kUid), otherUid}) {
    if (expected == otherUid) {
      auto other = HostApp::CompanyFile::Open(m_scratch / "other.kco", "", &why);
      ASSERT_TRUE(other) << why;
      HostApp::SetCurrentCompany(other);
    }
    BSTR uid = nullptr;
    ASSERT_EQ(CallPosition23(auth, &uid), S_OK);
    EXPECT_EQ(kt::Utf8FromBstr(uid).value_or("(null)"), expected);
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
  void* module = ::dlopen(ModulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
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

// What the scripted host does on this run.
struct Script {
  HRESULT goodiesResult = S_OK;
  // A misbehaving host: the add-in goodies call throws instead of answering.
  enum class Throw { kNothing, kNoMemory, kOther } goodiesThrow = Throw::kNothing;
  bool companyNull = false;  // AttachToCurrentCompany succeeds without handing out a company
  bool offersIdentity = true;
  HRESULT identityResult = S_OK;
  const char16_t* identity = u"{11111111-2222-3333-4444-555555555555}";
};
Script g_script;

class FakeCompany : public ComObjectRootEx<ComSingleThreadModel>, public IHostCompany, public IHostCompanyIdentity {
 public:
  KESTROVE_COM_MAP_BEGIN(FakeCompany)
  KESTROVE_COM_INTERFACE(IHostCompany)
  KESTROVE_COM_INTERFACE(IHostCompanyIdentity)
  KESTROVE_COM_MAP_END()
  HRESULT STDMETHODCALLTYPE GetDataFileRecords(BSTR, IDataFileRecords**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetUniqueID(BSTR* uid) override {
    *uid = SysAllocString(g_script.identity);
    return g_script.identityResult;
  }
};
// The same company without the identity interface.
class PlainCompany : public ComObjectRootEx<ComSingleThreadModel>, public IHostCompany {
 public:
  KESTROVE_COM_MAP_BEGIN(PlainCompany)
  KESTROVE_COM_INTERFACE(IHostCompany)
  KESTROVE_COM_MAP_END()
  HRESULT STDMETHODCALLTYPE GetDataFileRecords(BSTR, IDataFileRecords**) override { return E_NOTIMPL; }
};
class FakeGoodies : public ComObjectRootEx<ComSingleThreadModel>, public IAddInGoodies {
 public:
  KESTROVE_COM_MAP_BEGIN(FakeGoodies)
  KESTROVE_COM_INTERFACE(IAddInGoodies)
  KESTROVE_COM_MAP_END()
  HRESULT STDMETHODCALLTYPE AttachToCurrentCompany(IHostCompany** company) override {
    *company = nullptr;
    if (g_script.companyNull) return S_OK;
    return g_script.offersIdentity ? ComCreateObject<FakeCompany>(company) : ComCreateObject<PlainCompany>(company);
  }
};
class FakeApplication : public ComObjectRootEx<ComSingleThreadModel>, public IHostApplication {
 public:
  KESTROVE_COM_MAP_BEGIN(FakeApplication)
  KESTROVE_COM_INTERFACE(IHostApplication)
  KESTROVE_COM_MAP_END()
  HRESULT STDMETHODCALLTYPE GetAddInGoodies(IAddInGoodies** goodies) override {
    *goodies = nullptr;
    if (g_script.goodiesThrow == Script::Throw::kNoMemory) throw std::bad_alloc();
    if (g_script.goodiesThrow == Script::Throw::kOther) throw std::runtime_error("host state lost");
    if (FAILED(g_script.goodiesResult)) return g_script.goodiesResult;
    return ComCreateObject<FakeGoodies>(goodies);
  }
};
class FakeLocator : public ComObjectRootEx<ComSingleThreadModel>, public IHostAppLocator {
 public:
  KESTROVE_COM_MAP_BEGIN(FakeLocator)
  KESTROVE_COM_INTERFACE(IHostAppLocator)
  KESTROVE_COM_MAP_END()
  HRESULT STDMETHODCALLTYPE GetApplication(IUnknown** application) override {
    IHostApplication* app = nullptr;
    const HRESULT hr = ComCreateObject<FakeApplication>(&app);
    *application = app;
    return hr;
  }
};

class PellmarkScriptedHost : public ::testing::Test {
 protected:
  void SetUp() override {
    g_script = Script();
    kt::SetEnvironment(kt::kRegistryVariable, m_scratch / "registry.json");
    std::string why;
    ASSERT_EQ(kt::RunModuleRegistration(kt::ShippedModuleFolder() + "/Pellmark.so", true, &why), S_OK) << why;
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    m_locator = std::make_unique<ComProcessClassRegistration<FakeLocator>>(CLSID_HostAppLocator);
    ASSERT_EQ(m_locator->Result(), S_OK);
    ::unsetenv(kt::kCompanyVariable);
  }
  void TearDown() override {
    m_locator.reset();
    CoUninitialize();
    ::unsetenv(kt::kCompanyVariable);
    ::unsetenv(kt::kRegistryVariable);
  }

  // Created straight from the registry, as the host's factory would.
  static HRESULT Ask(std::string* uid) {
    CComPtr<IPellmarkAuth> auth;
    HRESULT hr = CoCreateInstance(CLSID_PellmarkAuth, nullptr, CLSCTX_INPROC_SERVER, IidOf<IPellmarkAuth>(),
                                  reinterpret_cast<void**>(&auth));
    if (FAILED(hr)) return hr;
    BSTR text = nullptr;
    hr = CallPosition23(auth, &text);
    *uid = kt::Utf8FromBstr(text).value_or("(null)");
    SysFreeString(text);
    return hr;
  }

  ScratchFolder m_scratch;
  std::unique_ptr<ComProcessClassRegistration<FakeLocator>> m_locator;
};

// Catches an identifier taken from anywhere but the company object: a file named in the
// environment is never read, also when the company object offers no identity.
TEST_F(PellmarkScriptedHost, AsksTheCompanyObjectOnly) {
  std::string created;
  std::string why;
  ASSERT_EQ(kt::CreateCompanyFile(m_scratch / "named.kco", kUid, &created, &why), S_OK) << why;
  kt::SetEnvironment(kt::kCompanyVariable, m_scratch / "named.kco");
  std::string uid;
  EXPECT_EQ(Ask(&uid), S_OK);
  EXPECT_EQ(uid, "{11111111-2222-3333-4444-555555555555}");

  g_script.offersIdentity = false;
  EXPECT_EQ(Ask(&uid), E_NOINTERFACE);
  EXPECT_EQ(uid, "(null)");
}

// Catches a host failure answered with another result or with text handed out; an exception out
// of the host is answered as every COM member answers it (no memory, or E_UNEXPECTED).
TEST_F(PellmarkScriptedHost, HostFailures) {
  struct Case {
    const char* what;
    Script script;
    HRESULT expected;
  };
  Script goodiesFail;
  goodiesFail.goodiesResult = HOST_E_STORAGE;
  Script companyNull;
  companyNull.companyNull = true;
  Script identityFails;
  identityFails.identityResult = E_ACCESSDENIED;
  Script plain;
  plain.offersIdentity = false;
  Script throwsNoMemory;
  throwsNoMemory.goodiesThrow = Script::Throw::kNoMemory;
  Script throwsOther;
  throwsOther.goodiesThrow = Script::Throw::kOther;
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
    g_script = c.script;
    std::string uid;
    EXPECT_EQ(Ask(&uid), c.expected) << kt::HexResult(c.expected);
    EXPECT_EQ(uid, "(null)");
  }
}

}  // namespace
