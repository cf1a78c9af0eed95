#pragma once
// Where a program's module registrations go, and the classes as the COM runtime reads them. On
// Linux the registry is the user's own file (Registry.h); on Windows it is the platform's, whose
// class registrations are either the user's (HKEY_CURRENT_USER\Software\Classes, which needs no
// administrator) or the machine's (HKEY_CLASSES_ROOT as regsvr32 writes it).

#include <string>
#include <string_view>

#include "platform/WinTypes.h"

enum class RegistrationTarget { User, Machine };

/// True where the registry is a file a program may name (Linux); false where it is the
/// platform's own (Windows).
bool RegistryIsFile();

/// While alive, the registry writes of the module registrations this process runs (the
/// registrar's scripts, RegisterTypeLib) go to `target`'s classes. Linux: the registry file is
/// the user's already, nothing changes. Only one scope at a time, on one thread.
class RegistrationTargetScope {
 public:
  explicit RegistrationTargetScope(RegistrationTarget target);
  ~RegistrationTargetScope();
  RegistrationTargetScope(const RegistrationTargetScope&) = delete;
  RegistrationTargetScope& operator=(const RegistrationTargetScope&) = delete;

 private:
  bool m_overridden = false;
};

/// Where registrations for `target` are written, as messages name it: Linux the registry file's
/// path (for both); Windows "HKEY_CURRENT_USER\Software\Classes" or "HKEY_CLASSES_ROOT".
std::string RegistrationPlace(RegistrationTarget target);

/// The text value `valueName` ("" for the default) of the classes key `path`, as the COM runtime
/// finds it. HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when the key or value is missing.
HRESULT ClassesGetString(std::string_view path, std::string_view valueName, std::string* out);
