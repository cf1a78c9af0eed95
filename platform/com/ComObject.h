#pragma once
// The one IUnknown implementation for every COM object of the project: a reference count, a
// QueryInterface table, aggregation, class factories and process class registration.
//
// A class lists its interfaces once and leaves IUnknown to the wrappers below:
//
//   class CHostThing : public ComObjectRootEx<ComSingleThreadModel>, public IHostThing {
//    public:
//     KESTROVE_COM_MAP_BEGIN(CHostThing)
//       KESTROVE_COM_INTERFACE(IHostThing)
//     KESTROVE_COM_MAP_END()
//     HRESULT STDMETHODCALLTYPE DoIt() override;
//   };
//   CComPtr<IHostThing> thing;
//   HRESULT hr = ComCreateObject<CHostThing>(&thing);          // plain object, one reference
//   ComProcessClassRegistration<CHostThing> reg(CLSID_HostThing);  // CoCreateInstance finds it
//
// IUnknown is answered with the first entry of the map. Objects are not copyable.

#include <atomic>
#include <cstddef>
#include <new>
#include <utility>

#include "platform/ComError.h"
#include "platform/com/ComRuntime.h"

/// One row of a QueryInterface table: the identifier and how to reach that face of the object.
struct ComMapEntry {
  const IID* iid;
  void* (*cast)(void* self) noexcept;
};

/// The `Iface` face of a `Class` object, reached through `Via` when `Iface` is an ambiguous base
/// (IDispatch below a dual interface, a base interface shared by several chains).
template <class Class, class Iface, class Via = Iface>
void* ComMapCast(void* self) noexcept {
  return static_cast<Iface*>(static_cast<Via*>(static_cast<Class*>(self)));
}

#define KESTROVE_COM_MAP_BEGIN(Class)                                \
  using ComMapClass = Class;                                         \
  static const ComMapEntry* ComGetMap(std::size_t* count) noexcept { \
    static const ComMapEntry entries[] = {
#define KESTROVE_COM_INTERFACE(Iface) {&IidOf<Iface>(), &ComMapCast<ComMapClass, Iface>},
#define KESTROVE_COM_INTERFACE2(Iface, Via) {&IidOf<Iface>(), &ComMapCast<ComMapClass, Iface, Via>},
#define KESTROVE_COM_MAP_END()                                       \
  }                                                                  \
  ;                                                                  \
  *count = sizeof(entries) / sizeof(entries[0]);                     \
  return entries;                                                    \
  }                                                                  \
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) noexcept { \
    std::size_t count = 0;                                           \
    const ComMapEntry* map = ComGetMap(&count);                      \
    return ComMapQueryInterface(this, map, count, riid, ppv);        \
  }

/// Looks `riid` up in `map` (IUnknown gives the first entry) and AddRefs the face it hands out,
/// so that a contained object's faces count on the outer object. E_POINTER for null `ppv`,
/// E_NOINTERFACE (with *ppv null) for identifiers not in the map.
inline HRESULT ComMapQueryInterface(void* self, const ComMapEntry* map, std::size_t count, REFIID riid,
                                    void** ppv) noexcept {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (count == 0) return E_NOINTERFACE;
  const ComMapEntry* hit = nullptr;
  if (riid == IID_IUnknown) {
    hit = &map[0];
  } else {
    for (std::size_t i = 0; i < count && hit == nullptr; ++i)
      if (*map[i].iid == riid) hit = &map[i];
  }
  if (hit == nullptr) return E_NOINTERFACE;
  void* face = hit->cast(self);
  static_cast<IUnknown*>(face)->AddRef();
  *ppv = face;
  return S_OK;
}

/// Reference counts for objects used from one thread (the single-threaded apartment).
struct ComSingleThreadModel {
  using Counter = ULONG;
  static ULONG Increment(Counter& c) noexcept { return ++c; }
  static ULONG Decrement(Counter& c) noexcept { return --c; }
};
/// Reference counts for objects shared between threads.
struct ComMultiThreadModel {
  using Counter = std::atomic<ULONG>;
  static ULONG Increment(Counter& c) noexcept { return ++c; }
  static ULONG Decrement(Counter& c) noexcept { return --c; }
};

