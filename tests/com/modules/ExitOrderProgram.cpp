// Uses the runtime from a static destructor: the object below is made before main, so it is
// destroyed after every static the runtime makes on first use. It revokes a class object,
// creates an unregistered class (a failure with its text) and leaves COM, then reports.
// With a registry naming the test server module, main also loads that module and drops its
// object, so leaving COM at exit meets a loaded module whose own statics are gone.
#include <cstdio>

#include "platform/com/ComObject.h"
#include "platform/com/ComRuntime.h"
#include "tests/support/TestServer.h"

namespace {

constexpr CLSID kProcessClass = MakeGuid("A1B2C3D4-0004-4000-8000-00000000C001");
constexpr CLSID kUnknownClass = MakeGuid("A1B2C3D4-0005-4000-8000-00000000C002");

bool g_released = false;

class CExitThing : public ComObjectRootEx<ComSingleThreadModel>, public IUnknown {
 public:
  KESTROVE_COM_MAP_BEGIN(CExitThing)
  KESTROVE_COM_INTERFACE(IUnknown)
  KESTROVE_COM_MAP_END()
  void FinalRelease() noexcept { g_released = true; }
};

struct LeaveAtExit {
  DWORD cookie = 0;
  ~LeaveAtExit() {
    const HRESULT revoked = CoRevokeClassObject(cookie);
    void* p = nullptr;
    const HRESULT created = CoCreateInstance(kUnknownClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p);
    const char* message = ComLastErrorMessage();
    CoUninitialize();
    std::printf("at exit: revoked 0x%08X, %s, created 0x%08X, \"%s\"\n", static_cast<unsigned>(revoked),
                g_released ? "released" : "not released", static_cast<unsigned>(created), message);
    std::fflush(stdout);
  }
} g_leave;

}  // namespace

int main() {
  if (FAILED(CoInitialize(nullptr))) return 2;
  IUnknown* object = nullptr;
  if (FAILED(ComCreateInstance<CExitThing>(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)))) return 3;
  const HRESULT hr =
      CoRegisterClassObject(kProcessClass, object, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &g_leave.cookie);
  object->Release();
  if (FAILED(hr)) return 4;
  ITestThing* thing = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IidOf<ITestThing>(),
                                 reinterpret_cast<void**>(&thing)))) {
    LONG answer = 0;
    thing->Answer(&answer);
    thing->Release();
    std::printf("in main: created %d\n", static_cast<int>(answer));
  } else {
    std::printf("in main: %s\n", ComLastErrorMessage());
  }
  return 0;
}
