#include "platform/Crt.h"

#ifdef _WIN32
#include <windows.h>
// (bcrypt.h after windows.h, which it builds on.)
#include <bcrypt.h>
#else
#include <sys/random.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/CodePageText.h"
#include "platform/WinBase.h"

#ifdef _WIN32
// The C runtime's own printing: the platform's text by definition (built without mingw's C99
// printf, so these are msvcrt's). _vsnprintf does not say how long the whole text is and writes
// no NUL when it is cut, so _vscprintf measures first; and since its measure of a text the
// runtime cannot print (a precision of 2^31-1) is 0, the printing itself must agree with it.
int CrtVsnprintf(char* buf, std::size_t size, const char* fmt, va_list argsIn) {
  if (fmt == nullptr) return -1;
  va_list measure;
  va_copy(measure, argsIn);
  const int full = _vscprintf(fmt, measure);
  va_end(measure);
  if (full < 0) return -1;
  char probe[1];
  const bool writes = buf != nullptr && size > 0;
  char* target = writes ? buf : probe;
  const std::size_t room = writes ? size - 1 : 0;
  va_list args;
  va_copy(args, argsIn);
  const int wrote = _vsnprintf(target, room, fmt, args);
  va_end(args);
  if (static_cast<std::size_t>(full) <= room && wrote != full) return -1;
  if (writes) buf[static_cast<std::size_t>(full) < room ? static_cast<std::size_t>(full) : room] = '\0';
  return full;
}
#else
namespace {

// ---- formatted printing ----

// Writes into the caller's buffer as far as it goes and counts the full length.
class Output {
 public:
  Output(char* buf, std::size_t size) : buf_(buf), size_(size) {}
  void Put(const char* s, std::size_t n) {
    if (size_ > 0 && len_ < size_ - 1) {
      const std::size_t room = size_ - 1 - len_;
      std::memcpy(buf_ + len_, s, n < room ? n : room);
    }
    len_ += n;
  }
  void Put(char c) {
    if (size_ > 0 && len_ < size_ - 1) buf_[len_] = c;
    ++len_;
  }
  void Repeat(char c, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) Put(c);
  }
  // NUL-terminates and returns the full length; -1 when it does not fit an int.
  int Finish() {
    if (size_ > 0) buf_[len_ < size_ - 1 ? len_ : size_ - 1] = '\0';
    return len_ > 0x7FFFFFFF ? -1 : static_cast<int>(len_);
  }
  void Fail() {
    if (size_ > 0) buf_[0] = '\0';
  }

 private:
  char* buf_;
  std::size_t size_;
  std::size_t len_ = 0;
};

// The largest precision printed: a conversion needs room besides its precision (up to the 4,933
// integer digits of the largest long double, sign, point and exponent), and its text must stay
// countable in an int.
constexpr int kMaxPrecision = 2147483647 - 8192;

struct Spec {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  int width = 0;
  int precision = -1;  // -1: none
  enum Length { kNone, kChar, kShort, kLong32, kLong64, kSize, kMax, kPtrDiff, kLongDouble } length = kNone;
  char conv = 0;
};

// Pads `text` to the width. Zero padding goes after a sign or "0x" prefix.
void Emit(Output& out, const Spec& spec, const std::string& text, bool numeric) {
  const std::size_t width = spec.width > 0 ? static_cast<std::size_t>(spec.width) : 0;
  if (text.size() >= width) {
    out.Put(text.data(), text.size());
    return;
  }
  const std::size_t pad = width - text.size();
  if (spec.left) {
    out.Put(text.data(), text.size());
    out.Repeat(' ', pad);
  } else if (spec.zero && numeric) {
    std::size_t prefix = 0;
    if (!text.empty() && (text[0] == '-' || text[0] == '+' || text[0] == ' ')) prefix = 1;
    if (text.size() >= prefix + 2 && text[prefix] == '0' && (text[prefix + 1] == 'x' || text[prefix + 1] == 'X'))
      prefix += 2;
    out.Put(text.data(), prefix);
    out.Repeat('0', pad);
    out.Put(text.data() + prefix, text.size() - prefix);
  } else {
    out.Repeat(' ', pad);
    out.Put(text.data(), text.size());
  }
}

// The flags and precision of `spec` (no width: the caller pads) as a one-conversion format.
std::string SubFormat(const Spec& spec, const char* length, char conv) {
  std::string f = "%";
  if (spec.plus) f += '+';
  if (spec.space) f += ' ';
  if (spec.alt) f += '#';
  if (spec.precision >= 0) f += "." + std::to_string(spec.precision);
  f += length;
  f += conv;
  return f;
}

