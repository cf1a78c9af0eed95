// The stand-in's emulation of the platform C runtime's print and zone rules, checked against the C
// library (on Windows the runtime is the platform's own: its words for infinity, its rounding,
// %n and wide texts in the C locale differ from the emulation).
#include "platform/Crt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>

namespace {

std::string Format(const std::function<int(char*, std::size_t)>& call) {
  char buf[256];
  const int n = call(buf, sizeof buf);
  EXPECT_EQ(static_cast<int>(std::string(buf).size()), n) << buf;
  return buf;
}

// The platform's own forms (%I64d, %S of UTF-16) and deliberately bad formats, which the
// compiler's printf checking would flag, go through this unchecked entry.
int Unchecked(char* buf, std::size_t size, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const int n = CrtVsnprintf(buf, size, fmt, args);
  va_end(args);
  return n;
}

#define ROW(expected, ...)                                                          \
  {                                                                                 \
    expected, [](char* b, std::size_t n) { return CrtSnprintf(b, n, __VA_ARGS__); } \
  }
#define UNCHECKED_ROW(expected, ...)                                              \
  {                                                                               \
    expected, [](char* b, std::size_t n) { return Unchecked(b, n, __VA_ARGS__); } \
  }

// Catches two-digit exponents, and padding or precision that ignores the widened exponent.
TEST(CrtSnprintf, ExponentsHaveThreeDigits) {
  const struct Row {
    const char* expected;
    std::function<int(char*, std::size_t)> call;
  } rows[] = {
      ROW("1e+018", "%.15g", 1e18),
      ROW("1e-005", "%.15g", 1e-5),
      ROW("1.5e+300", "%.15g", 1.5e300),
      ROW("123456789012345", "%.15g", 123456789012345.0),
      ROW("1.23456789012346e+015", "%.15g", 1234567890123456.0),
      ROW("1.000000e-005", "%e", 1e-5),
      ROW("1.5E+010", "%.1E", 1.5e10),
      ROW("1E+100", "%G", 1e100),
      ROW("0.0001", "%g", 0.0001),
      ROW("  1e+018|", "%8g|", 1e18),
      ROW("1e+018  |", "%-8g|", 1e18),
      ROW("-001e+018", "%09g", -1e18),
      ROW("+1.0e+018", "%+.1e", 1e18),
      ROW("1.e+018", "%#.0e", 1e18),
      ROW("  2.5e-007", "%*.*e", 10, 1, 2.5e-7),
      ROW("inf", "%g", HUGE_VAL),
      ROW("12.50", "%.2f", 12.5),
  };
  for (const Row& r : rows) EXPECT_EQ(r.expected, Format(r.call));
}

// Catches the exponent fix leaking into strings, or other conversions going wrong around it.
TEST(CrtSnprintf, OtherConversionsAreLeftAsC99) {
  const struct Row {
    const char* expected;
    std::function<int(char*, std::size_t)> call;
  } rows[] = {
      ROW("e+18 1e+018 E-05", "%s %g %s", "e+18", 1e18, "E-05"),
      ROW("HRESULT=0x80004005", "HRESULT=%#lx", static_cast<unsigned long>(0x80004005u)),
      ROW("HRESULT=0", "HRESULT=%#lx", 0ul),
      ROW("0x80004005", "%#lx", static_cast<long>(static_cast<std::int32_t>(0x80004005u))),
      ROW("-2147467259", "%ld", static_cast<long>(static_cast<std::int32_t>(0x80004005u))),
      ROW("-5|   42|42   |00042", "%d|%5d|%-5d|%05d", -5, 42, 42, 42),
      ROW("-0042", "%05d", -42),
      ROW("+7  7", "%+d % d", 7, 7),
      ROW("  007", "%5.3d", 7),
      ROW("18446744073709551615", "%llu", 18446744073709551615ull),
      UNCHECKED_ROW("-9223372036854775808", "%I64d", static_cast<long long>(-9223372036854775807LL - 1)),
      ROW("ff FF 0xff 377", "%x %X %#x %o", 255u, 255u, 255u, 255u),
      ROW("abc|  abc|ab", "%s|%5s|%.2s", "abc", "abc", "abcdef"),
      UNCHECKED_ROW("(null)", "%s", static_cast<const char*>(nullptr)),
      ROW("x|   y", "%c|%4c", 'x', 'y'),
      ROW("100%", "%d%%", 100),
      UNCHECKED_ROW("-1 -1", "%hhd %hd", 255, 65535),  // ints cut to char and short: clang flags the types
  };
  for (const Row& r : rows) EXPECT_EQ(r.expected, Format(r.call));
}

// Catches pointer and wide-string conversions printed the glibc way.
TEST(CrtSnprintf, PlatformPointerAndWideStrings) {
  char buf[64];
  CrtSnprintf(buf, sizeof buf, "%p", reinterpret_cast<void*>(static_cast<std::uintptr_t>(0xABCDEF)));
  EXPECT_EQ(std::string(sizeof(void*) * 2 - 6, '0') + "ABCDEF", buf);
  Unchecked(buf, sizeof buf, "[%S|%ls|%.2S]", u"caf\u00E9", u"\u20AC", u"wide");
  EXPECT_STREQ("[caf\xE9|\x80|wi]", buf);
}

// Catches %n being honoured, malformed formats being printed as text, and a conversion the C
// library cannot print (its text would be longer than an int counts) passing as an empty text.
TEST(CrtSnprintf, RefusesNAndMalformedFormats) {
  char buf[16] = "unchanged";
  int n = 0;
  EXPECT_EQ(-1, CrtSnprintf(buf, sizeof buf, "ab%n", &n));
  EXPECT_STREQ("", buf);
  EXPECT_EQ(-1, Unchecked(buf, sizeof buf, "trailing %"));
  EXPECT_EQ(-1, Unchecked(buf, sizeof buf, "%y"));
  EXPECT_EQ(-1, Unchecked(buf, sizeof buf, "x%.*f", 2147483647, 1.0));
  EXPECT_EQ(-1, Unchecked(buf, sizeof buf, "x%.*d", 2147483647, 1));
}

// Sets TZ for one test and puts the old value back.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* tz) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ZoneGuard() {
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

// Catches local time ignoring TZ, a non-inverse mktime, or accepting times the platform cannot break down.
TEST(CrtTime, LocalTimeFollowsZoneAndRoundTrips) {
  ZoneGuard zone("EST5EDT,M3.2.0,M11.1.0");
  std::tm local{};
  ASSERT_TRUE(CrtLocalTime(1715088120, &local));  // 13:22 UTC in May: 09:22 daylight time
  EXPECT_EQ(9, local.tm_hour);
  EXPECT_EQ(1, local.tm_isdst);
  EXPECT_EQ(1715088120, CrtMkTime(&local));
  std::tm utc{};
  ASSERT_TRUE(CrtGmTime(1715088120, &utc));
  EXPECT_EQ(13, utc.tm_hour);
  EXPECT_FALSE(CrtLocalTime(-86400, &local));
  EXPECT_FALSE(CrtGmTime(32535216000, &utc));
  std::tm early{};
  early.tm_year = 60;
  early.tm_mday = 1;
  early.tm_isdst = -1;
  EXPECT_EQ(-1, CrtMkTime(&early));
  std::tm overflow{};
  overflow.tm_year = 124;
  overflow.tm_mon = 0;
  overflow.tm_mday = 32;  // normalised to 1 February
  overflow.tm_hour = 12;
  overflow.tm_isdst = -1;
  EXPECT_NE(-1, CrtMkTime(&overflow));
  EXPECT_EQ(1, overflow.tm_mon);
  EXPECT_EQ(1, overflow.tm_mday);
}

}  // namespace

