#pragma once
// CComVariant: a VARIANT that clears itself.

#include "platform/OleAuto.h"

/// Starts VT_EMPTY and frees what it holds (BSTR, interface reference) when it goes; being a
/// VARIANT, its address is what VARIANT out parameters take. Copies go through `Copy`, whose
/// result says whether the deep copy was made, so nothing here throws.
/// Example: `CComVariant value; storage.ReadProperty("token", &value);`
class CComVariant : public VARIANT {
 public:
  CComVariant() noexcept { VariantInit(this); }
  ~CComVariant() { VariantClear(this); }
  CComVariant(const CComVariant&) = delete;
  CComVariant& operator=(const CComVariant&) = delete;

  /// Frees the held value and leaves VT_EMPTY; the result of VariantClear.
  HRESULT Clear() noexcept { return VariantClear(this); }
  /// Replaces the held value with a deep copy of `source`; the result of VariantCopy.
  HRESULT Copy(const VARIANT* source) noexcept { return VariantCopy(this, source); }
  /// Converts the held value in place (or `source` into this one) by VariantChangeType, flags 0.
  HRESULT ChangeType(VARTYPE vt, const VARIANT* source = nullptr) noexcept {
    return VariantChangeType(this, source != nullptr ? source : this, 0, vt);
  }
};