// One conversion through the C library. A conversion it cannot print (a text longer than an int
// can count, as "%.*f" with a precision near INT_MAX) clears `ok`: an empty text would pass for
// a printed one.
template <class T>
std::string FormatOne(const std::string& format, T value, bool& ok) {
  char small[128];
  const int n = std::snprintf(small, sizeof small, format.c_str(), value);
  if (n < 0) {
    ok = false;
    return std::string();
  }
  if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, static_cast<std::size_t>(n));
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(&big[0], big.size(), format.c_str(), value);
  big.resize(static_cast<std::size_t>(n));
  return big;
}

// The platform writes exponents with at least three digits ("1e+018").
void WidenExponent(std::string& text) {
  const std::size_t e = text.find_first_of("eE");
  if (e == std::string::npos || e + 1 >= text.size()) return;
  const std::size_t digits = e + 2;  // after the sign
  std::size_t end = digits;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  if (end - digits < 3) text.insert(digits, 3 - (end - digits), '0');
}

std::string WideToAnsi(const OLECHAR* s, int precision) {
  if (s == nullptr) return "(null)";
  int n = 0;
  while (s[n] != 0 && (precision < 0 || n < precision)) ++n;
  std::string out;
  CodePageFromOle(CP_ACP, s, n, &out);
  return out;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a signed integer argument of the given length, reduced to that length's width.
long long SignedArg(Spec::Length length, va_list& args) {
  switch (length) {
    case Spec::kChar:
      return static_cast<signed char>(va_arg(args, int));
    case Spec::kShort:
      return static_cast<short>(va_arg(args, int));
    case Spec::kLong32:
      return static_cast<std::int32_t>(va_arg(args, long));
    case Spec::kLong64:
      return va_arg(args, long long);
    case Spec::kSize:
      return static_cast<long long>(va_arg(args, std::size_t));
    case Spec::kMax:
      return static_cast<long long>(va_arg(args, intmax_t));
    case Spec::kPtrDiff:
      return static_cast<long long>(va_arg(args, std::ptrdiff_t));
    default:
      return va_arg(args, int);
  }
}

unsigned long long UnsignedArg(Spec::Length length, va_list& args) {
  switch (length) {
    case Spec::kChar:
      return static_cast<unsigned char>(va_arg(args, unsigned));
    case Spec::kShort:
      return static_cast<unsigned short>(va_arg(args, unsigned));
    case Spec::kLong32:
      return static_cast<std::uint32_t>(va_arg(args, unsigned long));
    case Spec::kLong64:
      return va_arg(args, unsigned long long);
    case Spec::kSize:
      return va_arg(args, std::size_t);
    case Spec::kMax:
      return static_cast<unsigned long long>(va_arg(args, uintmax_t));
    case Spec::kPtrDiff:
      return static_cast<unsigned long long>(va_arg(args, std::ptrdiff_t));
    default:
      return va_arg(args, unsigned);
  }
}

}  // namespace

