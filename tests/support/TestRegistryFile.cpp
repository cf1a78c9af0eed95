// TestRegistry over the stand-in's registry file.
#include "platform/Crt.h"
#include "platform/com/Registry.h"
#include "tests/support/TestRegistry.h"

// Points KESTROVE_REGISTRY at a file in the scratch folder, which the registry functions then work
// on. Lookups load the tree afresh and search that copy, while changes edit the root inside
// RegistryModify's callback. The variable belongs to the whole process, so only one object should
// live at a time.
TestRegistry::TestRegistry() { CrtSetEnv("KESTROVE_REGISTRY", (scratch_ / "registry.json").c_str()); }

// Runs before `scratch_` is destroyed, so the variable is cleared while the folder still exists.
TestRegistry::~TestRegistry() { CrtSetEnv("KESTROVE_REGISTRY", nullptr); }

bool TestRegistry::Exists(const std::string& path) const {
  RegistryKey root;
  return SUCCEEDED(RegistryRead(&root)) && root.Find(path) != nullptr;
}

bool TestRegistry::Read(const std::string& path, RegistryKey* key) const {
  RegistryKey root;
  if (FAILED(RegistryRead(&root))) return false;
  const RegistryKey* found = root.Find(path);
  if (found == nullptr) return false;
  *key = *found;
  return true;
}

HRESULT TestRegistry::SetText(const std::string& path, const std::string& name, const std::string& text) {
  return RegistryModify([&](RegistryKey& root) {
    root.Create(path).SetValue(name, RegistryValue::String(text));
    return S_OK;
  });
}

HRESULT TestRegistry::Create(const std::string& path) {
  return RegistryModify([&](RegistryKey& root) {
    root.Create(path);
    return S_OK;
  });
}

HRESULT TestRegistry::Remove(const std::string& path) {
  return RegistryModify([&](RegistryKey& root) {
    // The lambda reports S_OK whether or not the key was there.
    root.Remove(path);
    return S_OK;
  });
}
