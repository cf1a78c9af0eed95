/*
 * Serves a COM module from a table of object entries: it hands out class factories, looks up type
 * information in the module's own type library, and adds or removes the registry entries.
 * Factories and the library are created on first request, cached under m_mutex and given up by
 * Term. Lookups take their own reference under the lock and do the COM call after leaving it.
 * Registration takes a separate path through Update, which loads the library afresh and tries the
 * scripts out before the registry is changed.
 */
#include "platform/com/AtlModule.h"

#include "platform/WinBase.h"
#include "platform/com/Registrar.h"
#include "platform/com/TypeLib.h"

// Slot i of m_factories belongs to entry i of the table, so both must keep the same length. The
// address may be any one inside the module; it serves only to find the module's handle.
CAtlDllModule::CAtlDllModule(const AtlObjectEntry* entries, std::size_t count, const GUID& libid,
                             const void* addressInModule)
    : m_entries(entries), m_count(count), m_libid(libid), m_anchor(addressInModule), m_factories(count, nullptr) {}

CAtlDllModule::~CAtlDllModule() { Term(); }

// The cached pointers are moved out under the lock and released after it, because a last Release
// can run code that calls back into this object. The slots are set to null again, so a second
// call, such as the destructor's, finds nothing to release.
void CAtlDllModule::Term() noexcept {
  std::vector<IUnknown*> factories;
  ITypeLib* lib = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    factories.swap(m_factories);
    m_factories.assign(m_count, nullptr);
    lib = m_typeLib;
    m_typeLib = nullptr;
  }
  for (IUnknown* f : factories)
    if (f != nullptr) f->Release();
  if (lib != nullptr) lib->Release();
}

HMODULE CAtlDllModule::Module() const noexcept { return GetModuleHandleForAddress(m_anchor); }

std::string CAtlDllModule::ModulePath() const {
  char path[4096] = {};
  const DWORD n = GetModuleFileNameA(Module(), path, static_cast<DWORD>(sizeof path));
  // A result equal to the buffer size means the name was cut. An empty string is returned then,
  // since a shortened path would register the wrong file.
  if (n == 0 || n >= sizeof path) return {};
  return std::string(path, n);
}

HRESULT CAtlDllModule::LoadOwnTypeLib(ITypeLib** ppTLib) const noexcept {
#ifdef _WIN32
  // The platform reads TYPELIB resource 1 of the module file it is given.
  wchar_t path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(Module(), path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return TYPE_E_CANTLOADLIBRARY;
  return LoadTypeLibEx(path, REGKIND_NONE, ppTLib);
#else
  return LoadTypeLibFromResource(Module(), 1, ppTLib);
#endif
}

// S_FALSE also passes SUCCEEDED, so a caller has to compare with S_OK to learn that the module may
// go.
HRESULT CAtlDllModule::DllCanUnloadNow() const noexcept { return m_lockCount == 0 ? S_OK : S_FALSE; }

HRESULT CAtlDllModule::DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) noexcept {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  IUnknown* factory = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (std::size_t i = 0; i < m_count; ++i) {
      if (*m_entries[i].clsid != rclsid) continue;
      // The factory is created once and the slot keeps that first reference. The extra AddRef
      // below happens under the same lock, so a Term on another thread cannot release the last
      // reference before QueryInterface runs.
      if (m_factories[i] == nullptr) m_factories[i] = m_entries[i].createClassFactory();
      if (m_factories[i] == nullptr) return E_OUTOFMEMORY;
      factory = m_factories[i];
      factory->AddRef();
      break;
    }
  }
  if (factory == nullptr) return CLASS_E_CLASSNOTAVAILABLE;
  const HRESULT hr = factory->QueryInterface(riid, ppv);
  // Drops only the temporary reference; the caller's own comes from QueryInterface, and the slot
  // still holds the factory if the interface was refused.
  factory->Release();
  return hr;
}

HRESULT CAtlDllModule::GetTypeInfo(REFIID iid, ITypeInfo** ppTInfo) noexcept {
  if (ppTInfo == nullptr) return E_POINTER;
  *ppTInfo = nullptr;
  ITypeLib* lib = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_typeLib == nullptr) {
      const HRESULT hr = LoadOwnTypeLib(&m_typeLib);
      if (FAILED(hr)) return hr;
    }
    lib = m_typeLib;
    // This reference keeps the library alive through the unlocked lookup, even if Term clears the
    // cache meanwhile.
    lib->AddRef();
  }
  const HRESULT hr = lib->GetTypeInfoOfGuid(iid, ppTInfo);
  lib->Release();
  return hr;
}

