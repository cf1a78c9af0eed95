#pragma once
// The modules the kestrove command ships with, and their registration in the registry.

#include <string>
#include <vector>

#include "platform/OleAuto.h"
#include "platform/com/UserRegistry.h"

namespace KestroveTool {

/// One module the command ships with and the class it serves.
struct ShippedModule {
  const char* fileName;  ///< "Kestrove.so" ("Kestrove.dll" on Windows)
  CLSID clsid;
};
/// Kestrove.so (the adapter) and Pellmark.so (the authentication component); .dll on Windows.
const std::vector<ShippedModule>& ShippedModules();
/// "Kestrove.so, Pellmark.so" (the .dll names on Windows).
std::string ShippedModuleNames();
/// The file `fileName` in `moduleFolder`, joined with the platform's separator.
std::string ModulePath(const std::string& moduleFolder, const char* fileName);

/// Loads `modulePath` and runs its DllRegisterServer (or DllUnregisterServer) with the registry
/// writes going to `target` (on Windows the user's classes by default, so that no administrator
/// is needed; the registry file on Linux). The module's result, or E_FAIL with the loader's
/// reason in `why` when the module cannot be loaded or lacks the entry point.
HRESULT RunModuleRegistration(const std::string& modulePath, bool doRegister, std::string* why,
                              RegistrationTarget target = RegistrationTarget::User);

/// Registers (or unregisters) every shipped module found in `moduleFolder`; stops at the first
/// failure, with the module and the reason in `why`.
HRESULT RegisterShippedModules(const std::string& moduleFolder, bool doRegister, std::string* why);

/// The InprocServer32 path registered for the class of `module` ("" when none).
std::string RegisteredServer(const ShippedModule& module);

/// A module whose registration pointed elsewhere than `moduleFolder`.
struct ReplacedRegistration {
  std::string fileName;  ///< "Kestrove.so" ("Kestrove.dll" on Windows)
  std::string was;       ///< the path the registry named
};

/// Registers each shipped module of `moduleFolder` whose class is not registered, or registered
/// with another file (another checkout's build, a file that is gone): the component that runs
/// is always the one shipped with the command. `registered` receives the file names registered now,
/// `replaced` those among them that pointed elsewhere. The registration goes to the user's
/// classes; where the classes the COM runtime reads still do not name the module then (a
/// platform that does not merge the user's classes into HKEY_CLASSES_ROOT, as Wine), it is
/// registered for the machine too and `machineToo` is set.
HRESULT EnsureShippedModulesRegistered(const std::string& moduleFolder, std::vector<std::string>* registered,
                                       std::vector<ReplacedRegistration>* replaced, bool* machineToo, std::string* why);

}  // namespace KestroveTool