namespace {

// Catches flag, width and precision combinations parsed differently from the C library: every
// non-exponent conversion must match snprintf exactly, and exponent ones after widening.
TEST(CrtSnprintf, SweepAgainstTheCLibrary) {
  const char* flagSets[] = {"", "-", "+", " ", "#", "0", "-+", "+0", " 0", "#0", "-#"};
  const int widths[] = {-1, 0, 1, 8, 25};
  const int precisions[] = {-1, 0, 1, 6, 15};
  const double doubles[] = {0.0, -0.0, 1.0, -2.5, 123456.789, 1e-5, 1e18, -3.25e-100, 9.999999e99};
  const long long ints[] = {0, 1, -1, 42, -2147483647LL - 1, 2147483647};
  for (const char* flags : flagSets) {
    for (int w : widths) {
      for (int p : precisions) {
        std::string spec =
            std::string("%") + flags + (w >= 0 ? std::to_string(w) : "") + (p >= 0 ? "." + std::to_string(p) : "");
        for (char conv : {'f', 'e', 'E', 'g', 'G'}) {
          const std::string fmt = spec + conv;
          for (double v : doubles) {
            char expected[512], actual[512];
            std::snprintf(expected, sizeof expected, fmt.c_str(), v);
            std::string want = expected;
            if (conv != 'f') {
              // Redo the reference without width so the widened exponent is padded afresh.
              std::string noWidth = std::string("%") + flags + (p >= 0 ? "." + std::to_string(p) : "") + conv;
              std::snprintf(expected, sizeof expected, noWidth.c_str(), v);
              want = expected;
              const std::size_t e = want.find_first_of("eE");
              if (e != std::string::npos && want.size() - (e + 2) == 2) want.insert(e + 2, "0");
              const bool left = std::strchr(flags, '-') != nullptr;
              const bool zero = std::strchr(flags, '0') != nullptr && !left;
              while (w > 0 && want.size() < static_cast<std::size_t>(w)) {
                if (left) {
                  want += ' ';
                } else if (zero) {
                  const std::size_t at = (want[0] == '-' || want[0] == '+' || want[0] == ' ') ? 1 : 0;
                  want.insert(at, "0");
                } else {
                  want.insert(0, " ");
                }
              }
            }
            Unchecked(actual, sizeof actual, fmt.c_str(), v);
            ASSERT_EQ(want, actual) << fmt << " of " << v;
          }
        }
        for (char conv : {'d', 'x', 'o', 'u'}) {
          const std::string fmt = spec + conv;
          for (long long v : ints) {
            char expected[512], actual[512];
            std::snprintf(expected, sizeof expected, fmt.c_str(), static_cast<int>(v));
            Unchecked(actual, sizeof actual, fmt.c_str(), static_cast<int>(v));
            ASSERT_STREQ(expected, actual) << fmt << " of " << v;
          }
        }
      }
    }
  }
}

}  // namespace
