#pragma once
// The interfaces that the host's network adapter manager drives, in the order of their shared
// virtual table, and the identifiers of the Kestrove class and its type library.

#include "platform/OAIdl.h"

/// How the host logs in before sending the request.
enum NALoginType : std::int32_t {
  naltSTANDARDLOGIN = 0,
  naltANONYMOUSLOGIN = 1,
  naltENSURELOGINONLY = 2,
};
static_assert(sizeof(NALoginType) == 4, "NALoginType is a 32-bit enumeration");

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

/// Members 4-9: the DTD, another round, response parsing and the service identifier.
struct INA_Base2 : INA_Base {
  virtual HRESULT STDMETHODCALLTYPE get_DTD_ID(BSTR* pDtdIdToUse) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DTD_Version(BSTR* pDtdVersionToUse) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsAnotherSynchNeeded(VARIANT_BOOL* pDoItAgain) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ResponseTypesToParse(BSTR* pResponseTypes) = 0;
  virtual HRESULT STDMETHODCALLTYPE ParseResponse(IUnknown* pIXMLDOMNode) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ServiceID(BSTR* pServiceID) = 0;

 protected:
  ~INA_Base2() = default;
};
KESTROVE_DEFINE_IID(INA_Base2, "BF88BA74-72E4-4313-930B-A66D862B0982");

/// Members 10-19: raw payloads, the address, content type, header parameters and DOCTYPE line.
struct INA_Base3 : INA_Base2 {
  virtual HRESULT STDMETHODCALLTYPE Initialize() = 0;
  virtual HRESULT STDMETHODCALLTYPE BuildData(BYTE** pData) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DataSize(LONG* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_URL(BSTR* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ContentType(BSTR* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_RequestHeaderParams(BSTR* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NumResponseHeaderParams(SHORT* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ResponseHeaderParamName(SHORT index, BSTR* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetResponseHeaderParamValue(BSTR name, BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_XMLDocType(BSTR* pVal) = 0;

 protected:
  ~INA_Base3() = default;
};
KESTROVE_DEFINE_IID(INA_Base3, "DC1D15FD-932C-4BC2-BD52-B6FDD93050EB");

/// Member 20, defined by the host: two 32-bit arguments whose meaning only the host knows.
/// Not in the component's type library, and the component does not answer for it in
/// QueryInterface; the identifier here is the host's, used only to check that refusal.
struct INA_Base4 : INA_Base3 {
  virtual HRESULT STDMETHODCALLTYPE Base4Reserved(LONG first, LONG second) = 0;

 protected:
  ~INA_Base4() = default;
};
KESTROVE_DEFINE_IID(INA_Base4, "5A8C2E61-0D4F-4B7E-8F3A-6C1B9D2E4F70");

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
