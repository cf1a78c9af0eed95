/*
 * Checks MultiByteToWideChar and WideCharToMultiByte for the ANSI page 1252 and for UTF-8. ToWide
 * and ToNarrow wrap the usual pair of calls, one to measure and one to convert, and expect both to
 * return the same count. Tables of rows drive the conversions and the refusals, while two sweeps
 * cover the byte range and the code space by round trip. Failures are read from a return of 0
 * together with GetLastError, so the last error is cleared before a call whose error is compared.
 */
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/WinBase.h"

namespace {

// The source length is explicit, so no terminating NUL is counted or stored. A measure of 0, from
// an empty source or a failure, skips the second call and gives an empty string.
std::u16string ToWide(UINT cp, const std::string& s) {
  const int n = MultiByteToWideChar(cp, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::u16string out(static_cast<std::size_t>(n), u'\0');
  if (n > 0) {
    EXPECT_EQ(n, MultiByteToWideChar(cp, 0, s.data(), static_cast<int>(s.size()), &out[0], n));
  }
  return out;
}

// usedDefault goes to both calls, so when there is something to convert the caller sees the flag
// from the real conversion, not from the measuring one.
std::string ToNarrow(UINT cp, const std::u16string& s, BOOL* usedDefault = nullptr, const char* def = nullptr) {
  const int n = WideCharToMultiByte(cp, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, def, usedDefault);
  std::string out(static_cast<std::size_t>(n), '\0');
  if (n > 0) {
    EXPECT_EQ(n, WideCharToMultiByte(cp, 0, s.data(), static_cast<int>(s.size()), &out[0], n, def, usedDefault));
  }
  return out;
}

// Catches a wrong or shifted entry in the 0x80-0x9F row, including the five undefined bytes.
TEST(CodePage, Row80To9FOf1252MapsAsThePlatform) {
  // Indexed by byte minus 0x80: byte 0x80 reads entry 0, the euro sign 0x20AC. The undefined bytes
  // 0x81, 0x8D, 0x8F, 0x90 and 0x9D map to the control character of the same value, which lets
  // them round trip too.
  const char16_t expected[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  for (int b = 0x80; b <= 0x9F; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const std::u16string wide = ToWide(CP_ACP, byte);
    ASSERT_EQ(1u, wide.size()) << std::hex << b;
    EXPECT_EQ(expected[b - 0x80], wide[0]) << "byte 0x" << std::hex << b;
    EXPECT_EQ(byte, ToNarrow(CP_ACP, wide)) << "round trip of 0x" << std::hex << b;
  }
}

// Catches a table that is not the identity on ASCII and Latin-1, or a code page other than 1252.
TEST(CodePage, EveryByteRoundTripsThroughEveryAnsiPage) {
  // Byte 0 is left out, so byte b sits at index b - 1 in both the narrow and the wide text.
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  for (UINT cp : {CP_ACP, CP_THREAD_ACP, 1252u}) {
    const std::u16string wide = ToWide(cp, all);
    ASSERT_EQ(all.size(), wide.size());
    for (int b = 1; b < 256; ++b) {
      // The 0x80-0x9F row is not the identity in 1252; here it is covered only by the round trip
      // below.
      if (b < 0x80 || b > 0x9F) {
        EXPECT_EQ(char16_t(b), wide[b - 1]) << "cp " << cp << " byte " << b;
      }
    }
    EXPECT_EQ(all, ToNarrow(cp, wide)) << "cp " << cp;
  }
}

// Catches characters outside 1252 being dropped, mangled or silently mapped without the flag.
TEST(CodePage, MissingCharactersBecomeTheDefaultCharacter) {
  struct Row {
    std::u16string in;
    const char* def;
    std::string out;
    BOOL used;
  } rows[] = {
      {u"A\u0100B", nullptr, "A?B", TRUE},
      {u"\u0080", nullptr, "?", TRUE},  // a C1 control the 1252 table gives to the euro sign
      {u"x\u4E2D", "#", "x#", TRUE},
      {u"\U0001F600", nullptr, "?", TRUE},  // one character, even as a surrogate pair
      {u"\xD800z", nullptr, "?z", TRUE},    // lone surrogate
      {u"caf\u00E9 \u20AC", nullptr, "caf\xE9 \x80", FALSE},
  };
  for (const Row& r : rows) {
    // 2 is neither TRUE nor FALSE, so a conversion that never writes the flag fails whichever
    // value the row expects.
    BOOL used = 2;
    EXPECT_EQ(r.out, ToNarrow(CP_ACP, r.in, &used, r.def)) << r.out;
    EXPECT_EQ(r.used, used) << r.out;
  }
}

// Catches a measure that differs from the write, or counts that forget the NUL with -1.
TEST(CodePage, MeasureThenConvertWithNulTerminatedSource) {
  const char* text = "Gr\xFC\xDF \x80";
  const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  // Six characters plus the NUL, which a source length of -1 includes in the count.
  EXPECT_EQ(7, n);
  OLECHAR buf[8] = {};
  EXPECT_EQ(7, MultiByteToWideChar(CP_ACP, 0, text, -1, buf, 8));
  EXPECT_EQ(std::u16string(u"Gr\u00FC\u00DF \u20AC"), std::u16string(buf));

  const int m = WideCharToMultiByte(CP_ACP, 0, buf, -1, nullptr, 0, nullptr, nullptr);
  EXPECT_EQ(7, m);
  char back[8];
  EXPECT_EQ(7, WideCharToMultiByte(CP_ACP, 0, buf, -1, back, 8, nullptr, nullptr));
  EXPECT_STREQ(text, back);
}

// Catches writing past a too-small destination or reporting success for it.
TEST(CodePage, TooSmallDestinationFailsWithoutOverrun) {
  // The call is told of three units while the array has four, so the last one is a guard that
  // shows a write past the stated size.
  OLECHAR wide[4] = {u'#', u'#', u'#', u'#'};
  SetLastError(0);
  EXPECT_EQ(0, MultiByteToWideChar(CP_ACP, 0, "abcd", 4, wide, 3));
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
  EXPECT_EQ(u'#', wide[3]);
  char narrow[4] = {'#', '#', '#', '#'};
  // The euro sign takes three bytes in UTF-8 and only two are offered; the third element is the
  // guard.
  EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, 0, u"\u20AC", 1, narrow, 2, nullptr, nullptr));
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
  EXPECT_EQ('#', narrow[2]);
}

// Catches accepting arguments the platform refuses, or failing without saying why.
TEST(CodePage, InvalidArgumentsFail) {
  // Static storage lets the lambdas below use the buffers without capturing, which they need in
  // order to convert to plain function pointers.
  static OLECHAR wide[4];
  static char narrow[4];
  struct Row {
    const char* what;
    int (*call)();
    DWORD error;
  } rows[] = {
      {"empty source", [] { return MultiByteToWideChar(CP_ACP, 0, "a", 0, wide, 4); }, ERROR_INVALID_PARAMETER},
      {"null source", [] { return MultiByteToWideChar(CP_ACP, 0, nullptr, 1, wide, 4); }, ERROR_INVALID_PARAMETER},
      {"length below -1", [] { return MultiByteToWideChar(CP_ACP, 0, "a", -2, wide, 4); }, ERROR_INVALID_PARAMETER},
      {"unknown code page", [] { return MultiByteToWideChar(932, 0, "a", 1, wide, 4); }, ERROR_INVALID_PARAMETER},
      {"bad flag for UTF-8", [] { return MultiByteToWideChar(CP_UTF8, 0x1, "a", 1, wide, 4); }, ERROR_INVALID_FLAGS},
      {"null dst with length", [] { return MultiByteToWideChar(CP_ACP, 0, "a", 1, nullptr, 4); },
       ERROR_INVALID_PARAMETER},
      {"default char with UTF-8", [] { return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, narrow, 4, "?", nullptr); },
       ERROR_INVALID_PARAMETER},
      {"empty wide source", [] { return WideCharToMultiByte(CP_ACP, 0, u"a", 0, narrow, 4, nullptr, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"WC_ERR flag for 1252",
       [] { return WideCharToMultiByte(CP_ACP, WC_ERR_INVALID_CHARS, u"a", 1, narrow, 4, nullptr, nullptr); },
       ERROR_INVALID_FLAGS},
  };
  for (const Row& r : rows) {
    SetLastError(0);
    EXPECT_EQ(0, r.call()) << r.what;
    EXPECT_EQ(r.error, GetLastError()) << r.what;
  }
}

// Catches UTF-8 decoding that accepts overlongs or surrogates, or splits supplementary characters.
TEST(CodePage, Utf8BothWays) {
  // The rows cover sequences of one to four bytes; the four-byte one becomes two UTF-16 units.
  struct Row {
    std::string utf8;
    std::u16string wide;
  } rows[] = {
      {"abc", u"abc"},
      {"\xC3\xA9", u"\u00E9"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xEF\xBF\xBF", u"\uFFFF"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.wide, ToWide(CP_UTF8, r.utf8)) << r.utf8;
    EXPECT_EQ(r.utf8, ToNarrow(CP_UTF8, r.wide)) << r.utf8;
  }
  // One U+FFFD stands for each maximal subpart. 0xC0 can never start a sequence, so it and 0xAF
  // are replaced separately, while 0xE2 0x82 is a valid beginning and is replaced once.
  struct Bad {
    std::string utf8;
    std::u16string replaced;
  } bad[] = {
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong "/"
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
      {"a\xE2\x82", u"a\uFFFD"},                          // cut short: one maximal subpart
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xFF", u"\uFFFD"},
  };
  for (const Bad& b : bad) {
    EXPECT_EQ(b.replaced, ToWide(CP_UTF8, b.utf8)) << "replacement";
    OLECHAR out[8];
    SetLastError(0);
    // The same bytes under the strict flag must fail outright instead of being replaced.
    EXPECT_EQ(
        0, MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, b.utf8.data(), static_cast<int>(b.utf8.size()), out, 8));
    EXPECT_EQ(ERROR_NO_UNICODE_TRANSLATION, GetLastError());
  }
  EXPECT_EQ("\xEF\xBF\xBD", ToNarrow(CP_UTF8, u"\xDC00")) << "lone surrogate becomes U+FFFD";
  char out[8];
  EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, u"\xDC00", 1, out, 8, nullptr, nullptr));
}

