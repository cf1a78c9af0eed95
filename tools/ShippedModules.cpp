#include "tools/ShippedModules.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "component/INA_Kestrove.h"
#include "host/IPellmarkAuth.h"
#include "platform/ComText.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/Registry.h"
#include "tools/CommandText.h"

namespace KestroveTool {

const std::vector<ShippedModule>& ShippedModules() {
  static const std::vector<ShippedModule> modules = {
      {"Kestrove.so", CLSID_NA_Kestrove},
      {"Pellmark.so", CLSID_PellmarkAuth},
  };
  return modules;
}

HRESULT RunModuleRegistration(const std::string& modulePath, bool doRegister, std::string* why) {
  void* module = ::dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* reason = ::dlerror();
    *why = "cannot load " + modulePath + ": " + (reason != nullptr ? reason : "unknown reason");
    return E_FAIL;
  }
  const char* entry = doRegister ? "DllRegisterServer" : "DllUnregisterServer";
  auto* run = reinterpret_cast<DllRegisterServerFn>(::dlsym(module, entry));
  HRESULT hr = E_FAIL;
  if (run == nullptr) {
    *why = modulePath + " has no " + entry;
  } else {
    hr = run();
    if (FAILED(hr)) {
      *why = std::string(entry) + " of " + modulePath + " failed with " + HexResult(hr);
      const std::string detail = ComLastErrorMessage();
      if (!detail.empty()) *why += ": " + detail;
    }
  }
  ::dlclose(module);
  return hr;
}

HRESULT RegisterShippedModules(const std::string& moduleFolder, bool doRegister, std::string* why) {
  for (const ShippedModule& module : ShippedModules()) {
    const HRESULT hr = RunModuleRegistration(moduleFolder + "/" + module.fileName, doRegister, why);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

std::string RegisteredServer(const ShippedModule& module) {
  OLECHAR text[64] = {};
  if (StringFromGUID2(module.clsid, text, 64) == 0) return std::string();
  std::string server;
  if (FAILED(RegistryGetString("CLSID\\" + ComUtf8FromOle(text) + "\\InprocServer32", "", &server)))
    return std::string();
  return server;
}

HRESULT EnsureShippedModulesRegistered(const std::string& moduleFolder, std::vector<std::string>* registered,
                                       std::vector<ReplacedRegistration>* replaced, std::string* why) {
  registered->clear();
  replaced->clear();
  for (const ShippedModule& module : ShippedModules()) {
    const std::string ours = moduleFolder + "/" + module.fileName;
    const std::string server = RegisteredServer(module);
    std::error_code ec;
    if (!server.empty() && (server == ours || std::filesystem::equivalent(server, ours, ec))) continue;
    const HRESULT hr = RunModuleRegistration(ours, true, why);
    if (FAILED(hr)) return hr;
    registered->push_back(module.fileName);
    if (!server.empty()) replaced->push_back({module.fileName, server});
  }
  return S_OK;
}

}  // namespace KestroveTool
