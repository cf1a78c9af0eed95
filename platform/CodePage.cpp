#include "platform/CodePage.h"

#include <cstring>

#include "platform/WinBase.h"

namespace {

// Windows-1252 bytes 0x80-0x9F. The five bytes the code page leaves undefined (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) map to the C1 controls of the same value, as the platform's table does, so every
// byte converts and round-trips.
constexpr char16_t kHigh1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

constexpr DWORD kMbFlags1252 = 0x1 | 0x2 | 0x4 | MB_ERR_INVALID_CHARS;  // precomposed, composite, glyph chars
constexpr DWORD kWcFlags1252 = 0x10 | 0x20 | 0x40 | 0x200 | WC_NO_BEST_FIT_CHARS;

enum class Page { k1252, kUtf8, kUnknown };

Page PageOf(UINT codePage) {
  switch (codePage) {
    case CP_ACP:
    case CP_OEMCP:
    case CP_THREAD_ACP:
    case CP_WINDOWS_1252:
      return Page::k1252;
    case CP_UTF8:
      return Page::kUtf8;
    default:
      return Page::kUnknown;
  }
}

// A byte from 1252 to UTF-16 is a single unit.
char16_t From1252(unsigned char b) { return (b >= 0x80 && b <= 0x9F) ? kHigh1252[b - 0x80] : char16_t(b); }

// -1 when Windows-1252 has no byte for the code point.
int To1252(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  for (int i = 0; i < 32; ++i)
    if (kHigh1252[i] == c) return 0x80 + i;
  return -1;
}

// Collects output units and counts them; in measuring mode (capacity 0) nothing is written.
template <class Unit>
class Sink {
 public:
  Sink(Unit* dst, int capacity) : dst_(dst), capacity_(capacity) {}
  bool Put(Unit u) {
    if (capacity_ > 0) {
      if (count_ >= capacity_) return false;
      dst_[count_] = u;
    }
    ++count_;
    return true;
  }
  int Count() const { return count_; }

 private:
  Unit* dst_;
  int capacity_;
  int count_ = 0;
};

// One UTF-8 sequence at s[i..n): the code point and its length, or -1 for an ill-formed sequence
// (then `len` is the maximal ill-formed subpart, replaced by one U+FFFD).
char32_t DecodeUtf8(const unsigned char* s, int n, int i, int& len) {
  const unsigned char b = s[i];
  len = 1;
  if (b < 0x80) return b;
  int need;
  char32_t c;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
    c = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    c = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;  // overlong
    if (b == 0xED) hi = 0x9F;  // encoded surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    c = b & 0x07;
    if (b == 0xF0) lo = 0x90;  // overlong
    if (b == 0xF4) hi = 0x8F;  // beyond U+10FFFF
  } else {
    return char32_t(-1);
  }
  for (int k = 1; k <= need; ++k) {
    if (i + k >= n) return char32_t(-1);
    const unsigned char t = s[i + k];
    if (k == 1 ? (t < lo || t > hi) : (t < 0x80 || t > 0xBF)) return char32_t(-1);
    c = (c << 6) | (t & 0x3F);
    len = k + 1;
  }
  return c;
}

