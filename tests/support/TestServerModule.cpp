// A minimal in-process server for the runtime's loading tests: one class, its cached factory,
// and DllCanUnloadNow following the module's lock count.
#include "platform/com/AtlModule.h"
#include "tests/support/TestServer.h"

#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
CAtlDllModule& Module();

class CTestThing : public ComObjectRootEx<ComSingleThreadModel>, public ITestThing {
 public:
  KESTROVE_COM_MAP_BEGIN(CTestThing)
  KESTROVE_COM_INTERFACE(ITestThing)
  KESTROVE_COM_MAP_END()
  static void ModuleLock() noexcept { Module().Lock(); }
  static void ModuleUnlock() noexcept { Module().Unlock(); }
  HRESULT STDMETHODCALLTYPE Answer(LONG* value) override {
    *value = 42;
    return S_OK;
  }
};

const AtlObjectEntry kObjects[] = {{&CLSID_TestThing, 0, &AtlCreateCachedFactory<CTestThing>}};

CAtlDllModule& Module() {
  static CAtlDllModule m(kObjects, 1, GUID_NULL, reinterpret_cast<const void*>(&Module));
  return m;
}
}  // namespace

TEST_EXPORT HRESULT DllGetClassObject(REFCLSID c, REFIID i, void** p) { return Module().DllGetClassObject(c, i, p); }
TEST_EXPORT HRESULT DllCanUnloadNow() { return Module().DllCanUnloadNow(); }
