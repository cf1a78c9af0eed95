/*
 * Writes a GUID as braced upper-case text, appending fixed-width hex groups through one moving
 * pointer.
 */
#include "platform/Guid.h"

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

OLECHAR* PutHex(OLECHAR* at, std::uint32_t value, int digits) {
  // Highest digit first, with leading zeros kept: 0x1B in 4 digits shifts by 12, 8, 4, 0 and gives
  // "001B".
  for (int i = digits - 1; i >= 0; --i) *at++ = static_cast<OLECHAR>(kHex[(value >> (4 * i)) & 0xF]);
  return at;
}

}  // namespace

int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
  // 32 digits, 4 hyphens and 2 braces, without the NUL.
  constexpr int kChars = 38;
  if (lpsz == nullptr || cchMax < kChars + 1) return 0;
  OLECHAR* at = lpsz;
  *at++ = u'{';
  at = PutHex(at, rguid.Data1, 8);
  *at++ = u'-';
  at = PutHex(at, rguid.Data2, 4);
  *at++ = u'-';
  at = PutHex(at, rguid.Data3, 4);
  *at++ = u'-';
  at = PutHex(at, rguid.Data4[0], 2);
  at = PutHex(at, rguid.Data4[1], 2);
  *at++ = u'-';
  for (int i = 2; i < 8; ++i) at = PutHex(at, rguid.Data4[i], 2);
  *at++ = u'}';
  *at = 0;
  return kChars + 1;
}