int CrtVsnprintf(char* buf, std::size_t size, const char* fmt, va_list argsIn) {
  Output out(buf, size);
  if (fmt == nullptr || (buf == nullptr && size > 0)) {
    out.Fail();
    return -1;
  }
  va_list args;
  va_copy(args, argsIn);
  const char* p = fmt;
  bool ok = true;
  while (*p != '\0' && ok) {
    if (*p != '%') {
      const char* run = p;
      while (*p != '\0' && *p != '%') ++p;
      out.Put(run, static_cast<std::size_t>(p - run));
      continue;
    }
    ++p;
    Spec spec;
    for (;; ++p) {
      if (*p == '-')
        spec.left = true;
      else if (*p == '+')
        spec.plus = true;
      else if (*p == ' ')
        spec.space = true;
      else if (*p == '#')
        spec.alt = true;
      else if (*p == '0')
        spec.zero = true;
      else
        break;
    }
    if (*p == '*') {
      spec.width = va_arg(args, int);
      if (spec.width < 0) {
        spec.left = true;
        spec.width = spec.width == -2147483647 - 1 ? 0 : -spec.width;
      }
      ++p;
    } else {
      while (IsDigit(*p)) {
        if (spec.width < 100000000) spec.width = spec.width * 10 + (*p - '0');
        ++p;
      }
    }
    if (*p == '.') {
      ++p;
      spec.precision = 0;
      if (*p == '*') {
        spec.precision = va_arg(args, int);
        if (spec.precision < 0) spec.precision = -1;
        ++p;
      } else {
        while (IsDigit(*p)) {
          if (spec.precision < 100000000) spec.precision = spec.precision * 10 + (*p - '0');
          ++p;
        }
      }
    }
    switch (*p) {
      case 'h':
        ++p;
        spec.length = Spec::kShort;
        if (*p == 'h') {
          ++p;
          spec.length = Spec::kChar;
        }
        break;
      case 'l':
        ++p;
        spec.length = Spec::kLong32;
        if (*p == 'l') {
          ++p;
          spec.length = Spec::kLong64;
        }
        break;
      case 'I':
        if (p[1] == '6' && p[2] == '4') {
          p += 3;
          spec.length = Spec::kLong64;
        } else if (p[1] == '3' && p[2] == '2') {
          p += 3;
          spec.length = Spec::kLong32;
        } else {
          ++p;
          spec.length = sizeof(void*) == 8 ? Spec::kLong64 : Spec::kLong32;
        }
        break;
      case 'z':
        ++p;
        spec.length = Spec::kSize;
        break;
      case 'j':
        ++p;
        spec.length = Spec::kMax;
        break;
      case 't':
        ++p;
        spec.length = Spec::kPtrDiff;
        break;
      case 'L':
        ++p;
        spec.length = Spec::kLongDouble;
        break;
      default:
        break;
    }
    spec.conv = *p;
    if (*p != '\0') ++p;
    // A number whose precision makes a text an int cannot count is refused before the C library
    // renders it (seconds of work; for floating conversions it then answers 0, which would pass
    // for an empty text). A string's precision only caps what is copied.
    if (spec.precision > kMaxPrecision && std::strchr("diuxXoeEfFgGaA", spec.conv) != nullptr && spec.conv != '\0') {
      ok = false;
      break;
    }
    switch (spec.conv) {
      case '%':
        out.Put('%');
        break;
      case 'd':
      case 'i': {
        const long long v = SignedArg(spec.length, args);
        Emit(out, spec, FormatOne(SubFormat(spec, "ll", 'd'), v, ok), spec.precision < 0);
        break;
      }
      case 'u':
      case 'x':
      case 'X':
      case 'o': {
        const unsigned long long v = UnsignedArg(spec.length, args);
        Emit(out, spec, FormatOne(SubFormat(spec, "ll", spec.conv), v, ok), spec.precision < 0);
        break;
      }
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case 'a':
      case 'A': {
        std::string text;
        if (spec.length == Spec::kLongDouble)
          text = FormatOne(SubFormat(spec, "L", spec.conv), va_arg(args, long double), ok);
        else
          text = FormatOne(SubFormat(spec, "", spec.conv), va_arg(args, double), ok);
        if (spec.conv == 'e' || spec.conv == 'E' || spec.conv == 'g' || spec.conv == 'G') WidenExponent(text);
        // Infinities and NaNs print as glibc writes them ("inf", "nan"), not as the platform's
        // runtime of the day; they are never zero-padded.
        const bool finite = text.find_first_of("iInN") == std::string::npos;
        Emit(out, spec, text, finite);
        break;
      }
      case 'c': {
        std::string text;
        if (spec.length == Spec::kLong32) {
          const OLECHAR wide[2] = {static_cast<OLECHAR>(va_arg(args, int)), 0};
          text = WideToAnsi(wide, -1);
          if (text.empty()) text.push_back('\0');
        } else {
          text.push_back(static_cast<char>(va_arg(args, int)));
        }
        Emit(out, spec, text, false);
        break;
      }
      case 's':
      case 'S': {
        if (spec.conv == 'S' || spec.length == Spec::kLong32) {
          Emit(out, spec, WideToAnsi(va_arg(args, const OLECHAR*), spec.precision), false);
          break;
        }
        const char* s = va_arg(args, const char*);
        // The platform prints a null string as "(null)".
        if (s == nullptr) s = "(null)";
        std::size_t n = 0;
        while (s[n] != '\0' && (spec.precision < 0 || n < static_cast<std::size_t>(spec.precision))) ++n;
        // Text is copied straight through: the common log and message case makes no copy.
        const std::size_t width = spec.width > 0 ? static_cast<std::size_t>(spec.width) : 0;
        const std::size_t pad = width > n ? width - n : 0;
        if (!spec.left) out.Repeat(' ', pad);
        out.Put(s, n);
        if (spec.left) out.Repeat(' ', pad);
        break;
      }
      case 'p': {
        // The platform prints pointers as bare upper-case hexadecimal of full width.
        const auto v = reinterpret_cast<std::uintptr_t>(va_arg(args, void*));
        Emit(out, spec,
             FormatOne("%0" + std::to_string(sizeof(void*) * 2) + "llX", static_cast<unsigned long long>(v), ok),
             false);
        break;
      }
      default:
        // %n, an unknown conversion or a format that ends inside a conversion.
        ok = false;
        break;
    }
  }
  va_end(args);
  if (!ok) {
    out.Fail();
    return -1;
  }
  return out.Finish();
}
#endif  // _WIN32

