/*
 * Keeps the table of shipped modules and registers them by loading each one and calling its own
 * entry point. RunModuleRegistration does that work; RegisterShippedModules applies it to the
 * whole table, and EnsureShippedModulesRegistered only where the registry does not already name
 * our file. That check reads the path with RegisteredServer and compares it with NamesModule. A
 * failure ends the loop, and modules done before it keep their new state.
 */
#include "tools/ShippedModules.h"

#include <filesystem>
#include <system_error>

#include "component/INA_Kestrove.h"
#include "host/IPellmarkAuth.h"
#include "platform/ComText.h"
#include "platform/NativeFiles.h"
#include "platform/UserFolders.h"
#include "platform/WinBase.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/UserRegistry.h"
#include "tools/CommandText.h"

namespace KestroveTool {

const std::vector<ShippedModule>& ShippedModules() {
  // Built on the first call and then shared, so the returned reference stays valid. Each class
  // identifier must be the one its module registers, or the check after registration cannot find
  // it.
  static const std::vector<ShippedModule> modules = {
      {"Kestrove" NATIVE_MODULE_SUFFIX, CLSID_NA_Kestrove},
      {"Pellmark" NATIVE_MODULE_SUFFIX, CLSID_PellmarkAuth},
  };
  return modules;
}

std::string ShippedModuleNames() {
  std::string names;
  for (const ShippedModule& module : ShippedModules())
    names += (names.empty() ? "" : ", ") + std::string(module.fileName);
  return names;
}

std::string ModulePath(const std::string& moduleFolder, const char* fileName) {
  return moduleFolder + kUserPathSeparator + fileName;
}

HRESULT RunModuleRegistration(const std::string& modulePath, bool doRegister, std::string* why,
                              RegistrationTarget target) {
  HMODULE module = LoadLibraryA(modulePath.c_str());
  if (module == nullptr) {
    const std::string reason = LastLoadFailureText();
    *why = "cannot load " + modulePath + ": " + (!reason.empty() ? reason : "unknown reason");
    return E_FAIL;
  }
  const char* entry = doRegister ? "DllRegisterServer" : "DllUnregisterServer";
  auto run = GetModuleEntry<DllRegisterServerFn>(module, entry);
  // Stays E_FAIL when the entry point is missing; otherwise the module's result replaces it.
  HRESULT hr = E_FAIL;
  if (run == nullptr) {
    *why = modulePath + " has no " + entry;
  } else {
    {
      // The target applies only during the module's call and ends with this block.
      RegistrationTargetScope scope(target);
      hr = run();
    }
    if (FAILED(hr)) {
      *why = std::string(entry) + " of " + modulePath + " failed with " + HexResult(hr);
      const std::string detail = ComLastErrorMessage();
      if (!detail.empty()) *why += ": " + detail;
    }
  }
  // Comes last because run points into the module, and is reached on failure too, so the handle is
  // not leaked.
  FreeLibrary(module);
  return hr;
}

HRESULT RegisterShippedModules(const std::string& moduleFolder, bool doRegister, std::string* why) {
  for (const ShippedModule& module : ShippedModules()) {
    const HRESULT hr = RunModuleRegistration(ModulePath(moduleFolder, module.fileName), doRegister, why);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

std::string RegisteredServer(const ShippedModule& module) {
  OLECHAR text[64] = {};
  // A GUID in braces takes 38 characters and a terminator, so 64 is ample; 0 would mean that the
  // buffer was too small.
  if (StringFromGUID2(module.clsid, text, 64) == 0) return std::string();
  std::string server;
  if (FAILED(ClassesGetString("CLSID\\" + ComUtf8FromOle(text) + "\\InprocServer32", "", &server)))
    return std::string();
  return server;
}

bool NamesModule(const std::string& server, const std::string& path) {
  std::error_code ec;
  // Equal text settles it without the disk. Otherwise equivalent() sees through links and other
  // spellings, and with ec a file that is gone gives false instead of an exception, which leads to
  // a new registration.
  return !server.empty() && (server == path || std::filesystem::equivalent(server, path, ec));
}

HRESULT EnsureShippedModulesRegistered(const std::string& moduleFolder, std::vector<std::string>* registered,
                                       std::vector<ReplacedRegistration>* replaced, bool* machineToo,
                                       std::string* why) {
  registered->clear();
  replaced->clear();
  *machineToo = false;
  for (const ShippedModule& module : ShippedModules()) {
    const std::string ours = ModulePath(moduleFolder, module.fileName);
    // Read before registering, since that overwrites the path reported as replaced below.
    const std::string server = RegisteredServer(module);
    if (NamesModule(server, ours)) continue;
    HRESULT hr = RunModuleRegistration(ours, true, why);
    if (FAILED(hr)) return hr;
    registered->push_back(module.fileName);
    if (!server.empty()) replaced->push_back({module.fileName, server});
    // A platform whose COM runtime does not read the user's classes still finds the machine's.
    if (!NamesModule(RegisteredServer(module), ours)) {
      hr = RunModuleRegistration(ours, true, why, RegistrationTarget::Machine);
      if (FAILED(hr)) return hr;
      *machineToo = true;
    }
  }
  return S_OK;
}

}  // namespace KestroveTool
