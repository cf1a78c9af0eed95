// Kestrove.dll: its one class entry, DllMain and the four entry points, exported through
// Kestrove.def at ordinals 1 to 4. Its resources come from Kestrove.rc.

#include "component/CNA_Kestrove.h"
#include "component/KestroveResources.h"

namespace {

const AtlObjectEntry kObjects[] = {
    {&CLSID_NA_Kestrove, kKestroveRegistryResourceId, &AtlCreateCachedFactory<CNA_Kestrove>},
};

void ModuleAnchor() {}

}  // namespace

CAtlDllModule& KestroveModule() {
  static CAtlDllModule module(kObjects, sizeof kObjects / sizeof kObjects[0], LIBID_KESTROVELib,
                              reinterpret_cast<const void*>(&ModuleAnchor));
  return module;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) {
    // The module starts no threads and keeps nothing per thread.
    DisableThreadLibraryCalls(instance);
    KestroveModule();
  } else if (reason == DLL_PROCESS_DETACH) {
    KestroveModule().Term();
  }
  return TRUE;
}

STDAPI DllCanUnloadNow() { return KestroveModule().DllCanUnloadNow(); }

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  return KestroveModule().DllGetClassObject(rclsid, riid, ppv);
}

STDAPI DllRegisterServer() { return KestroveModule().DllRegisterServer(true); }

STDAPI DllUnregisterServer() { return KestroveModule().DllUnregisterServer(true); }
