// ExampleAdapter.so: its resources, its one class entry and the four exported entry points.

#include <cstddef>

#include "CNA_Example.h"
#include "ExampleIds.h"
#include "platform/WinBase.h"

// Written at build time by kestrove_add_adapter from ExampleAdapter.rgs and ExampleTypeLib.cpp.
extern const char kExampleAdapterRegistryScript[];
extern const std::size_t kExampleAdapterRegistryScriptSize;
extern const char kExampleAdapterTypeLib[];
extern const std::size_t kExampleAdapterTypeLibSize;

#define EXAMPLE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const AtlObjectEntry kObjects[] = {
    {&CLSID_NA_Example, kExampleRegistryResourceId, &AtlCreateCachedFactory<CNA_Example>},
};

void ModuleAnchor() {}

HMODULE ThisModule() { return GetModuleHandleForAddress(reinterpret_cast<const void*>(&ModuleAnchor)); }

// The resources are in place while the module is loaded, as the platform's loader maps them.
struct ModuleResources {
  ModuleResources() {
    const HMODULE module = ThisModule();
    RegisterModuleResource(module, "REGISTRY", kExampleRegistryResourceId, kExampleAdapterRegistryScript,
                           kExampleAdapterRegistryScriptSize);
    RegisterModuleResource(module, "TYPELIB", 1, kExampleAdapterTypeLib, kExampleAdapterTypeLibSize);
  }
  ~ModuleResources() {
    ExampleModule().Term();
    UnregisterModuleResources(ThisModule());
  }
};

}  // namespace

CAtlDllModule& ExampleModule() {
  static CAtlDllModule module(kObjects, sizeof kObjects / sizeof kObjects[0], LIBID_EXAMPLELib,
                              reinterpret_cast<const void*>(&ModuleAnchor));
  return module;
}

namespace {
// After ExampleModule's definition, so the module object outlives the resources' teardown.
const CAtlDllModule& g_moduleFirst = ExampleModule();
const ModuleResources g_resources;
}  // namespace

EXAMPLE_EXPORT HRESULT STDMETHODCALLTYPE DllCanUnloadNow() { return ExampleModule().DllCanUnloadNow(); }

EXAMPLE_EXPORT HRESULT STDMETHODCALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  return ExampleModule().DllGetClassObject(rclsid, riid, ppv);
}

EXAMPLE_EXPORT HRESULT STDMETHODCALLTYPE DllRegisterServer() { return ExampleModule().DllRegisterServer(true); }

EXAMPLE_EXPORT HRESULT STDMETHODCALLTYPE DllUnregisterServer() { return ExampleModule().DllUnregisterServer(true); }
