#pragma once
// Windows: the platform's headers declare the sources of the copying and coercion calls without
// const (neither changes them); these overloads take the const sources the stand-in's take.

inline HRESULT VariantCopy(VARIANT* dest, const VARIANT* source) {
  return ::VariantCopy(dest, const_cast<VARIANT*>(source));
}
inline HRESULT VariantChangeType(VARIANT* dest, const VARIANT* source, USHORT flags, VARTYPE vt) {
  return ::VariantChangeType(dest, const_cast<VARIANT*>(source), flags, vt);
}
inline HRESULT VariantChangeTypeEx(VARIANT* dest, const VARIANT* source, LCID lcid, USHORT flags, VARTYPE vt) {
  return ::VariantChangeTypeEx(dest, const_cast<VARIANT*>(source), lcid, flags, vt);
}
