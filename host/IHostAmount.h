#pragma once
// A host money amount, as handed to the XML builder.

#include "platform/Unknwn.h"

struct IHostAmount : IUnknown {
  /// VARIANT_TRUE: GetAmountText gives the plain exchange form (no grouping, no currency sign,
  /// minus sign in front, the host's decimal separator). VARIANT_FALSE: the display form.
  virtual HRESULT STDMETHODCALLTYPE SetFlag(VARIANT_BOOL exchangeForm) = 0;
  /// A new BSTR with the amount's text (the caller frees it); a null BSTR for no amount.
  virtual HRESULT STDMETHODCALLTYPE GetAmountText(BSTR* text) = 0;

 protected:
  ~IHostAmount() = default;
};
KESTROVE_DEFINE_IID(IHostAmount, "9B4E6D21-7C3A-4F58-B0E9-51A8C2D7F436");