// Everything that can fail early comes first: finding the path, reading and trying each script,
// loading the type library. Only then is the registry changed, scripts before library.
HRESULT CAtlDllModule::Update(bool doRegister, bool typeLib) noexcept {
  try {
    const std::string path = ModulePath();
    if (path.empty()) {
      ComSetLastErrorMessage("cannot find the module's own file");
      return E_UNEXPECTED;
    }
    const RegistrarReplacements replacements{{"MODULE", path}};
    std::vector<std::string> scripts;
    for (std::size_t i = 0; i < m_count; ++i) {
      // Resource id 0 marks a class without a registry script; it is passed over, not treated as
      // an error.
      if (m_entries[i].registryResourceId == 0) continue;
      const void* data = nullptr;
      std::size_t size = 0;
      if (!FindModuleResource(Module(), "REGISTRY", m_entries[i].registryResourceId, &data, &size)) {
        ComSetLastErrorMessage(
            ("the module " + path + " has no REGISTRY resource " + std::to_string(m_entries[i].registryResourceId))
                .c_str());
        return E_UNEXPECTED;
      }
      // Copied by length, so the resource needs no closing NUL and the script no longer depends on
      // the registered bytes staying in place.
      scripts.emplace_back(static_cast<const char*>(data), size);
      // Check the script before the registry is locked, so a bad one never reaches the file.
      RegistryKey scratch;
      std::string error;
      if (FAILED(RegistrarApply(scripts.back(), doRegister, replacements, scratch, &error))) {
        ComSetLastErrorMessage(error.c_str());
        return DISP_E_EXCEPTION;
      }
    }
    ITypeLib* lib = nullptr;
    // A null library id means there is no type library to register, whatever the caller asked for.
    if (typeLib && m_libid != GUID_NULL) {
      const HRESULT hr = LoadOwnTypeLib(&lib);
      if (FAILED(hr)) return hr;
    }
#ifdef _WIN32
    // The platform's registry has no change of many keys at once: each script is one run of the
    // registrar, then the platform registers the library (and its interfaces' marshalling).
    HRESULT hr = S_OK;
    for (const std::string& script : scripts) {
      hr = RegistrarRun(script, doRegister, replacements);
      if (FAILED(hr)) break;
    }
    // The library's turn comes only when no script failed; otherwise hr carries the script's error
    // to the end.
    if (SUCCEEDED(hr) && lib != nullptr) {
      if (doRegister) {
        wchar_t widePath[MAX_PATH] = {};
        GetModuleFileNameW(Module(), widePath, MAX_PATH);
        hr = RegisterTypeLib(lib, widePath, nullptr);
      } else {
        TLIBATTR* attr = nullptr;
        hr = lib->GetLibAttr(&attr);
        if (SUCCEEDED(hr)) {
          // Unregistering a library that is not registered leaves nothing to do (the platform's
          // own answer for it differs between its versions).
          BSTR registered = nullptr;
          if (SUCCEEDED(
                  QueryPathOfRegTypeLib(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid, &registered))) {
            // The path string belongs to the caller and is needed only as proof that the library
            // is registered.
            SysFreeString(registered);
            hr = UnRegisterTypeLib(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid, attr->syskind);
          }
          lib->ReleaseTLibAttr(attr);
        }
      }
    }
#else
    // All scripts and the library work on the one root passed in. The first failing step ends the
    // callback, and its code becomes the result.
    const HRESULT hr = RegistryModify([&](RegistryKey& root) -> HRESULT {
      for (const std::string& script : scripts) {
        std::string error;
        const HRESULT step = RegistrarApply(script, doRegister, replacements, root, &error);
        if (FAILED(step)) {
          ComSetLastErrorMessage(error.c_str());
          return step;
        }
      }
      if (lib != nullptr) {
        const HRESULT step = TypeLibApplyRegistration(lib, path, {}, doRegister, root);
        // Unregistering a library that is not registered leaves nothing to do.
        if (FAILED(step) && !(step == TYPE_E_LIBNOTREGISTERED && !doRegister)) return step;
      }
      return S_OK;
    });
#endif
    if (lib != nullptr) lib->Release();
    return hr;
  } catch (...) {
    // The function is noexcept, so an exception leaving it, such as a failed allocation, would end
    // the process; it becomes an HRESULT here.
    return ComExceptionResult();
  }
}

HRESULT CAtlDllModule::DllRegisterServer(bool registerTypeLib) noexcept { return Update(true, registerTypeLib); }
HRESULT CAtlDllModule::DllUnregisterServer(bool unregisterTypeLib) noexcept { return Update(false, unregisterTypeLib); }
