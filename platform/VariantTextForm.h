#pragma once
// The form in which the automation text readers (numbers, dates, yes/no words) read a BSTR:
// without the blanks around it, ASCII letters in lower case.

#include <string>

#include "platform/OleAuto.h"

namespace OleConvert {

inline bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0xA0; }
inline char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// The trimmed text as an ASCII-lower-cased std::u16string.
inline std::u16string Trimmed(BSTR s) {
  const UINT n = SysStringLen(s);
  UINT a = 0, b = n;
  while (a < b && IsSpace(s[a])) ++a;
  while (b > a && IsSpace(s[b - 1])) --b;
  std::u16string out;
  for (UINT i = a; i < b; ++i) out.push_back(Lower(s[i]));
  return out;
}

}  // namespace OleConvert
