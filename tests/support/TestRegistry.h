#pragma once
// HKCR as a test meets it on either build. Here a private registry file in a fresh folder
// (KESTROVE_REGISTRY), gone with the object; on Windows the platform's own registry, which the
// user's other programs share: a test removes what it wrote, and ctest runs the suites that
// write it one at a time (their kestrove_registry lock).

#include <filesystem>
#include <string>

#include "platform/WinTypes.h"
#include "platform/com/RegistryKey.h"
#include "tests/support/ScratchFolder.h"

class TestRegistry {
 public:
  TestRegistry();
  ~TestRegistry();
  TestRegistry(const TestRegistry&) = delete;
  TestRegistry& operator=(const TestRegistry&) = delete;

  /// A fresh folder of the test's own.
  const std::filesystem::path& Folder() const { return scratch_.path(); }

  /// Whether HKCR has a key at `path`.
  bool Exists(const std::string& path) const;
  /// The key at `path` below HKCR, with its text and number values and its subkeys, into `*key`
  /// (named by its last part); false when there is no such key.
  bool Read(const std::string& path, RegistryKey* key) const;
  /// Sets the text value `name` ("" the default value) of the key at `path`, made when missing.
  HRESULT SetText(const std::string& path, const std::string& name, const std::string& text);
  /// Makes the key at `path` (and the keys above it) when missing.
  HRESULT Create(const std::string& path);
  /// Deletes the key at `path` with everything below it; S_OK when there is none.
  HRESULT Remove(const std::string& path);

  /// Whether two keys hold the same values and subkeys, whatever their order (the platform's
  /// registry lists subkeys in its own order).
  static bool Same(const RegistryKey& a, const RegistryKey& b) {
    if (a.Name() != b.Name() || a.Values().size() != b.Values().size() || a.Subkeys().size() != b.Subkeys().size())
      return false;
    for (const auto& [name, value] : a.Values()) {
      const RegistryValue* other = b.Value(name);
      if (other == nullptr || !(*other == value)) return false;
    }
    for (const RegistryKey& sub : a.Subkeys()) {
      const RegistryKey* other = b.Child(sub.Name());
      if (other == nullptr || !Same(sub, *other)) return false;
    }
    return true;
  }

 private:
  ScratchFolder scratch_;
};
