#pragma once
// NA_Example: a second network adapter on the Kestrove SDK. Its request names the day the
// company was last seen by the example service:
//
//   <ExampleSyncRq>
//     <LastSeen>20261223</LastSeen>
//   </ExampleSyncRq>
//
// read from the company file's record "Example:Adapter:Sync" (identifier 1), property "LastSeen"
// ("0" when the record or the property is missing). Every other answer is the shared defaults
// of CNAComponent_Base.

#include "component/CNAComponent_Base.h"
#include "platform/com/AtlModule.h"
#include "platform/com/ComObject.h"

/// The module object of ExampleAdapter.so.
CAtlDllModule& ExampleModule();

class CNA_Example : public CNAComponent_Base, public ComObjectRootEx<ComSingleThreadModel> {
 public:
  KESTROVE_COM_MAP_BEGIN(CNA_Example)
  KESTROVE_COM_INTERFACE(INA_Base)
  KESTROVE_COM_INTERFACE(INA_Base2)
  KESTROVE_COM_INTERFACE(INA_Base3)
  KESTROVE_COM_MAP_END()

  static void ModuleLock() noexcept { ExampleModule().Lock(); }
  static void ModuleUnlock() noexcept { ExampleModule().Unlock(); }

  /// The document above; E_POINTER for a null place, E_OUTOFMEMORY when it cannot be built.
  HRESULT STDMETHODCALLTYPE BuildXML(SHORT indentLevel, BSTR* pXML) override;
};