// Catches UTF-8 encoding or decoding faults anywhere in the code space, by a sweep of every
// scalar value against the round trip.
TEST(CodePage, Utf8RoundTripsEveryCharacter) {
  std::u16string all;
  // Takes each value below 0x10000, then every 97th. The step is odd and smaller than 1024, so the
  // sweep still meets every high and every low surrogate without visiting a million characters.
  for (char32_t c = 1; c <= 0x10FFFF; c += (c < 0x10000 ? 1 : 97)) {
    // Surrogates are not characters by themselves; a lone one would come back as U+FFFD and break
    // the comparison.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    if (c < 0x10000) {
      all.push_back(static_cast<char16_t>(c));
    } else {
      // The offset above 0x10000 is split into two 10-bit halves. U+1F64A has offset 0xF64A,
      // giving 0x3D and 0x24A, hence the units 0xD83D and 0xDE4A.
      all.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      all.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
  }
  const std::string utf8 = ToNarrow(CP_UTF8, all);
  const std::u16string back = ToWide(CP_UTF8, utf8);
  // Stops here on a difference in length, since the loop below indexes both texts by the size of
  // the first.
  ASSERT_EQ(all.size(), back.size());
  for (std::size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], back[i]) << "at unit " << i;
  // The round trip alone uses the lenient mode; this measuring call returns 0 if the encoder
  // produced any malformed sequence.
  EXPECT_GT(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0),
            0)
      << "valid text passes the strict check";
}

}  // namespace
