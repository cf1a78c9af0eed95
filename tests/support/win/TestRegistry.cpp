// TestRegistry over the platform's registry (HKEY_CLASSES_ROOT).
#include "tests/support/TestRegistry.h"

#include <cstring>

namespace {

// Reads copy live keys into RegistryKey trees, while writes go straight to HKEY_CLASSES_ROOT and
// hand their status to this helper for an HRESULT. For example, ERROR_ACCESS_DENIED (5) becomes
// 0x80070005.
HRESULT FromStatus(LONG status) { return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status); }

// Fills `into` with the values first, then descends into each subkey. Value types other than text
// and DWORD are left out, and REG_EXPAND_SZ text is kept with its variables unexpanded.
void ReadInto(HKEY handle, RegistryKey& into) {
  for (DWORD i = 0;; ++i) {
    char name[16384];
    DWORD nameSize = sizeof name;
    DWORD type = 0;
    BYTE data[16384];
    DWORD bytes = sizeof data;
    if (RegEnumValueA(handle, i, name, &nameSize, nullptr, &type, data, &bytes) != ERROR_SUCCESS) break;
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
      // `bytes` counts the stored terminator: "abc" written by SetText comes back as 4 bytes and
      // is trimmed to 3 characters.
      std::string text(reinterpret_cast<const char*>(data), bytes);
      while (!text.empty() && text.back() == '\0') text.pop_back();
      into.SetValue(name, RegistryValue::String(text));
    } else if (type == REG_DWORD && bytes == sizeof(DWORD)) {
      DWORD number = 0;
      std::memcpy(&number, data, sizeof number);
      into.SetValue(name, RegistryValue::Dword(number));
    }
  }
  for (DWORD i = 0;; ++i) {
    // A key name has at most 255 characters, which leaves room for the terminator.
    char name[256];
    DWORD nameSize = sizeof name;
    if (RegEnumKeyExA(handle, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY sub = nullptr;
    // A subkey that cannot be opened for reading is missing from the result, and the walk goes on.
    if (RegOpenKeyExA(handle, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
    ReadInto(sub, into.Create(name));
    RegCloseKey(sub);
  }
}

}  // namespace

TestRegistry::TestRegistry() = default;

TestRegistry::~TestRegistry() = default;

bool TestRegistry::Exists(const std::string& path) const {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  RegCloseKey(handle);
  return true;
}

bool TestRegistry::Read(const std::string& path, RegistryKey* key) const {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  RegistryKey holder;
  // Without a backslash, find_last_of gives npos and adding 1 wraps to 0, so the whole path is the
  // name; "CLSID\Thing" gives "Thing".
  const std::string name = path.substr(path.find_last_of('\\') + 1);
  ReadInto(handle, holder.Create(name));
  RegCloseKey(handle);
  *key = *holder.Find(name);
  return true;
}

HRESULT TestRegistry::SetText(const std::string& path, const std::string& name, const std::string& text) {
  HKEY handle = nullptr;
  // Opens the key if it exists, otherwise creates it along with missing parents.
  LONG status =
      RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr);
  if (status != ERROR_SUCCESS) return FromStatus(status);
  // The size of REG_SZ data must include the terminator, hence the extra 1.
  status = RegSetValueExA(handle, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1));
  RegCloseKey(handle);
  return FromStatus(status);
}

HRESULT TestRegistry::Create(const std::string& path) {
  HKEY handle = nullptr;
  const LONG status =
      RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr);
  if (status == ERROR_SUCCESS) RegCloseKey(handle);
  return FromStatus(status);
}

HRESULT TestRegistry::Remove(const std::string& path) {
  const LONG status = RegDeleteTreeA(HKEY_CLASSES_ROOT, path.c_str());
  // An absent key counts as removed, so cleanup can run twice.
  return status == ERROR_FILE_NOT_FOUND ? S_OK : FromStatus(status);
}