int CrtSnprintf(char* buf, std::size_t size, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const int n = CrtVsnprintf(buf, size, fmt, args);
  va_end(args);
  return n;
}

// ---- time ----

namespace {

constexpr std::int64_t kLastSecond = 32535215999;  // 3000-12-31 23:59:59 UTC

std::atomic<std::int64_t (*)()> gTimeSource{nullptr};
thread_local std::uint32_t tRandState = 1;

bool InPlatformRange(std::int64_t t) { return t >= 0 && t <= kLastSecond; }

}  // namespace

bool CrtLocalTime(std::int64_t t, std::tm* out) {
  if (out == nullptr || !InPlatformRange(t)) return false;
  const std::time_t tt = static_cast<std::time_t>(t);
#ifdef _WIN32
  return localtime_s(out, &tt) == 0;
#else
  return localtime_r(&tt, out) != nullptr;
#endif
}

bool CrtGmTime(std::int64_t t, std::tm* out) {
  if (out == nullptr || !InPlatformRange(t)) return false;
  const std::time_t tt = static_cast<std::time_t>(t);
#ifdef _WIN32
  return gmtime_s(out, &tt) == 0;
#else
  return gmtime_r(&tt, out) != nullptr;
#endif
}

namespace {

// The offset east of UTC of the local breakdown `local` of `t`. The C runtime of Windows keeps no
// offset in the breakdown: there it is the breakdown's fields read as UTC, less `t`.
std::int32_t OffsetOf(std::int64_t t, const std::tm& local) {
#ifdef _WIN32
  std::tm fields = local;
  return static_cast<std::int32_t>(_mkgmtime64(&fields) - t);
#else
  (void)t;
  return static_cast<std::int32_t>(local.tm_gmtoff);
#endif
}

// The zone's offset east of UTC at `t`; false outside the platform's range.
bool OffsetAt(std::int64_t t, std::int32_t* offset) {
  std::tm local{};
  if (!CrtLocalTime(t, &local)) return false;
  *offset = OffsetOf(t, local);
  return true;
}

// Days from 1 January 1970 to 1 January of `year` (proleptic Gregorian).
std::int64_t DaysBeforeYear(std::int64_t year) {
  const std::int64_t y = year - 1;
  return y * 365 + y / 4 - y / 100 + y / 400 - 719162;
}

// The smaller of the offsets at 15 January and 15 July 12:00 UTC of `year`; false when both
// days lie outside the platform's range.
bool StandardOffsetOf(std::int64_t year, std::int32_t* standard) {
  const std::int64_t yearStart = DaysBeforeYear(year) * 86400;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const std::int64_t january = yearStart + 14 * 86400 + 12 * 3600;
  const std::int64_t july = yearStart + (leap ? 196 : 195) * 86400 + 12 * 3600;  // day 196 or 197
  std::int32_t inJanuary = 0;
  std::int32_t inJuly = 0;
  const bool hasJanuary = OffsetAt(january, &inJanuary);
  const bool hasJuly = OffsetAt(july, &inJuly);
  if (!hasJanuary && !hasJuly) return false;
  *standard = !hasJanuary ? inJuly : !hasJuly ? inJanuary : (inJanuary < inJuly ? inJanuary : inJuly);
  return true;
}

}  // namespace

bool CrtLocalZoneAt(std::int64_t t, std::int32_t* offset, std::int32_t* standard) {
  if (offset == nullptr || standard == nullptr) return false;
  std::tm local{};
  if (!CrtLocalTime(t, &local)) return false;
  const std::int64_t year = local.tm_year + 1900;
  // The local years at the ends of the range (1969 west of UTC, 3001 east of it) have neither
  // day inside it; the neighbouring year answers for them.
  if (!StandardOffsetOf(year, standard) && !StandardOffsetOf(year + 1, standard) &&
      !StandardOffsetOf(year - 1, standard))
    return false;
  *offset = OffsetOf(t, local);
  return true;
}

void CrtSetTimeZone(const char* zone) {
  CrtSetEnv("TZ", zone);
#ifdef _WIN32
  _tzset();
#else
  tzset();
#endif
}

