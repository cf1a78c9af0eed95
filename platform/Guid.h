#pragma once
// GUID/IID/CLSID, parsed at compile time from their registry text.

#include "platform/WinTypes.h"

// On Windows GUID, its comparisons, GUID_NULL and StringFromGUID2 are the platform's own.
#ifndef _WIN32
struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

constexpr bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
constexpr bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
inline bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }
#endif  // _WIN32

namespace guid_detail {
constexpr int HexDigit(char c) {
  return (c >= '0' && c <= '9')   ? c - '0'
         : (c >= 'a' && c <= 'f') ? c - 'a' + 10
         : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                  : -1;
}
}  // namespace guid_detail

/// Parses "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", with or without braces, either letter case.
/// Returns false (and leaves `out` alone) for any other text.
constexpr bool ParseGuid(const char* text, GUID& out) {
  if (text == nullptr) return false;
  std::size_t n = 0;
  while (text[n] != '\0') ++n;
  std::size_t at = 0;
  bool braces = false;
  if (n == 38 && text[0] == '{' && text[37] == '}') {
    braces = true;
    at = 1;
  } else if (n != 36) {
    return false;
  }
  std::uint8_t bytes[16] = {};
  int b = 0;
  for (std::size_t i = 0; i < 36;) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[at + i] != '-') return false;
      ++i;
      continue;
    }
    const int hi = guid_detail::HexDigit(text[at + i]);
    const int lo = guid_detail::HexDigit(text[at + i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes[b++] = static_cast<std::uint8_t>(hi * 16 + lo);
    i += 2;
  }
  (void)braces;
  GUID g{};
  g.Data1 =
      (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) | bytes[3];
  g.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
  g.Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
  for (int i = 0; i < 8; ++i) g.Data4[i] = bytes[8 + i];
  out = g;
  return true;
}

/// Compile-time GUID from its text; a malformed literal fails to compile when used in a constant.
constexpr GUID MakeGuid(const char* text) {
  GUID g{};
  if (!ParseGuid(text, g)) throw "malformed GUID literal";
  return g;
}

/// Each interface names its identifier once, beside its declaration:
///   KESTROVE_DEFINE_IID(INA_Base, "03CDB2B0-1B96-11D4-A345-005004269401");
/// and code asks for it with __uuidof-style `IidOf<INA_Base>()`.
template <class T>
struct InterfaceIdOf;

#define KESTROVE_DEFINE_IID(Type, text)           \
  template <>                                     \
  struct InterfaceIdOf<Type> {                    \
    static constexpr GUID value = MakeGuid(text); \
  }

template <class T>
constexpr const IID& IidOf() {
  return InterfaceIdOf<T>::value;
}

#ifndef _WIN32
constexpr GUID GUID_NULL{};

/// Writes the registry form "{AF5E0A13-CEAB-47CE-991D-77E82CD1BF3F}" (braces, upper case) and a NUL
/// into `lpsz`. Returns 39 (the characters with the NUL), or 0 when cchMax is below 39 or lpsz is
/// null (nothing is written then).
int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
#endif  // _WIN32
