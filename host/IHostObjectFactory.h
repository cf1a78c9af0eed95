#pragma once
// The host's object factory: creates objects that the host knows by class identifier text.

#include "host/IHostPlaceholders.h"

/// Created by class identifier (host/HostClassIds.h, CLSID_HostObjectFactory).
struct IHostObjectFactory : IUnknown {
  KESTROVE_HOST_PLACEHOLDER(3)
  KESTROVE_HOST_PLACEHOLDER(4)
  KESTROVE_HOST_PLACEHOLDER(5)
  KESTROVE_HOST_PLACEHOLDER(6)
  /// Position 7. A new object of the class named by `classId` (registry text with braces,
  /// as "{AF5E0A13-CEAB-47CE-991D-77E82CD1BF3F}") as IUnknown. A malformed text answers
  /// CO_E_CLASSSTRING; an unknown class the runtime's result (REGDB_E_CLASSNOTREG).
  virtual HRESULT STDMETHODCALLTYPE CreateObject(BSTR classId, IUnknown** object) = 0;

 protected:
  ~IHostObjectFactory() = default;
};
KESTROVE_DEFINE_IID(IHostObjectFactory, "79B4435F-6D87-4240-93A2-0482494B44A9");
