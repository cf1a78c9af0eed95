#pragma once
// The network adapter interface's second part (see INA_Base.h).

#include "host/INA_Base.h"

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
