#pragma once
// The first of the interfaces the host's network adapter manager drives; INA_Base2 ... INA_Base4
// extend it, so their members follow these in one shared virtual table.

#include "host/NALoginType.h"
#include "platform/Unknwn.h"

/// Members 1-3: build the request, hear that the sync completed, the login type.
struct INA_Base : IUnknown {
  /// The request document at `indentLevel` (a new BSTR the caller frees).
  virtual HRESULT STDMETHODCALLTYPE BuildXML(SHORT indentLevel, BSTR* pXML) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnSynchCompleted() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_LoginType(NALoginType* pLoginType) = 0;

 protected:
  ~INA_Base() = default;
};
KESTROVE_DEFINE_IID(INA_Base, "03CDB2B0-1B96-11D4-A345-005004269401");
