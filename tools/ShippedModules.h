#pragma once
// The modules the kestrove command ships with, and their registration in the registry.

#include <string>
#include <vector>

#include "platform/OleAuto.h"

namespace KestroveTool {

/// One module the command ships with and the class it serves.
struct ShippedModule {
  const char* fileName;  ///< "Kestrove.so"
  CLSID clsid;
};
/// Kestrove.so (the adapter) and Pellmark.so (the authentication component).
const std::vector<ShippedModule>& ShippedModules();

/// Loads `modulePath` and runs its DllRegisterServer (or DllUnregisterServer). The module's
/// result, or E_FAIL with the loader's reason in `why` when the module cannot be loaded or lacks
/// the entry point.
HRESULT RunModuleRegistration(const std::string& modulePath, bool doRegister, std::string* why);

/// Registers (or unregisters) every shipped module found in `moduleFolder`; stops at the first
/// failure, with the module and the reason in `why`.
HRESULT RegisterShippedModules(const std::string& moduleFolder, bool doRegister, std::string* why);

/// True when the class of `module` has an InprocServer32 path in the registry. Whether that file
/// still loads is not looked at: a registration the user made stays theirs to change.
bool IsRegistered(const ShippedModule& module);

/// Registers the shipped modules whose classes are not registered yet. `registered` receives the
/// file names registered now (empty when nothing was needed).
HRESULT EnsureShippedModulesRegistered(const std::string& moduleFolder, std::vector<std::string>* registered,
                                       std::string* why);

}  // namespace KestroveTool
