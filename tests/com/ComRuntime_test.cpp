#include "platform/ComRuntime.h"

#include <gtest/gtest.h>

#include "platform/ComPtr.h"
#include "platform/ComText.h"
#include "tests/com/ComTestSupport.h"
#include "tests/com/modules/TestServer.h"

namespace {

void RegisterServerPath(const std::string& path) {
  ASSERT_EQ(RegistryModify([&](RegistryKey& root) {
              root.Create("CLSID\\{A1B2C3D4-0002-4000-8000-00000000A002}\\InprocServer32")
                  .SetValue("", RegistryValue::String(path));
              root.Create("Test.Thing\\CLSID").SetValue("", RegistryValue::String("{a1b2c3d4-0002-4000-8000-00000000a002}"));
              return S_OK;
            }),
            S_OK);
}

}  // namespace

// Catches class identifier texts accepted without braces or with bad digits, and program
// identifiers that walk into other keys.
TEST(ClsidTextTest, ClsidFromString) {
  struct Case {
    const char16_t* text;
    HRESULT hr;
  };
  const Case cases[] = {
      {u"{828E5386-74CF-4019-B356-C857CD028A7D}", S_OK},
      {u"{828e5386-74cf-4019-b356-c857cd028a7d}", S_OK},
      {u"{828E5386-74CF-4019-B356-C857CD028A7}", CO_E_CLASSSTRING},
      {u"{828E5386-74CF-4019-B356-C857CD028A7G}", CO_E_CLASSSTRING},
      {u"{828E5386x74CF-4019-B356-C857CD028A7D}", CO_E_CLASSSTRING},
      {u"{828E5386-74CF-4019-B356-C857CD028A7D", CO_E_CLASSSTRING},
  };
  for (const Case& c : cases) {
    CLSID id{};
    EXPECT_EQ(CLSIDFromString(c.text, &id), c.hr) << ComUtf8FromOle(c.text);
    if (c.hr == S_OK) {
      EXPECT_EQ(id, MakeGuid("828E5386-74CF-4019-B356-C857CD028A7D"));
    }
  }
  CLSID id{};
  EXPECT_EQ(CLSIDFromString(nullptr, &id), E_INVALIDARG);
}

using ComRuntimeTest = TempRegistryTest;

// Catches program identifiers resolved through a path, or unregistered ones that succeed.
TEST_F(ComRuntimeTest, ProgIdsResolveThroughTheirClsidKey) {
  RegisterServerPath("/nowhere.so");
  CLSID id{};
  EXPECT_EQ(CLSIDFromProgID(u"test.thing", &id), S_OK) << ComLastErrorMessage();
  EXPECT_EQ(id, CLSID_TestThing);
  EXPECT_EQ(CLSIDFromString(u"Test.Thing", &id), S_OK);
  EXPECT_EQ(CLSIDFromProgID(u"Missing.Thing", &id), CO_E_CLASSSTRING);
  EXPECT_EQ(CLSIDFromProgID(u"CLSID\\{A1B2C3D4-0002-4000-8000-00000000A002}", &id), CO_E_CLASSSTRING);
  EXPECT_EQ(CLSIDFromProgID(u"", &id), CO_E_CLASSSTRING);
}

// Catches a registered server that is not loaded, not asked through DllGetClassObject, or
// unloaded while its object lives.
TEST_F(ComRuntimeTest, RegisteredServerIsLoadedAndUnloadedWhenIdle) {
  RegisterServerPath(COM_TEST_SERVER_MODULE);
  const std::size_t before = ComLoadedModuleCount();
  {
    CComPtr<ITestThing> thing;
    ASSERT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IidOf<ITestThing>(),
                               reinterpret_cast<void**>(&thing)),
              S_OK)
        << ComLastErrorMessage();
    LONG v = 0;
    thing->Answer(&v);
    EXPECT_EQ(v, 42);
    EXPECT_EQ(ComLoadedModuleCount(), before + 1);
    CoFreeUnusedLibraries();
    EXPECT_EQ(ComLoadedModuleCount(), before + 1) << "the module has a live object";
  }
  CoFreeUnusedLibraries();
  EXPECT_EQ(ComLoadedModuleCount(), before);
}

// Catches bad registrations that crash, succeed, or give no readable reason.
TEST_F(ComRuntimeTest, BrokenRegistrationsFailWithAMessage) {
  struct Case {
    std::string path;
    HRESULT hr;
    const char* inMessage;
  };
  const Case cases[] = {
      {dir_ + "/gone/Kestrove.so", CO_E_DLLNOTFOUND, "cannot load"},
      {COM_TEST_NOENTRY_MODULE, CO_E_ERRORINDLL, "DllGetClassObject"},
      {"", REGDB_E_CLASSNOTREG, "not registered"},
  };
  for (const Case& c : cases) {
    RegisterServerPath(c.path);
    const std::string before = FileText();
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), c.hr) << c.path;
    EXPECT_EQ(p, nullptr);
    EXPECT_NE(std::string(ComLastErrorMessage()).find(c.inMessage), std::string::npos) << ComLastErrorMessage();
    EXPECT_EQ(FileText(), before);
  }
  WriteFile("\x01garbage");
  void* p = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), REGDB_E_READREGDB);
  EXPECT_NE(std::string(ComLastErrorMessage()).find("corrupt"), std::string::npos) << ComLastErrorMessage();
  CLSID id{};
  EXPECT_EQ(CLSIDFromProgID(u"Test.Thing", &id), REGDB_E_READREGDB);
}

// Catches out-of-process contexts being served from an in-process module.
TEST_F(ComRuntimeTest, OnlyInProcessContextsAreServed) {
  RegisterServerPath(COM_TEST_SERVER_MODULE);
  void* p = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr), E_POINTER);
}