int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int srcLen, OLECHAR* dst, int dstLen) {
  const Page page = PageOf(codePage);
  if (page == Page::kUnknown) return Fail(ERROR_INVALID_PARAMETER);
  if ((page == Page::k1252 && (flags & ~kMbFlags1252) != 0) ||
      (page == Page::kUtf8 && (flags & ~MB_ERR_INVALID_CHARS) != 0))
    return Fail(ERROR_INVALID_FLAGS);
  if (src == nullptr || srcLen == 0 || srcLen < -1 || dstLen < 0 || (dstLen > 0 && dst == nullptr))
    return Fail(ERROR_INVALID_PARAMETER);
  const int n = srcLen == -1 ? static_cast<int>(std::strlen(src)) + 1 : srcLen;
  const auto* s = reinterpret_cast<const unsigned char*>(src);
  Sink<OLECHAR> out(dst, dstLen);

  if (page == Page::k1252) {
    for (int i = 0; i < n; ++i)
      if (!out.Put(From1252(s[i]))) return Fail(ERROR_INSUFFICIENT_BUFFER);
    return out.Count();
  }
  for (int i = 0; i < n;) {
    int len = 1;
    char32_t c = DecodeUtf8(s, n, i, len);
    if (c == char32_t(-1)) {
      if (flags & MB_ERR_INVALID_CHARS) return Fail(ERROR_NO_UNICODE_TRANSLATION);
      c = 0xFFFD;
    }
    i += len;
    bool ok;
    if (c >= 0x10000) {
      c -= 0x10000;
      ok = out.Put(OLECHAR(0xD800 + (c >> 10))) && out.Put(OLECHAR(0xDC00 + (c & 0x3FF)));
    } else {
      ok = out.Put(OLECHAR(c));
    }
    if (!ok) return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  return out.Count();
}

int WideCharToMultiByte(UINT codePage, DWORD flags, const OLECHAR* src, int srcLen, char* dst, int dstLen,
                        const char* defaultChar, BOOL* usedDefault) {
  const Page page = PageOf(codePage);
  if (page == Page::kUnknown) return Fail(ERROR_INVALID_PARAMETER);
  if ((page == Page::k1252 && (flags & ~kWcFlags1252) != 0) ||
      (page == Page::kUtf8 && (flags & ~WC_ERR_INVALID_CHARS) != 0))
    return Fail(ERROR_INVALID_FLAGS);
  if (src == nullptr || srcLen == 0 || srcLen < -1 || dstLen < 0 || (dstLen > 0 && dst == nullptr))
    return Fail(ERROR_INVALID_PARAMETER);
  // UTF-8 can represent every character, so a default character makes no sense there.
  if (page == Page::kUtf8 && (defaultChar != nullptr || usedDefault != nullptr)) return Fail(ERROR_INVALID_PARAMETER);
  int n = srcLen;
  if (n == -1) {
    n = 0;
    while (src[n] != 0) ++n;
    ++n;
  }
  const char fallback = defaultChar != nullptr ? defaultChar[0] : '?';
  bool defaulted = false;
  Sink<char> out(dst, dstLen);

  for (int i = 0; i < n;) {
    char32_t c = src[i++];
    bool pairOk = false;
    if (c >= 0xD800 && c <= 0xDBFF && i < n && src[i] >= 0xDC00 && src[i] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (src[i++] - 0xDC00);
      pairOk = true;
    }
    const bool lone = !pairOk && c >= 0xD800 && c <= 0xDFFF;
    bool ok = true;
    if (page == Page::k1252) {
      // The platform substitutes "best fit" lookalikes (U+0100 as "A") unless told not to; the
      // stand-in always writes the default character, so text never changes meaning silently.
      const int b = lone ? -1 : To1252(c);
      if (b < 0) {
        defaulted = true;
        ok = out.Put(fallback);
      } else {
        ok = out.Put(static_cast<char>(b));
      }
    } else {
      if (lone) {
        if (flags & WC_ERR_INVALID_CHARS) return Fail(ERROR_NO_UNICODE_TRANSLATION);
        c = 0xFFFD;
      }
      if (c < 0x80) {
        ok = out.Put(static_cast<char>(c));
      } else if (c < 0x800) {
        ok = out.Put(static_cast<char>(0xC0 | (c >> 6))) && out.Put(static_cast<char>(0x80 | (c & 0x3F)));
      } else if (c < 0x10000) {
        ok = out.Put(static_cast<char>(0xE0 | (c >> 12))) && out.Put(static_cast<char>(0x80 | ((c >> 6) & 0x3F))) &&
             out.Put(static_cast<char>(0x80 | (c & 0x3F)));
      } else {
        ok = out.Put(static_cast<char>(0xF0 | (c >> 18))) && out.Put(static_cast<char>(0x80 | ((c >> 12) & 0x3F))) &&
             out.Put(static_cast<char>(0x80 | ((c >> 6) & 0x3F))) && out.Put(static_cast<char>(0x80 | (c & 0x3F)));
      }
    }
    if (!ok) return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  if (usedDefault != nullptr) *usedDefault = defaulted ? TRUE : FALSE;
  return out.Count();
}
