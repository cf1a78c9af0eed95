#pragma once
// A host address, as handed to the XML builder.

#include "platform/Unknwn.h"

/// Every getter hands out a new BSTR that the caller frees (a null BSTR is an empty field).
struct IHostAddress : IUnknown {
  /// Brings the fields up to date before they are read (the host may fill them lazily).
  virtual HRESULT STDMETHODCALLTYPE Prepare() = 0;
  /// Address line `index`, 0 to 3; another index answers E_INVALIDARG.
  virtual HRESULT STDMETHODCALLTYPE GetLine(LONG index, BSTR* text) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCity(BSTR* text) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetState(BSTR* text) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPostalCode(BSTR* text) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCountry(BSTR* text) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNote(BSTR* text) = 0;

 protected:
  ~IHostAddress() = default;
};
KESTROVE_DEFINE_IID(IHostAddress, "2D1A1FB1-F35B-11D2-9E5A-00104BD190D5");
