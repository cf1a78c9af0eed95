/*
 * Gives a network adapter component fixed answers that depend on no object state, so the calls
 * work in any order. A derived class overrides only what differs, as CNA_Kestrove does with
 * get_ServiceID and get_URL. Getters check the out pointer before writing to it. Non-null texts go
 * through one of two helpers, which differ in how they report a failed allocation.
 */
#include "component/CNAComponent_Base.h"

#include "platform/BStrT.h"
#include "platform/ComError.h"

#ifndef KESTROVE_DTD_URL
// Must be a quoted string literal, because DocTypeLine joins it to its neighbours at compile time.
#define KESTROVE_DTD_URL "http://www.kestrove.example/dtds/bvmain.dtd"
#endif

const char* CNAComponent_Base::DocTypeLine() {
  // The joined literal has static storage, so callers must not free it. It repeats the DTD name
  // and version that get_DTD_ID and get_DTD_Version answer; change them together.
  return "ZRN PUBLIC '-//VELMOR//DTD BVN Platform BVMAIN 1.0//EN' '<" KESTROVE_DTD_URL ">'";
}

HRESULT CNAComponent_Base::AnsiTextResult(const char* text, BSTR* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = nullptr;
  try {
    // Owns a temporary BSTR that is freed on return, which is why the caller gets a separate copy.
    const _bstr_t wide(text);
    try {
      *pVal = wide.copy();
    } catch (const _com_error&) {
      *pVal = nullptr;  // the host reads a null text as empty; the call itself went through
    }
    return S_OK;
  } catch (...) {
    // The intermediate wide text could not be made (E_OUTOFMEMORY).
    return ComExceptionResult();
  }
}

HRESULT CNAComponent_Base::NewTextResult(const OLECHAR* text, BSTR* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = SysAllocString(text);
  // SysAllocString also returns null for null input, so a null `text` would be reported as
  // E_OUTOFMEMORY; pass a real string.
  return *pVal == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT CNAComponent_Base::OnSynchCompleted() { return S_OK; }

HRESULT CNAComponent_Base::get_LoginType(NALoginType* pLoginType) {
  if (pLoginType == nullptr) return E_POINTER;
  *pLoginType = naltSTANDARDLOGIN;
  return S_OK;
}

HRESULT CNAComponent_Base::get_DTD_ID(BSTR* pDtdIdToUse) { return NewTextResult(OLESTR("BVMAIN"), pDtdIdToUse); }

HRESULT CNAComponent_Base::get_DTD_Version(BSTR* pDtdVersionToUse) {
  return NewTextResult(OLESTR("1.0"), pDtdVersionToUse);
}

HRESULT CNAComponent_Base::get_IsAnotherSynchNeeded(VARIANT_BOOL* pDoItAgain) {
  if (pDoItAgain == nullptr) return E_POINTER;
  *pDoItAgain = VARIANT_FALSE;
  return S_OK;
}

HRESULT CNAComponent_Base::get_ResponseTypesToParse(BSTR* pResponseTypes) {
  if (pResponseTypes == nullptr) return E_POINTER;
  *pResponseTypes = nullptr;
  return S_OK;
}

HRESULT CNAComponent_Base::ParseResponse(IUnknown* /*pIXMLDOMNode*/) { return S_OK; }

HRESULT CNAComponent_Base::get_ServiceID(BSTR* pServiceID) {
  if (pServiceID == nullptr) return E_POINTER;
  *pServiceID = nullptr;
  return S_OK;
}

HRESULT CNAComponent_Base::Initialize() { return S_OK; }

// Pairs with get_DataSize: a null payload goes with size 0, so a component that overrides one
// needs to override the other.
HRESULT CNAComponent_Base::BuildData(BYTE** pData) {
  if (pData == nullptr) return E_POINTER;
  *pData = nullptr;
  return S_OK;
}

HRESULT CNAComponent_Base::get_DataSize(LONG* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = 0;
  return S_OK;
}

HRESULT CNAComponent_Base::get_URL(BSTR* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = nullptr;
  return S_OK;
}

HRESULT CNAComponent_Base::get_ContentType(BSTR* pVal) { return AnsiTextResult("application/x-zrn", pVal); }

HRESULT CNAComponent_Base::get_RequestHeaderParams(BSTR* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = nullptr;
  return S_OK;
}

HRESULT CNAComponent_Base::get_NumResponseHeaderParams(SHORT* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = 0;
  return S_OK;
}

// With a count of 0 there is no valid index, so any index gets the same answer instead of an
// error.
HRESULT CNAComponent_Base::get_ResponseHeaderParamName(SHORT /*index*/, BSTR* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = nullptr;
  return S_OK;
}

HRESULT CNAComponent_Base::SetResponseHeaderParamValue(BSTR /*name*/, BSTR /*value*/) { return S_OK; }

HRESULT CNAComponent_Base::get_XMLDocType(BSTR* pVal) { return AnsiTextResult(DocTypeLine(), pVal); }

HRESULT CNAComponent_Base::Base4Reserved(LONG /*first*/, LONG /*second*/) { return S_OK; }
