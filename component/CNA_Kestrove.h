#pragma once
// The coclass NA_Kestrove: the Recon Funding sync component that the host's network adapter
// manager creates, fills with a response-type list and asks for the request document.

#include <cstdint>

#include "component/CNAComponent_Base.h"
#include "component/INA_Kestrove.h"
#include "ola/OLAString.h"
#include "platform/com/AtlDispatch.h"

class XMLBuilder;
struct IPellmarkAuth;

/// The module object of Kestrove.so: lock count, cached class factory, registration, type library.
CAtlDllModule& KestroveModule();

/// One NA_Kestrove object. Reached through INA_Kestrove (also its IDispatch and IUnknown face)
/// and INA_Base/INA_Base2/INA_Base3 (one pointer); INA_Base4 and every other interface are
/// refused. Single-threaded: the count is not atomic and every call arrives on the host's main
/// apartment thread. Each live object holds one lock on the module.
class CNA_Kestrove : public CNAComponent_Base,
                     public IDispatchImpl<CNA_Kestrove, INA_Kestrove>,
                     public ComObjectRootEx<ComSingleThreadModel> {
 public:
  KESTROVE_COM_MAP_BEGIN(CNA_Kestrove)
  KESTROVE_COM_INTERFACE(INA_Kestrove)
  KESTROVE_COM_INTERFACE(INA_Base)
  KESTROVE_COM_INTERFACE(INA_Base2)
  KESTROVE_COM_INTERFACE(INA_Base3)
  KESTROVE_COM_INTERFACE2(IDispatch, INA_Kestrove)
  KESTROVE_COM_MAP_END()

  CNA_Kestrove() = default;
  ~CNA_Kestrove() override = default;

  static void ModuleLock() noexcept { KestroveModule().Lock(); }
  static void ModuleUnlock() noexcept { KestroveModule().Unlock(); }
  static CAtlDllModule& DispatchModule() { return KestroveModule(); }
  /// Typed calls behind IDispatch::Invoke: rType read (a BSTR result) and write (one BSTR).
  static HRESULT DispatchCall(INA_Kestrove* self, MEMBERID memid, INVOKEKIND kind, VARIANT* args, UINT argCount,
                              VARIANT* result);

  // INA_Base
  /// Runs the response-type filter, then writes the request (see CNA_KestroveRequest.cpp).
  HRESULT STDMETHODCALLTYPE BuildXML(SHORT indentLevel, BSTR* pXML) override;
  // INA_Base2
  /// "1002" when the last BuildXML's filter selected anything (an empty list or the funding
  /// item), else null (also before the first BuildXML). E_OUTOFMEMORY when it cannot allocate.
  HRESULT STDMETHODCALLTYPE get_ServiceID(BSTR* pServiceID) override;
  // INA_Base3
  /// The configuration service's address for "KES.UploadURL", asked on every read (ANSI text
  /// turned into a BSTR; an empty address gives an empty BSTR). Failures as for get_ContentType.
  HRESULT STDMETHODCALLTYPE get_URL(BSTR* pVal) override;
  // INA_Kestrove
  /// A new BSTR with the stored list (empty, not null, when nothing was written). E_FAIL when
  /// out of memory; *pVal is then null.
  HRESULT STDMETHODCALLTYPE get_rType(BSTR* pVal) override;
  /// Stores `newVal` up to its first NUL, converted to the ANSI code page (missing characters
  /// become "?"); null stores the empty list. The filter flags are not touched. E_FAIL when the
  /// intermediate copies cannot be made or the list cannot be stored (out of memory, or over
  /// 32,766 characters); the previous list then stays.
  HRESULT STDMETHODCALLTYPE put_rType(BSTR newVal) override;

  /// The response-type filter run first by every BuildXML: clears both flags, sets m_bAllTypes
  /// for an empty list, else m_bReconFunding when a comma-separated item equals
  /// "ReconFundingSyncItem" without regard to ASCII case (runs of commas are one separator,
  /// blanks count). The list itself is not changed.
  void ApplyRTypeFilter();

  /// The flags of the last filter run (for the request and for tests).
  std::int32_t AllTypes() const { return m_bAllTypes; }
  std::int32_t ReconFunding() const { return m_bReconFunding; }

 private:
  // The request document, defined with BuildXML in CNA_KestroveRequest.cpp.
  HRESULT BuildBVSyncMsgsRq(XMLBuilder& builder);
  HRESULT BuildReconFundingSyncRq(XMLBuilder& builder, OLAString& companyUID);
  HRESULT RetreiveCompanyUID(OLAString* uid);
  HRESULT CreateThroughHost(REFCLSID classId, IPellmarkAuth** result);

  OLAString m_rType;
  std::int32_t m_bAllTypes = 0;
  std::int32_t m_bReconFunding = 0;
};
