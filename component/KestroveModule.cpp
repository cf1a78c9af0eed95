// Kestrove.so: its resources, its one class entry and the four exported entry points.

#include "component/CNA_Kestrove.h"
#include "component/KestroveResources.h"
#include "platform/WinBase.h"

#define KESTROVE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const AtlObjectEntry kObjects[] = {
    {&CLSID_NA_Kestrove, kKestroveRegistryResourceId, &AtlCreateCachedFactory<CNA_Kestrove>},
};

void ModuleAnchor() {}

HMODULE ThisModule() { return GetModuleHandleForAddress(reinterpret_cast<const void*>(&ModuleAnchor)); }

// Puts the module's resources in place when the module is loaded and takes them away when it is
// unloaded, as the platform's loader maps and unmaps a module's resource section. Nothing here
// needs notices of thread starts and exits; the module starts no threads.
struct ModuleResources {
  ModuleResources() {
    const HMODULE module = ThisModule();
    RegisterModuleResource(module, "REGISTRY", kKestroveRegistryResourceId, kKestroveRegistryScript,
                           kKestroveRegistryScriptSize);
    RegisterModuleResource(module, "TYPELIB", 1, kKestroveTypeLib, kKestroveTypeLibSize);
    static const char kName[] = "Kestrove";
    RegisterModuleResource(module, "STRING", kKestroveNameStringId, kName, sizeof kName - 1);
    RegisterModuleResource(module, "MANIFEST", 2, kKestroveManifest, kKestroveManifestSize);
  }
  ~ModuleResources() {
    KestroveModule().Term();
    UnregisterModuleResources(ThisModule());
  }
};

}  // namespace

CAtlDllModule& KestroveModule() {
  static CAtlDllModule module(kObjects, sizeof kObjects / sizeof kObjects[0], LIBID_KESTROVELib,
                              reinterpret_cast<const void*>(&ModuleAnchor));
  return module;
}

namespace {
// After KestroveModule's definition, so the module object outlives the resources' teardown.
const CAtlDllModule& g_moduleFirst = KestroveModule();
const ModuleResources g_resources;
}  // namespace

KESTROVE_EXPORT HRESULT STDMETHODCALLTYPE DllCanUnloadNow() { return KestroveModule().DllCanUnloadNow(); }

KESTROVE_EXPORT HRESULT STDMETHODCALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  return KestroveModule().DllGetClassObject(rclsid, riid, ppv);
}

KESTROVE_EXPORT HRESULT STDMETHODCALLTYPE DllRegisterServer() { return KestroveModule().DllRegisterServer(true); }

KESTROVE_EXPORT HRESULT STDMETHODCALLTYPE DllUnregisterServer() { return KestroveModule().DllUnregisterServer(true); }