bool CrtHasTimeZone(const char* zone) {
#ifdef _WIN32
  // The C runtime reads TZ texts ("EST5EDT") only, no zone database names.
  (void)zone;
  return false;
#endif
  if (zone == nullptr || *zone == '\0' || std::strstr(zone, "..") != nullptr) return false;
  const char* folder = std::getenv("TZDIR");
  const std::string path =
      std::string(folder != nullptr && *folder != '\0' ? folder : "/usr/share/zoneinfo") + "/" + zone;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  // A zone file starts with the magic "TZif"; a folder or another file does not.
  char magic[4] = {};
  const bool isZone = std::fread(magic, 1, sizeof magic, file) == sizeof magic && std::memcmp(magic, "TZif", 4) == 0;
  std::fclose(file);
  return isZone;
}

std::int64_t CrtMkTime(std::tm* tm) {
  if (tm == nullptr) return -1;
  std::tm copy = *tm;
  const std::time_t t = std::mktime(&copy);
  if (t == static_cast<std::time_t>(-1) || !InPlatformRange(static_cast<std::int64_t>(t))) return -1;
  *tm = copy;
  return static_cast<std::int64_t>(t);
}

bool CrtCtime(std::int64_t t, char out[26]) {
  static const char* const kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (out == nullptr) return false;
  out[0] = '\0';
  std::tm tm{};
  if (!CrtLocalTime(t, &tm) || tm.tm_wday < 0 || tm.tm_wday > 6 || tm.tm_mon < 0 || tm.tm_mon > 11) return false;
  // Unlike glibc's ctime, the platform writes the day of the month with a leading zero.
  char text[64];
  const int n = std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %04d\n", kDays[tm.tm_wday],
                              kMonths[tm.tm_mon], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_year + 1900);
  if (n != 25) return false;
  std::memcpy(out, text, 26);
  return true;
}

std::size_t CrtStrftime(char* buf, std::size_t size, const char* fmt, const std::tm* tm) {
  if (buf == nullptr || size == 0 || fmt == nullptr || tm == nullptr) return 0;
  // The platform's "C" locale writes dates as month/day/two-digit year.
  std::string expanded;
  for (const char* p = fmt; *p != '\0'; ++p) {
    if (*p != '%' || p[1] == '\0') {
      expanded += *p;
      continue;
    }
    const char c = *++p;
    if (c == 'c')
      expanded += "%m/%d/%y %H:%M:%S";
    else if (c == 'x')
      expanded += "%m/%d/%y";
    else if (c == 'X')
      expanded += "%H:%M:%S";
    else {
      expanded += '%';
      expanded += c;
    }
  }
  if (expanded.empty()) {
    buf[0] = '\0';
    return 0;
  }
  const std::size_t n = std::strftime(buf, size, expanded.c_str(), tm);
  if (n == 0) buf[0] = '\0';
  return n;
}

std::int64_t CrtTime() {
  std::int64_t (*source)() = gTimeSource.load();
  if (source != nullptr) return source();
  return static_cast<std::int64_t>(std::time(nullptr));
}

void CrtSetTimeSource(std::int64_t (*source)()) { gTimeSource.store(source); }

void CrtSrand(unsigned seed) { tRandState = seed; }

int CrtRand() {
  tRandState = tRandState * 214013u + 2531011u;
  return static_cast<int>((tRandState >> 16) & 0x7FFFu);
}

namespace {

std::atomic<bool (*)(void*, std::size_t)> gRandomSource{nullptr};

bool SystemRandomBytes(void* buffer, std::size_t size) {
#ifdef _WIN32
  auto* at = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    const ULONG part = size > 0x10000000u ? 0x10000000u : static_cast<ULONG>(size);
    if (BCryptGenRandom(nullptr, at, part, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) return false;
    at += part;
    size -= part;
  }
  return true;
#else
  auto* at = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    const ssize_t got = getrandom(at, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    at += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
#endif
}

}  // namespace

bool CrtRandomBytes(void* buffer, std::size_t size) {
  if (buffer == nullptr && size > 0) return false;
  bool (*source)(void*, std::size_t) = gRandomSource.load();
  return source != nullptr ? source(buffer, size) : SystemRandomBytes(buffer, size);
}

void CrtSetRandomSource(bool (*source)(void* buffer, std::size_t size)) { gRandomSource.store(source); }

const char* CrtGetEnv(const char* name) {
  if (name == nullptr) return nullptr;
  return std::getenv(name);
}

int CrtSetEnv(const char* name, const char* value) {
  if (name == nullptr || name[0] == '\0') return -1;
#ifdef _WIN32
  return _putenv_s(name, value != nullptr ? value : "") == 0 ? 0 : -1;
#else
  return (value != nullptr ? setenv(name, value, 1) : unsetenv(name)) == 0 ? 0 : -1;
#endif
}
