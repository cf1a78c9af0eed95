#include "platform/com/ComRuntime.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "platform/CComPtr.h"
#include "platform/ComText.h"
#include "tests/support/TempRegistryTest.h"
#include "tests/support/TestServer.h"

namespace {

void RegisterServerPath(const std::string& path) {
  ASSERT_EQ(
      RegistryModify([&](RegistryKey& root) {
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

namespace {

HRESULT CreateThing(LONG* answer = nullptr) {
  CComPtr<ITestThing> thing;
  const HRESULT hr = CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IidOf<ITestThing>(),
                                      reinterpret_cast<void**>(&thing));
  if (SUCCEEDED(hr) && answer != nullptr) thing->Answer(answer);
  return hr;
}

// Runs `change` in a child process, as another program changing the registry would.
void ChangeFromAnotherProcess(const std::function<HRESULT(RegistryKey&)>& change) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(SUCCEEDED(RegistryModify(change)) ? 0 : 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace

// Catches a class remembered with its loaded module after the registry changed: unregistering,
// pointing the class at another module, and unloading the module must each be seen by the very
// next creation.
TEST_F(ComRuntimeTest, RegistryChangesAreSeenWhileTheModuleStaysLoaded) {
  RegisterServerPath(COM_TEST_SERVER_MODULE);
  LONG answer = 0;
  ASSERT_EQ(CreateThing(&answer), S_OK) << ComLastErrorMessage();
  EXPECT_EQ(answer, 42);
  ASSERT_EQ(CreateThing(), S_OK) << "the warm path";

  ChangeFromAnotherProcess([](RegistryKey& root) {
    root.Remove("CLSID\\{A1B2C3D4-0002-4000-8000-00000000A002}");
    return S_OK;
  });
  EXPECT_EQ(CreateThing(), REGDB_E_CLASSNOTREG);
  EXPECT_NE(std::string(ComLastErrorMessage()).find("is not registered"), std::string::npos) << ComLastErrorMessage();

  RegisterServerPath(COM_TEST_NOENTRY_MODULE);
  EXPECT_EQ(CreateThing(), CO_E_ERRORINDLL) << "the class now names another module";

  RegisterServerPath(COM_TEST_SERVER_MODULE);
  ASSERT_EQ(CreateThing(), S_OK) << ComLastErrorMessage();
  const std::size_t loaded = ComLoadedModuleCount();
  CoFreeUnusedLibraries();
  EXPECT_EQ(ComLoadedModuleCount(), loaded - 1);
  EXPECT_EQ(CreateThing(&answer), S_OK) << "loaded again, not called through the unloaded module";
  EXPECT_EQ(answer, 42);
}

// Catches the runtime's tables and failure text being gone when a static destructor revokes a
// class object, creates an object and leaves COM at exit (a crash or sanitizer report there
// makes the program fail).
TEST_F(ComRuntimeTest, StaticDestructorsMayStillUseTheRuntimeAtExit) {
  RegisterServerPath(COM_TEST_SERVER_MODULE);
  const std::string command = std::string(COM_TEST_EXIT_ORDER_PROGRAM) + " 2>&1";
  std::FILE* out = ::popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string text;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, out) != nullptr) text += buffer;
  const int status = ::pclose(out);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << text;
  EXPECT_NE(text.find("in main: created 42"), std::string::npos) << text;
  EXPECT_NE(text.find("at exit: revoked 0x00000000, released, created 0x80040154, \"class {"), std::string::npos)
      << text;
  EXPECT_NE(text.find("is not registered"), std::string::npos) << text;
}

// Catches successful lookups that rewrite the failure text (work on every creation, and a lost
// account of the failure a caller is about to report).
TEST_F(ComRuntimeTest, SuccessLeavesTheLastFailureText) {
  RegisterServerPath(COM_TEST_SERVER_MODULE);
  ComSetLastErrorMessage("earlier failure");
  CLSID id{};
  EXPECT_EQ(CLSIDFromString(u"{A1B2C3D4-0002-4000-8000-00000000A002}", &id), S_OK);
  EXPECT_EQ(CLSIDFromProgID(u"Test.Thing", &id), S_OK);
  EXPECT_EQ(CreateThing(), S_OK);
  EXPECT_EQ(CreateThing(), S_OK);
  EXPECT_STREQ(ComLastErrorMessage(), "earlier failure");
}
