#pragma once
// A text property value as the tests store and compare it.

#include "platform/OleAuto.h"

/// A VARIANT holding a BSTR copy of `text`; the caller clears it.
inline VARIANT BstrVariant(const OLECHAR* text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(text);
  return v;
}
