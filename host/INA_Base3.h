#pragma once
// The network adapter interface's third part (see INA_Base.h).

#include "host/INA_Base2.h"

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