/// Base of every COM object: the count, the outer object when aggregated, and the hooks the
/// wrappers call. A class may hide these statics/members with its own:
///  - `HRESULT FinalConstruct()` runs after construction; a failure destroys the object.
///  - `void FinalRelease()` runs before destruction, while the members are still alive.
///  - `static void ModuleLock()`/`ModuleUnlock()`: a server module counts its live objects here.
///  - `static constexpr bool kAggregatable` (default true).
template <class ThreadModel>
class ComObjectRootEx {
 public:
  ComObjectRootEx() noexcept = default;
  ComObjectRootEx(const ComObjectRootEx&) = delete;
  ComObjectRootEx& operator=(const ComObjectRootEx&) = delete;

  HRESULT FinalConstruct() noexcept { return S_OK; }
  void FinalRelease() noexcept {}
  static void ModuleLock() noexcept {}
  static void ModuleUnlock() noexcept {}
  static constexpr bool kAggregatable = true;

  ULONG InternalAddRef() noexcept { return ThreadModel::Increment(m_dwRef); }
  ULONG InternalRelease() noexcept { return ThreadModel::Decrement(m_dwRef); }
  /// The outer object when aggregated, else null.
  IUnknown* OuterUnknown() const noexcept { return m_pOuterUnknown; }
  void SetOuterUnknown(IUnknown* outer) noexcept { m_pOuterUnknown = outer; }

 protected:
  ~ComObjectRootEx() = default;

  typename ThreadModel::Counter m_dwRef{0};
  IUnknown* m_pOuterUnknown = nullptr;
};

/// A plain (not aggregated) object of class T. Holds a module lock while it lives.
template <class T>
class ComObject final : public T {
 public:
  template <class... Args>
  explicit ComObject(Args&&... args) : T(std::forward<Args>(args)...) {
    T::ModuleLock();
  }
  ~ComObject() {
    // A stray AddRef/Release pair inside FinalRelease must not destroy the object twice.
    this->m_dwRef = 1u << 30;
    T::FinalRelease();
    T::ModuleUnlock();
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return this->InternalAddRef(); }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = this->InternalRelease();
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return this->InternalQueryInterface(riid, ppv);
  }
};

/// T inside an aggregate: its IUnknown forwards to the outer object.
template <class T>
class ComContainedObject final : public T {
 public:
  explicit ComContainedObject(IUnknown* outer) noexcept { this->SetOuterUnknown(outer); }
  ULONG STDMETHODCALLTYPE AddRef() override { return this->m_pOuterUnknown->AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return this->m_pOuterUnknown->Release(); }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return this->m_pOuterUnknown->QueryInterface(riid, ppv);
  }
};

