#pragma once
// The defaults shared by network adapter components: every member of the INA_Base4 chain except
// BuildXML, which each component supplies.

#include "host/INA_Base4.h"

/// Answers of a component that builds nothing but the request: no response parsing, no raw
/// payload, no header parameters, standard login, DTD "BVMAIN" version "1.0", content type
/// "application/x-zrn". Text answers are new BSTRs the caller frees; "null" answers are null
/// BSTRs (COM's empty string). Out pointers that are null give E_POINTER.
class CNAComponent_Base : public INA_Base4 {
 public:
  CNAComponent_Base() = default;
  CNAComponent_Base(const CNAComponent_Base&) = delete;
  CNAComponent_Base& operator=(const CNAComponent_Base&) = delete;
  virtual ~CNAComponent_Base() = default;

  /// Nothing is done.
  HRESULT STDMETHODCALLTYPE OnSynchCompleted() override;
  /// naltSTANDARDLOGIN.
  HRESULT STDMETHODCALLTYPE get_LoginType(NALoginType* pLoginType) override;
  /// "BVMAIN"; E_OUTOFMEMORY when the text cannot be allocated.
  HRESULT STDMETHODCALLTYPE get_DTD_ID(BSTR* pDtdIdToUse) override;
  /// "1.0"; E_OUTOFMEMORY when the text cannot be allocated.
  HRESULT STDMETHODCALLTYPE get_DTD_Version(BSTR* pDtdVersionToUse) override;
  /// VARIANT_FALSE: one request is all there is.
  HRESULT STDMETHODCALLTYPE get_IsAnotherSynchNeeded(VARIANT_BOOL* pDoItAgain) override;
  /// Null: no response aggregate is parsed.
  HRESULT STDMETHODCALLTYPE get_ResponseTypesToParse(BSTR* pResponseTypes) override;
  /// Nothing is done; the node is not touched.
  HRESULT STDMETHODCALLTYPE ParseResponse(IUnknown* pIXMLDOMNode) override;
  /// Null.
  HRESULT STDMETHODCALLTYPE get_ServiceID(BSTR* pServiceID) override;
  /// Nothing is done.
  HRESULT STDMETHODCALLTYPE Initialize() override;
  /// A null pointer: no raw payload.
  HRESULT STDMETHODCALLTYPE BuildData(BYTE** pData) override;
  /// 0.
  HRESULT STDMETHODCALLTYPE get_DataSize(LONG* pVal) override;
  /// Null: a component names its own upload address.
  HRESULT STDMETHODCALLTYPE get_URL(BSTR* pVal) override;
  /// "application/x-zrn"; null (still S_OK) when the result cannot be allocated, E_OUTOFMEMORY
  /// when the intermediate wide text cannot.
  HRESULT STDMETHODCALLTYPE get_ContentType(BSTR* pVal) override;
  /// Null.
  HRESULT STDMETHODCALLTYPE get_RequestHeaderParams(BSTR* pVal) override;
  /// 0.
  HRESULT STDMETHODCALLTYPE get_NumResponseHeaderParams(SHORT* pVal) override;
  /// Null for every index.
  HRESULT STDMETHODCALLTYPE get_ResponseHeaderParamName(SHORT index, BSTR* pVal) override;
  /// Nothing is done.
  HRESULT STDMETHODCALLTYPE SetResponseHeaderParamValue(BSTR name, BSTR value) override;
  /// "ZRN PUBLIC '-//VELMOR//DTD BVN Platform BVMAIN 1.0//EN' '<" + the DTD address + ">'", the
  /// address being the build setting KESTROVE_DTD_URL (default
  /// "http://www.kestrove.example/dtds/bvmain.dtd"). Failures as for get_ContentType.
  HRESULT STDMETHODCALLTYPE get_XMLDocType(BSTR* pVal) override;
  /// Nothing is done; the arguments are ignored.
  HRESULT STDMETHODCALLTYPE Base4Reserved(LONG first, LONG second) override;

  /// The document type line that get_XMLDocType answers (ANSI text).
  static const char* DocTypeLine();

 protected:
  /// A new BSTR of ANSI `text` (through the wide text of the COM string wrapper) into *pVal:
  /// E_OUTOFMEMORY when the wide text fails; null and S_OK when only the final copy fails.
  static HRESULT AnsiTextResult(const char* text, BSTR* pVal);
  /// A new BSTR of ASCII `text`; E_OUTOFMEMORY when it cannot be allocated.
  static HRESULT NewTextResult(const OLECHAR* text, BSTR* pVal);
};
