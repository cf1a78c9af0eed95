#pragma once
// IUnknown and IClassFactory, laid out as the platform lays out their virtual tables.

#include "platform/Guid.h"

#ifdef _WIN32
// The platform's own IUnknown and IClassFactory (and their IID_ constants); only the identifiers'
// compile-time form is ours.
KESTROVE_DEFINE_IID(IUnknown, "00000000-0000-0000-C000-000000000046");
KESTROVE_DEFINE_IID(IClassFactory, "00000001-0000-0000-C000-000000000046");
#else
struct IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;

 protected:
  // COM objects are released, never deleted through an interface.
  ~IUnknown() = default;
};
KESTROVE_DEFINE_IID(IUnknown, "00000000-0000-0000-C000-000000000046");

struct IClassFactory : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
  virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) = 0;

 protected:
  ~IClassFactory() = default;
};
KESTROVE_DEFINE_IID(IClassFactory, "00000001-0000-0000-C000-000000000046");

inline constexpr const IID& IID_IUnknown = InterfaceIdOf<IUnknown>::value;
inline constexpr const IID& IID_IClassFactory = InterfaceIdOf<IClassFactory>::value;
#endif  // _WIN32
