#pragma once
// The network adapter interfaces as the host's adapter manager sees them: the component is
// loaded as a module and called only through these tables, as the host calls any adapter.
// The tables follow the adapter type library (member order and parameter types); the names
// live in a namespace of their own so they never meet the component's own declarations.

#include "platform/OAIdl.h"

namespace NetworkAdapterManager {

/// Class of the funding sync adapter ("Kestrove.NA_Kestrove").
inline constexpr CLSID CLSID_NA_Kestrove = MakeGuid("828E5386-74CF-4019-B356-C857CD028A7D");

/// Login types an adapter asks for.
enum NALoginType : LONG { naltSTANDARDLOGIN = 0, naltANONYMOUSLOGIN = 1, naltENSURELOGINONLY = 2 };

struct INA_Base : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE BuildXML(SHORT indentLevel, BSTR* pXML) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnSynchCompleted() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_LoginType(NALoginType* pLoginType) = 0;

 protected:
  ~INA_Base() = default;
};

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

/// The adapter's own dual interface: the response-type list.
struct INA_Kestrove : IDispatch {
  virtual HRESULT STDMETHODCALLTYPE get_rType(BSTR* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_rType(BSTR newVal) = 0;

 protected:
  ~INA_Kestrove() = default;
};

}  // namespace NetworkAdapterManager

KESTROVE_DEFINE_IID(NetworkAdapterManager::INA_Base, "03CDB2B0-1B96-11D4-A345-005004269401");
KESTROVE_DEFINE_IID(NetworkAdapterManager::INA_Base2, "BF88BA74-72E4-4313-930B-A66D862B0982");
KESTROVE_DEFINE_IID(NetworkAdapterManager::INA_Base3, "DC1D15FD-932C-4BC2-BD52-B6FDD93050EB");
KESTROVE_DEFINE_IID(NetworkAdapterManager::INA_Kestrove, "982DB10F-EF18-4432-A996-E7B2A846F4BA");
