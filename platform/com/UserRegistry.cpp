/*
 * Chooses which classes tree this process's module registrations reach, and reads class values
 * back. On Windows a scope for the user target redirects HKEY_CLASSES_ROOT for the whole process,
 * so code that writes there need not know the target; the destructor lifts the redirection.
 * ClassesGetString opens the same root, so a read made while the scope lives is redirected too.
 * Elsewhere the registry is one file and the scope changes nothing.
 */
#include "platform/com/UserRegistry.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/WinBase.h"
#else
#include "platform/com/Registry.h"
#endif

#ifdef _WIN32

namespace {

// Not every oleaut32 has it (Wine's does not): looked up, not imported.
void EnablePerUserTypeLibRegistration() {
  HMODULE oleaut = GetModuleHandleA("oleaut32.dll");
  if (oleaut == nullptr) return;
  using EnableFn = void(WINAPI*)();
  const auto enable = GetModuleEntry<EnableFn>(oleaut, "OaEnablePerUserTLibRegistration");
  if (enable != nullptr) enable();
}

}  // namespace

bool RegistryIsFile() { return false; }

RegistrationTargetScope::RegistrationTargetScope(RegistrationTarget target) {
  if (target != RegistrationTarget::User) return;
  HKEY classes = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Classes", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &classes,
                      nullptr) != ERROR_SUCCESS)
    return;
  // Closing the key below does not end the redirection, since the system holds its own reference.
  // The flag records success, so the destructor resets only what was set here.
  m_overridden = RegOverridePredefKey(HKEY_CLASSES_ROOT, classes) == ERROR_SUCCESS;
  RegCloseKey(classes);
  EnablePerUserTypeLibRegistration();
}

RegistrationTargetScope::~RegistrationTargetScope() {
  if (m_overridden) RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
}

std::string RegistrationPlace(RegistrationTarget target) {
  return target == RegistrationTarget::User ? "HKEY_CURRENT_USER\\Software\\Classes" : "HKEY_CLASSES_ROOT";
}

HRESULT ClassesGetString(std::string_view path, std::string_view valueName, std::string* out) {
  out->clear();
  HKEY key = nullptr;
  LONG status = RegOpenKeyExA(HKEY_CLASSES_ROOT, std::string(path).c_str(), 0, KEY_QUERY_VALUE, &key);
  if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  const std::string name(valueName);
  DWORD type = 0;
  DWORD size = 0;
  status = RegQueryValueExA(key, name.empty() ? nullptr : name.c_str(), nullptr, &type, nullptr, &size);
  // A value that is not text gets the same answer as a missing one.
  if (status == ERROR_SUCCESS && type != REG_SZ && type != REG_EXPAND_SZ) status = ERROR_FILE_NOT_FOUND;
  if (status == ERROR_SUCCESS) {
    // The first query gave only type and byte count. The count includes a terminator only if one
    // was stored, so trailing nulls are dropped after the read: "abc" stored with its null reports
    // 4 bytes and leaves 3 characters.
    std::string text(size + 1, '\0');
    status = RegQueryValueExA(key, name.empty() ? nullptr : name.c_str(), nullptr, &type,
                              reinterpret_cast<BYTE*>(&text[0]), &size);
    if (status == ERROR_SUCCESS) {
      text.resize(size);
      while (!text.empty() && text.back() == '\0') text.pop_back();
      *out = text;
    }
  }
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status);
}

#else

bool RegistryIsFile() { return true; }

RegistrationTargetScope::RegistrationTargetScope(RegistrationTarget /*target*/) {}

RegistrationTargetScope::~RegistrationTargetScope() { static_cast<void>(m_overridden); }

std::string RegistrationPlace(RegistrationTarget /*target*/) { return RegistryFilePath(); }

HRESULT ClassesGetString(std::string_view path, std::string_view valueName, std::string* out) {
  return RegistryGetString(path, valueName, out);
}

#endif
