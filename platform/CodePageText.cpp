#include "platform/CodePageText.h"

#include <climits>
#include <cstring>
#include <new>

namespace {

// Every ANSI code page of the platform and UTF-8 keep ASCII as it is, so ASCII text (nearly every
// name and number this project converts) is copied unit by unit, without the code page tables.
bool KeepsAscii(UINT codePage) {
  return codePage == CP_ACP || codePage == CP_THREAD_ACP || codePage == CP_WINDOWS_1252 || codePage == CP_UTF8;
}

template <class Unit>
bool AllAscii(const Unit* text, int units) {
  for (int i = 0; i < units; ++i)
    if (static_cast<unsigned>(text[i]) >= 0x80) return false;
  return true;
}

}  // namespace

HRESULT BstrFromCodePage(UINT codePage, const char* text, int bytes, BSTR* out) noexcept {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  std::size_t length = 0;
  if (text != nullptr) length = bytes < 0 ? std::strlen(text) : static_cast<std::size_t>(bytes);
  if (length > static_cast<std::size_t>(INT_MAX)) return E_OUTOFMEMORY;
  const int n = static_cast<int>(length);
  if (n == 0) {
    *out = SysAllocStringLen(nullptr, 0);
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  if (KeepsAscii(codePage) && AllAscii(text, n)) {
    BSTR made = SysAllocStringLen(nullptr, static_cast<UINT>(n));
    if (made == nullptr) return E_OUTOFMEMORY;
    for (int i = 0; i < n; ++i) made[i] = static_cast<OLECHAR>(text[i]);
    *out = made;
    return S_OK;
  }
  const int units = MultiByteToWideChar(codePage, 0, text, n, nullptr, 0);
  if (units <= 0) return E_INVALIDARG;
  BSTR made = SysAllocStringLen(nullptr, static_cast<UINT>(units));
  if (made == nullptr) return E_OUTOFMEMORY;
  if (MultiByteToWideChar(codePage, 0, text, n, made, units) != units) {
    SysFreeString(made);
    return E_INVALIDARG;
  }
  *out = made;
  return S_OK;
}

namespace {

// WC_NO_BEST_FIT_CHARS (not allowed with CP_UTF8), so that no lookalike letter stands in for one
// the code page lacks ("A" for U+0100 on Windows): the code page's default character does. The
// stand-in never uses best fit, and takes the flag all the same.
DWORD NoBestFit(UINT codePage) noexcept { return codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS; }

}  // namespace

namespace CodePageText {

int Measure(UINT codePage, const OLECHAR* text, int units) noexcept {
  if (KeepsAscii(codePage) && AllAscii(text, units)) return units;
  return WideCharToMultiByte(codePage, NoBestFit(codePage), text, units, nullptr, 0, nullptr, nullptr);
}

bool Write(UINT codePage, const OLECHAR* text, int units, char* out, int bytes) noexcept {
  if (bytes == units && KeepsAscii(codePage) && AllAscii(text, units)) {
    for (int i = 0; i < units; ++i) out[i] = static_cast<char>(text[i]);
    return true;
  }
  return WideCharToMultiByte(codePage, NoBestFit(codePage), text, units, out, bytes, nullptr, nullptr) == bytes;
}

}  // namespace CodePageText

HRESULT CodePageFromOle(UINT codePage, const OLECHAR* text, int units, std::string* out) noexcept {
  if (out == nullptr) return E_POINTER;
  out->clear();
  try {
    const HRESULT hr = CodePageFromOle(codePage, text, units, [out](std::size_t bytes) {
      out->resize(bytes);
      return &(*out)[0];
    });
    if (FAILED(hr)) out->clear();
    return hr;
  } catch (const std::bad_alloc&) {
    out->clear();
    return E_OUTOFMEMORY;
  }
}
