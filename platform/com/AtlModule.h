#pragma once
// A server module's COM support: its lock count, its cached class factories, its registration
// from the module's REGISTRY and TYPELIB resources, and its type information for dispatch.
//
// A module defines one CAtlDllModule for its lifetime and forwards its four entry points to it:
//
//   const AtlObjectEntry kObjects[] = {{&CLSID_NA_Kestrove, 101, &AtlCreateCachedFactory<CNA_Kestrove>}};
//   CAtlDllModule& Module() { static CAtlDllModule m(kObjects, 1, LIBID_KESTROVELib, &Module); return m; }
//   extern "C" HRESULT DllCanUnloadNow() { return Module().DllCanUnloadNow(); }
//
// and its classes count their objects with `static void ModuleLock() { Module().Lock(); }`.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/ComObject.h"

/// One creatable class of a module: its identifier, the REGISTRY resource of its script (0 for
/// none) and the maker of its class factory (one reference handed out; null when out of memory).
struct AtlObjectEntry {
  const CLSID* clsid;
  UINT registryResourceId;
  IUnknown* (*createClassFactory)() noexcept;
};

/// A cached class factory of T (see ComObjectCached): the module keeps the first reference, the
/// further ones count as module locks.
template <class T>
IUnknown* AtlCreateCachedFactory() noexcept {
  auto* factory = new (std::nothrow) ComObjectCached<ComClassFactory<T>>();
  if (factory == nullptr) return nullptr;
  factory->AddRef();
  return static_cast<IClassFactory*>(factory);
}

class CAtlDllModule {
 public:
  /// `entries` must outlive the module object; `addressInModule` is any address inside the
  /// module (it finds the module's handle, resources and file); `libid` names the type library
  /// in TYPELIB resource 1 (GUID_NULL for a module without one).
  CAtlDllModule(const AtlObjectEntry* entries, std::size_t count, const GUID& libid, const void* addressInModule);
  ~CAtlDllModule();
  CAtlDllModule(const CAtlDllModule&) = delete;
  CAtlDllModule& operator=(const CAtlDllModule&) = delete;

  /// The module's lock count: live objects, LockServer locks, client references to class factories.
  LONG Lock() noexcept { return ++m_lockCount; }
  LONG Unlock() noexcept { return --m_lockCount; }
  LONG GetLockCount() const noexcept { return m_lockCount; }

  HMODULE Module() const noexcept;
  /// The module's file ("" when unknown).
  std::string ModulePath() const;

  /// S_OK when the lock count is 0, else S_FALSE.
  HRESULT DllCanUnloadNow() const noexcept;
  /// The cached class factory of `rclsid`, asked for `riid`. CLASS_E_CLASSNOTAVAILABLE for a class
  /// the module does not serve, E_POINTER, E_OUTOFMEMORY.
  HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) noexcept;
  /// Runs each class's script (with %MODULE% the module's file) and registers the type library,
  /// as one registry change: on any failure the registry is left as it was.
  HRESULT DllRegisterServer(bool registerTypeLib = true) noexcept;
  /// Unregisters the scripts and the type library (one registry change). Unregistering what is
  /// not registered succeeds.
  HRESULT DllUnregisterServer(bool unregisterTypeLib = true) noexcept;

  /// The type description of interface `iid` from the module's type library (loaded once).
  /// TYPE_E_CANTLOADLIBRARY, TYPE_E_ELEMENTNOTFOUND.
  HRESULT GetTypeInfo(REFIID iid, ITypeInfo** ppTInfo) noexcept;

  /// Releases the cached class factories and the type library; also done by the destructor.
  void Term() noexcept;

 private:
  HRESULT Update(bool doRegister, bool typeLib) noexcept;
  /// The module's own type library, TYPELIB resource 1 (one reference).
  HRESULT LoadOwnTypeLib(ITypeLib** ppTLib) const noexcept;

  const AtlObjectEntry* m_entries;
  std::size_t m_count;
  GUID m_libid;
  const void* m_anchor;
  std::atomic<LONG> m_lockCount{0};
  std::mutex m_mutex;
  std::vector<IUnknown*> m_factories;  // parallel to m_entries, created on first request
  ITypeLib* m_typeLib = nullptr;
};
