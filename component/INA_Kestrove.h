#pragma once
// The component's own interface and the identifiers of the Kestrove class and its type library
// (the interfaces the host drives are the host's: host/INA_Base.h ... host/INA_Base4.h).

#include "platform/OAIdl.h"

/// The component's own dual interface: the response-type list.
struct INA_Kestrove : IDispatch {
  virtual HRESULT STDMETHODCALLTYPE get_rType(BSTR* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_rType(BSTR newVal) = 0;

 protected:
  ~INA_Kestrove() = default;
};
KESTROVE_DEFINE_IID(INA_Kestrove, "982DB10F-EF18-4432-A996-E7B2A846F4BA");

/// The coclass NA_Kestrove.
inline constexpr CLSID CLSID_NA_Kestrove = MakeGuid("828E5386-74CF-4019-B356-C857CD028A7D");
/// The type library KESTROVELib.
inline constexpr GUID LIBID_KESTROVELib = MakeGuid("632EDB48-A68F-4E84-9E85-C5543BB69AD8");
