#pragma once
// The one conversion pair between text in a code page and COM strings: each measures, makes room
// for exactly the result, then converts. Nothing here throws; results say what went wrong.

#include <string>

#include "platform/CodePage.h"
#include "platform/OleAuto.h"

/// A new BSTR in *out (the caller frees it) holding `bytes` bytes of `text` in `codePage` (CP_ACP,
/// CP_THREAD_ACP, CP_UTF8 ...); bytes -1 takes `text` up to its NUL, which is not copied. An empty
/// or null text gives an empty, non-null BSTR. Invalid UTF-8 becomes U+FFFD, as the platform's
/// conversion does without flags. S_OK; E_POINTER for null `out`; E_OUTOFMEMORY when the BSTR
/// cannot be made; E_INVALIDARG for a code page the platform does not know. *out is null on failure.
/// Example: `CComBSTR name; BstrFromCodePage(CP_ACP, "caf\xE9", -1, &name)` holds u"café".
HRESULT BstrFromCodePage(UINT codePage, const char* text, int bytes, BSTR* out) noexcept;

namespace CodePageText {
/// The bytes that `units` UTF-16 units of `text` (units > 0) take in `codePage`; 0 when they do
/// not convert. The steps of CodePageFromOle, for the template below.
int Measure(UINT codePage, const OLECHAR* text, int units) noexcept;
/// Writes those `bytes` bytes into `out`; false when the conversion does not give exactly them.
bool Write(UINT codePage, const OLECHAR* text, int units, char* out, int bytes) noexcept;
}  // namespace CodePageText

/// `units` UTF-16 units of `text` (units -1: up to its NUL) as text in `codePage`, written into the
/// block that `room(bytes)` gives: room for `bytes` bytes and a NUL, which ends the text. A
/// character the code page lacks becomes "?". A null `text` or 0 units asks for room for 0 bytes.
/// S_OK; E_OUTOFMEMORY when `room` gives null; E_INVALIDARG for an unknown code page. What `room`
/// throws passes through.
/// Example: `CodePageFromOle(CP_ACP, bstr, SysStringLen(bstr), [](std::size_t n) { return Alloc(n + 1); })`.
template <class Room>
HRESULT CodePageFromOle(UINT codePage, const OLECHAR* text, int units, Room&& room) {
  if (text == nullptr || units < 0) {
    units = 0;
    if (text != nullptr)
      while (text[units] != 0) ++units;
  }
  const int bytes = units > 0 ? CodePageText::Measure(codePage, text, units) : 0;
  if (units > 0 && bytes <= 0) return E_INVALIDARG;
  char* block = room(static_cast<std::size_t>(bytes));
  if (block == nullptr) return E_OUTOFMEMORY;
  if (bytes > 0 && !CodePageText::Write(codePage, text, units, block, bytes)) return E_INVALIDARG;
  block[bytes] = '\0';
  return S_OK;
}

/// The same into `*out` (replaced; empty on failure); E_OUTOFMEMORY when the string cannot grow.
/// Example: `std::string ansi; CodePageFromOle(CP_ACP, path, SysStringLen(path), &ansi);`
HRESULT CodePageFromOle(UINT codePage, const OLECHAR* text, int units, std::string* out) noexcept;
