#pragma once
// CComBSTR: owns one BSTR and frees it.

#include <cassert>
#include <memory>
#include <utility>

#include "platform/OleAuto.h"

/// The one owner of a BSTR outside the COM string wrapper. Allocation failures never throw: they
/// leave the owner null (a null BSTR reads as empty), so callers that must tell "no memory" from
/// "empty text" check `!owner` after giving it a non-null text.
/// Example: `CComBSTR name(u"token"); bag->Read(name, &value);`
class CComBSTR {
 public:
  CComBSTR() noexcept = default;
  /// A copy of NUL-terminated `text`; null for null `text` or when out of memory.
  explicit CComBSTR(const OLECHAR* text) noexcept : m_str(SysAllocString(text)) {}
  CComBSTR(const CComBSTR& other) noexcept : m_str(other.Copy()) {}
  CComBSTR(CComBSTR&& other) noexcept : m_str(std::exchange(other.m_str, nullptr)) {}
  ~CComBSTR() { SysFreeString(m_str); }

  CComBSTR& operator=(const CComBSTR& other) noexcept {
    if (this != std::addressof(other)) Attach(other.Copy());
    return *this;
  }
  CComBSTR& operator=(CComBSTR&& other) noexcept {
    if (this != std::addressof(other)) Attach(std::exchange(other.m_str, nullptr));
    return *this;
  }

  operator BSTR() const noexcept { return m_str; }  // NOLINT(google-explicit-constructor): as the platform's
  /// Address for an out parameter; the owner must be empty (a held text would leak).
  BSTR* operator&() noexcept {
    assert(m_str == nullptr && "an out parameter would overwrite a held BSTR");
    return &m_str;
  }
  bool operator!() const noexcept { return m_str == nullptr; }

  /// Number of UTF-16 units; 0 for null.
  UINT Length() const noexcept { return SysStringLen(m_str); }
  /// Frees the held text, leaving the owner null.
  void Empty() noexcept { SysFreeString(std::exchange(m_str, nullptr)); }
  /// Frees the held text and takes over `text`.
  void Attach(BSTR text) noexcept {
    BSTR old = std::exchange(m_str, text);
    if (old != text) SysFreeString(old);
  }
  /// Gives the held text to the caller (who frees it) and leaves the owner null.
  BSTR Detach() noexcept { return std::exchange(m_str, nullptr); }
  /// A new BSTR with the same text (the caller frees it); null for null or when out of memory.
  BSTR Copy() const noexcept { return m_str != nullptr ? SysAllocStringLen(m_str, SysStringLen(m_str)) : nullptr; }

  BSTR m_str = nullptr;
};