/// The inner, non-delegating IUnknown that the outer object holds: it counts references of its
/// own and answers QueryInterface from T's map (IUnknown gives this object itself).
template <class T>
class ComAggObject final : public IUnknown {
 public:
  explicit ComAggObject(IUnknown* outer) : m_contained(outer) { T::ModuleLock(); }
  ComAggObject(const ComAggObject&) = delete;
  ComAggObject& operator=(const ComAggObject&) = delete;
  ~ComAggObject() {
    m_refs = 1u << 30;
    m_contained.FinalRelease();
    T::ModuleUnlock();
  }
  HRESULT FinalConstruct() noexcept { return m_contained.FinalConstruct(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    return m_contained.InternalQueryInterface(riid, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }
  /// The object inside, for tests and the class itself.
  T* Contained() noexcept { return &m_contained; }

 private:
  ULONG m_refs = 0;
  ComContainedObject<T> m_contained;
};

/// A cached object (a module's class factory): references beyond the first count in the
/// module's lock (T::CacheLock/CacheUnlock), so DllCanUnloadNow says no while a client holds it.
template <class T>
class ComObjectCached final : public T {
 public:
  ~ComObjectCached() {
    this->m_dwRef = 1u << 30;
    T::FinalRelease();
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    const ULONG now = this->InternalAddRef();
    if (now == 2) T::CacheLock();
    return now;
  }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = this->InternalRelease();
    if (left == 1) T::CacheUnlock();
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return this->InternalQueryInterface(riid, ppv);
  }
};

namespace ComDetail {

/// The one creation step: `Object` (ComObject<T> or ComAggObject<T>) from `args`, kept alive by a
/// reference of its own through FinalConstruct, then asked for `riid` into *ppv. A constructor
/// that throws is answered as a COM member answers an exception (ComExceptionResult).
template <class Object, class... Args>
HRESULT Create(REFIID riid, void** ppv, Args&&... args) noexcept {
  Object* object = nullptr;
  try {
    object = new (std::nothrow) Object(std::forward<Args>(args)...);
  } catch (...) {
    return ComExceptionResult();
  }
  if (object == nullptr) return E_OUTOFMEMORY;
  object->AddRef();
  HRESULT hr = object->FinalConstruct();
  if (SUCCEEDED(hr)) hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}

}  // namespace ComDetail

/// Creates an object of class T and hands out `riid`: plain when `outer` is null, otherwise the
/// aggregated form, whose non-delegating IUnknown is handed out (`riid` must then be IUnknown).
/// E_POINTER, CLASS_E_NOAGGREGATION, E_OUTOFMEMORY, FinalConstruct's or QueryInterface's failure.
template <class T>
HRESULT ComCreateInstance(IUnknown* outer, REFIID riid, void** ppv) noexcept {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (outer == nullptr) return ComDetail::Create<ComObject<T>>(riid, ppv);
  if (!T::kAggregatable || riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
  return ComDetail::Create<ComAggObject<T>>(riid, ppv, outer);
}

/// A plain object of class T built from `args` (objects that carry state from their creator),
/// handed out as interface Q with one reference. E_POINTER, E_OUTOFMEMORY, what a throwing
/// constructor maps to (E_UNEXPECTED unless it ran out of memory), FinalConstruct's or
/// QueryInterface's failure; *pp is null on failure.
/// Example: `ComCreateObject<CHostCompany>(&company, std::move(file))`.
template <class T, class Q, class... Args>
HRESULT ComCreateObject(Q** pp, Args&&... args) noexcept {
  if (pp == nullptr) return E_POINTER;
  *pp = nullptr;
  return ComDetail::Create<ComObject<T>>(IidOf<Q>(), reinterpret_cast<void**>(pp), std::forward<Args>(args)...);
}

/// The class factory of T: CreateInstance makes a plain or aggregated T; LockServer counts in
/// T's module lock. The factory itself holds no lock, as the platform's class factories.
template <class T>
class ComClassFactory : public ComObjectRootEx<ComMultiThreadModel>, public IClassFactory {
 public:
  KESTROVE_COM_MAP_BEGIN(ComClassFactory)
  KESTROVE_COM_INTERFACE(IClassFactory)
  KESTROVE_COM_MAP_END()

  static void CacheLock() noexcept { T::ModuleLock(); }
  static void CacheUnlock() noexcept { T::ModuleUnlock(); }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override {
    return ComCreateInstance<T>(pUnkOuter, riid, ppvObject);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) override {
    if (fLock)
      T::ModuleLock();
    else
      T::ModuleUnlock();
    return S_OK;
  }
};

/// Registers a class factory of T as the process's class object for `clsid` for the lifetime
/// of this value (CoRegisterClassObject ... CoRevokeClassObject). `Result()` tells whether the
/// registration took place.
template <class T>
class ComProcessClassRegistration {
 public:
  explicit ComProcessClassRegistration(REFCLSID clsid, DWORD flags = REGCLS_MULTIPLEUSE) noexcept {
    IClassFactory* factory = nullptr;
    m_hr = ComCreateInstance<ComClassFactory<T>>(nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(m_hr)) return;
    m_hr = CoRegisterClassObject(clsid, factory, CLSCTX_INPROC_SERVER, flags, &m_cookie);
    factory->Release();  // the runtime holds its own reference
  }
  ~ComProcessClassRegistration() {
    if (m_cookie != 0) CoRevokeClassObject(m_cookie);
  }
  ComProcessClassRegistration(const ComProcessClassRegistration&) = delete;
  ComProcessClassRegistration& operator=(const ComProcessClassRegistration&) = delete;

  HRESULT Result() const noexcept { return m_hr; }
  DWORD Cookie() const noexcept { return m_cookie; }

 private:
  HRESULT m_hr = E_FAIL;
  DWORD m_cookie = 0;
};
