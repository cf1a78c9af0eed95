#pragma once
// The host's authentication component, as the network adapter sees it: one member at a fixed
// place of a wider interface, and the class that answers it.

#include "host/IHostPlaceholders.h"

/// Class of the authentication component (module Pellmark.so), created through the host's
/// object factory from its registry text "{AF5E0A13-CEAB-47CE-991D-77E82CD1BF3F}".
inline constexpr CLSID CLSID_PellmarkAuth = MakeGuid("AF5E0A13-CEAB-47CE-991D-77E82CD1BF3F");

/// The authentication component's interface. Only `GetCompanyUniqueID` is used; the positions
/// before it belong to operations of the component that network adapters never call.
struct IPellmarkAuth : IUnknown {
  KESTROVE_HOST_PLACEHOLDER(3)
  KESTROVE_HOST_PLACEHOLDER(4)
  KESTROVE_HOST_PLACEHOLDER(5)
  KESTROVE_HOST_PLACEHOLDER(6)
  KESTROVE_HOST_PLACEHOLDER(7)
  KESTROVE_HOST_PLACEHOLDER(8)
  KESTROVE_HOST_PLACEHOLDER(9)
  KESTROVE_HOST_PLACEHOLDER(10)
  KESTROVE_HOST_PLACEHOLDER(11)
  KESTROVE_HOST_PLACEHOLDER(12)
  KESTROVE_HOST_PLACEHOLDER(13)
  KESTROVE_HOST_PLACEHOLDER(14)
  KESTROVE_HOST_PLACEHOLDER(15)
  KESTROVE_HOST_PLACEHOLDER(16)
  KESTROVE_HOST_PLACEHOLDER(17)
  KESTROVE_HOST_PLACEHOLDER(18)
  KESTROVE_HOST_PLACEHOLDER(19)
  KESTROVE_HOST_PLACEHOLDER(20)
  KESTROVE_HOST_PLACEHOLDER(21)
  KESTROVE_HOST_PLACEHOLDER(22)
  /// Position 23. A new BSTR (the caller frees it) with the unique identifier of the company
  /// file open in the host, e.g. "{0C4F2B7E-93A1-4D58-B6E0-7A2D19C3F845}". E_POINTER for a null
  /// `uid`; the host's failure (HOST_E_NOCOMPANY when no company file is open) otherwise, with
  /// *uid null.
  virtual HRESULT STDMETHODCALLTYPE GetCompanyUniqueID(BSTR* uid) = 0;

 protected:
  ~IPellmarkAuth() = default;
};
KESTROVE_DEFINE_IID(IPellmarkAuth, "08B1999F-5F59-11D4-A360-005004269401");
