// VariantChangeType/Ex: the platform's coercions between the automation types, with its en-US text
// forms. Every conversion is computed into a temporary and stored only when it succeeded, so a
// failed conversion leaves the destination as it was.

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "platform/OleAuto.h"
#include "platform/VariantTypes.h"

namespace {

constexpr GUID kIidDispatch = MakeGuid("00020400-0000-0000-C000-000000000046");

// The automation date range: 1 January 100 to 31 December 9999.
constexpr double kDateMin = -657434.0;
constexpr double kDateEnd = 2958466.0;

// An exact decimal: (neg ? -1 : 1) * digits * 10^exp. `digits` has no leading zeros; "" is zero.
// `huge` marks a value beyond every numeric type (text such as "1e999999").
struct Exact {
  bool neg = false;
  std::string digits;
  long exp = 0;
  bool huge = false;
};

void Normalize(Exact& e) {
  std::size_t first = e.digits.find_first_not_of('0');
  if (first == std::string::npos) {
    e.digits.clear();
    e.exp = 0;
    e.neg = false;
    return;
  }
  e.digits.erase(0, first);
}

Exact FromMagnitude(std::uint64_t mag, bool neg, long exp = 0) {
  Exact e;
  e.neg = neg;
  e.digits = std::to_string(mag);
  e.exp = exp;
  Normalize(e);
  return e;
}

Exact FromDecimal(const DECIMAL& d) {
  // Divide the 96-bit magnitude by ten repeatedly, high word first.
  std::uint32_t w[3] = {d.Hi32, static_cast<std::uint32_t>(d.Lo64 >> 32), static_cast<std::uint32_t>(d.Lo64)};
  std::string rev;
  while (w[0] != 0 || w[1] != 0 || w[2] != 0) {
    std::uint64_t rem = 0;
    for (std::uint32_t& word : w) {
      const std::uint64_t cur = (rem << 32) | word;
      word = static_cast<std::uint32_t>(cur / 10);
      rem = cur % 10;
    }
    rev.push_back(static_cast<char>('0' + rem));
  }
  Exact e;
  e.neg = (d.sign & DECIMAL_NEG) != 0;
  e.digits.assign(rev.rbegin(), rev.rend());
  e.exp = -static_cast<long>(d.scale);
  Normalize(e);
  return e;
}

// Adds one to a string of decimal digits.
void Increment(std::string& digits) {
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
}

// The value rounded half to even at `scale` decimals: afterwards exp == -scale (or the value is 0).
Exact RoundToScale(Exact e, long scale) {
  if (e.digits.empty() || e.huge) return e;
  const long target = -scale;
  if (e.exp >= target) {
    e.digits.append(static_cast<std::size_t>(e.exp - target), '0');
    e.exp = target;
    return e;
  }
  const long drop = target - e.exp;
  if (drop > static_cast<long>(e.digits.size())) {
    e.digits.clear();
    Normalize(e);
    return e;
  }
  const std::size_t keep = e.digits.size() - static_cast<std::size_t>(drop);
  const char first = e.digits[keep];
  const bool restZero = e.digits.find_first_not_of('0', keep + 1) == std::string::npos;
  std::string kept = e.digits.substr(0, keep);
  const bool lastOdd = !kept.empty() && ((kept.back() - '0') % 2 == 1);
  const bool up = first > '5' || (first == '5' && (!restZero || lastOdd));
  if (up) {
    if (kept.empty()) kept = "0";
    Increment(kept);
  }
  e.digits = kept;
  e.exp = target;
  const bool neg = e.neg;
  Normalize(e);
  if (!e.digits.empty()) e.neg = neg;
  return e;
}

// Magnitude of an integral Exact (exp >= 0 after rounding) as 64 bits; false when it does not fit.
bool MagnitudeOf(const Exact& e, std::uint64_t& mag) {
  mag = 0;
  if (e.huge) return false;
  if (e.digits.empty()) return true;
  if (e.exp < 0 || e.digits.size() + static_cast<std::size_t>(e.exp) > 20) return false;
  for (std::size_t i = 0; i < e.digits.size() + static_cast<std::size_t>(e.exp); ++i) {
    const unsigned d = i < e.digits.size() ? static_cast<unsigned>(e.digits[i] - '0') : 0u;
    if (mag > (UINT64_MAX - d) / 10) return false;
    mag = mag * 10 + d;
  }
  return true;
}

double ToDouble(const Exact& e, bool& overflow) {
  overflow = false;
  if (e.huge) {
    overflow = true;
    return 0;
  }
  if (e.digits.empty()) return 0.0;
  // Text through strtod gives the correctly rounded double; there is no decimal point to localise.
  const std::string text = (e.neg ? "-" : "") + e.digits + "e" + std::to_string(e.exp);
  const double d = std::strtod(text.c_str(), nullptr);
  if (std::isinf(d)) overflow = true;
  return d;
}

// Exact form of a double with 15 significant digits, as the platform takes doubles to decimals.
Exact FromDouble15(double d) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.14e", d);
  Exact e;
  const char* p = buf;
  if (*p == '-') {
    e.neg = true;
    ++p;
  }
  for (; *p != 'e'; ++p)
    if (*p != '.') e.digits.push_back(*p);
  e.exp = std::strtol(p + 1, nullptr, 10) - 14;
  Normalize(e);
  return e;
}

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0xA0; }
char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// The trimmed text as an ASCII-lower-cased std::u16string.
std::u16string Trimmed(BSTR s) {
  const UINT n = SysStringLen(s);
  UINT a = 0, b = n;
  while (a < b && IsSpace(s[a])) ++a;
  while (b > a && IsSpace(s[b - 1])) --b;
  std::u16string out;
  for (UINT i = a; i < b; ++i) out.push_back(Lower(s[i]));
  return out;
}

// en-US number text: blanks around, a leading sign or parentheses, an optional "$", thousands
// separators, a decimal point, an exponent, and the "&H"/"&O" hexadecimal and octal forms.
bool ParseNumber(BSTR s, Exact& out) {
  const std::u16string t = Trimmed(s);
  std::size_t i = 0, n = t.size();
  Exact e;
  bool paren = false;
  if (n >= 2 && t[0] == u'(' && t[n - 1] == u')') {
    paren = true;
    ++i;
    --n;
  }
  if (i < n && t[i] == u'$') ++i;
  if (!paren && i < n && (t[i] == u'+' || t[i] == u'-')) e.neg = t[i++] == u'-';
  if (i < n && t[i] == u'$') ++i;

  if (i + 1 < n && t[i] == u'&' && (t[i + 1] == u'h' || t[i + 1] == u'o')) {
    const unsigned base = t[i + 1] == u'h' ? 16 : 8;
    i += 2;
    if (i >= n) return false;
    std::uint64_t v = 0;
    for (; i < n; ++i) {
      const char16_t c = t[i];
      unsigned d;
      if (c >= u'0' && c <= u'9')
        d = c - u'0';
      else if (base == 16 && c >= u'a' && c <= u'f')
        d = c - u'a' + 10;
      else
        return false;
      if (d >= base) return false;
      if (v > (UINT64_MAX >> (base == 16 ? 4 : 3))) {
        e.huge = true;
        v = 0;
      }
      v = v * base + d;
    }
    Exact r = FromMagnitude(v, e.neg ^ paren);
    r.huge = e.huge;
    out = r;
    return true;
  }

  bool anyDigit = false, point = false;
  for (; i < n; ++i) {
    const char16_t c = t[i];
    if (c >= u'0' && c <= u'9') {
      anyDigit = true;
      e.digits.push_back(static_cast<char>(c));
      if (point) --e.exp;
    } else if (c == u',' && !point && anyDigit) {
      continue;
    } else if (c == u'.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!anyDigit) return false;
  if (i < n && (t[i] == u'e' || t[i] == u'd')) {
    ++i;
    bool eneg = false;
    if (i < n && (t[i] == u'+' || t[i] == u'-')) eneg = t[i++] == u'-';
    if (i >= n || t[i] < u'0' || t[i] > u'9') return false;
    long x = 0;
    for (; i < n && t[i] >= u'0' && t[i] <= u'9'; ++i)
      if (x < 100000) x = x * 10 + (t[i] - u'0');
    e.exp += eneg ? -x : x;
  }
  if (i != n) return false;
  if (paren) e.neg = true;
  const bool neg = e.neg;
  Normalize(e);
  if (!e.digits.empty()) {
    e.neg = neg;
    const long magnitude = e.exp + static_cast<long>(e.digits.size());
    if (magnitude > 400) e.huge = true;
    if (magnitude < -400) {
      e.digits.clear();
      Normalize(e);
    }
  }
  out = e;
  return true;
}

// ---- dates ----

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);                // [0, 146096]
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // [0, 399]
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);                // [0, 365]
  const unsigned mp = (5 * doy + 2) / 153;                                     // [0, 11]
  d = doy - (153 * mp + 2) / 5 + 1;                                            // [1, 31]
  m = mp < 10 ? mp + 3 : mp - 9;                                               // [1, 12]
  y = static_cast<long long>(yoe) + era * 400 + (m <= 2);
}

long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);             // [0, 399]
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;  // [0, 365]
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;            // [0, 146096]
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

constexpr long long kOleEpochFrom1970 = -25569;  // 30 December 1899

bool DateText(DATE date, std::string& out) {
  if (!(date >= kDateMin && date < kDateEnd)) return false;
  long long days = static_cast<long long>(std::trunc(date));
  const double frac = std::fabs(date - static_cast<double>(days));
  long long secs = std::llround(frac * 86400.0);
  // The fraction is the time of day even for negative dates, so a rounded-up midnight is always the
  // following calendar day.
  if (secs >= 86400) {
    secs -= 86400;
    ++days;
  }
  char buf[64];
  out.clear();
  if (days != 0) {
    long long y;
    unsigned m, d;
    CivilFromDays(days + kOleEpochFrom1970, y, m, d);
    std::snprintf(buf, sizeof buf, "%u/%u/%lld", m, d, y);
    out = buf;
  }
  if (secs != 0 || days == 0) {
    const long long h = secs / 3600;
    const long long h12 = h % 12 == 0 ? 12 : h % 12;
    std::snprintf(buf, sizeof buf, "%s%lld:%02lld:%02lld %s", out.empty() ? "" : " ", h12, (secs / 60) % 60, secs % 60,
                  h < 12 ? "AM" : "PM");
    out += buf;
  }
  return true;
}

bool ReadUnsigned(const std::u16string& t, std::size_t& i, unsigned& v, int& ndigits) {
  v = 0;
  ndigits = 0;
  while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') {
    if (v < 100000) v = v * 10 + (t[i] - u'0');
    ++i;
    ++ndigits;
  }
  return ndigits > 0;
}

void SkipSpaces(const std::u16string& t, std::size_t& i) {
  while (i < t.size() && t[i] == u' ') ++i;
}

// en-US date text: "M/D/YYYY" (or two-digit years: 00-29 are 2000s, 30-99 1900s), "YYYY-MM-DD",
// either followed by a time "H:MM[:SS] [AM|PM]", or such a time alone (on day 0).
bool ParseDate(BSTR s, DATE& out) {
  const std::u16string t = Trimmed(s);
  std::size_t i = 0;
  long long days = 0;
  bool haveDate = false;
  unsigned a, b, c;
  int na, nb, nc;
  const std::size_t start = i;
  if (ReadUnsigned(t, i, a, na) && i < t.size() && (t[i] == u'/' || t[i] == u'-')) {
    const char16_t sep = t[i++];
    if (!ReadUnsigned(t, i, b, nb) || i >= t.size() || t[i] != sep) return false;
    ++i;
    if (!ReadUnsigned(t, i, c, nc)) return false;
    unsigned y, m, d;
    if (na == 4) {
      y = a;
      m = b;
      d = c;
    } else {
      m = a;
      d = b;
      y = c;
      if (nc <= 2) y += y < 30 ? 2000 : 1900;
    }
    static const unsigned kMonthDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (m < 1 || m > 12 || d < 1 || d > kMonthDays[m - 1] || (m == 2 && d == 29 && !leap) || y < 100 || y > 9999)
      return false;
    days = DaysFromCivil(y, m, d) - kOleEpochFrom1970;
    haveDate = true;
    SkipSpaces(t, i);
  } else {
    i = start;
  }
  double frac = 0;
  if (i < t.size()) {
    unsigned h, mi = 0, sec = 0;
    int nh, nm, ns;
    if (!ReadUnsigned(t, i, h, nh)) return false;
    bool colon = false;
    if (i < t.size() && t[i] == u':') {
      ++i;
      colon = true;
      if (!ReadUnsigned(t, i, mi, nm)) return false;
      if (i < t.size() && t[i] == u':') {
        ++i;
        if (!ReadUnsigned(t, i, sec, ns)) return false;
      }
    }
    SkipSpaces(t, i);
    bool ampm = false, pm = false;
    if (i < t.size() && (t[i] == u'a' || t[i] == u'p')) {
      ampm = true;
      pm = t[i] == u'p';
      ++i;
      if (i < t.size() && t[i] == u'm') ++i;
    }
    if (i != t.size() || (!colon && !ampm)) return false;
    if (ampm) {
      if (h < 1 || h > 12) return false;
      h = h % 12 + (pm ? 12 : 0);
    }
    if (h > 23 || mi > 59 || sec > 59) return false;
    frac = (h * 3600.0 + mi * 60.0 + sec) / 86400.0;
  } else if (!haveDate) {
    return false;
  }
  out = days < 0 ? static_cast<double>(days) - frac : static_cast<double>(days) + frac;
  return true;
}

// ---- the source value, by category ----

struct Source {
  enum Kind { kEmpty, kNull, kBool, kInt, kDouble, kExact, kText, kObject, kError } kind = kEmpty;
  bool neg = false;
  std::uint64_t mag = 0;  // kInt
  double dbl = 0;         // kDouble
  bool isDate = false;
  bool isFloat = false;  // R4: text with 7 digits
  Exact exact;           // kExact (CY, DECIMAL)
  BSTR text = nullptr;   // kText, not owned
  IUnknown* object = nullptr;
  bool isDispatch = false;
  VARIANT_BOOL boolVal = 0;
  SCODE scode = 0;
};

void SetSigned(Source& s, std::int64_t v) {
  s.kind = Source::kInt;
  s.neg = v < 0;
  s.mag = v < 0 ? static_cast<std::uint64_t>(-(v + 1)) + 1 : static_cast<std::uint64_t>(v);
}
void SetUnsigned(Source& s, std::uint64_t v) {
  s.kind = Source::kInt;
  s.mag = v;
}

// The value of `v` (by value; by-reference values are read through their pointer).
HRESULT Classify(const VARIANT& v, Source& s) {
  const bool byref = (v.vt & VT_BYREF) != 0;
  const VARTYPE vt = static_cast<VARTYPE>(v.vt & ~VT_BYREF);
  if (byref && v.byref == nullptr) return E_INVALIDARG;
  if (byref && vt == VT_VARIANT) {
    const VARIANT* inner = static_cast<const VARIANT*>(v.byref);
    if ((inner->vt & VT_BYREF) != 0) return DISP_E_BADVARTYPE;
    return Classify(*inner, s);
  }
  const void* p = byref ? v.byref : nullptr;
  auto read = [&](auto member) {
    using T = std::remove_cv_t<std::remove_reference_t<decltype(v.*member)>>;
    T value;
    if (byref)
      std::memcpy(&value, p, sizeof value);
    else
      value = v.*member;
    return value;
  };
  switch (vt) {
    case VT_EMPTY:
      s.kind = Source::kEmpty;
      return S_OK;
    case VT_NULL:
      s.kind = Source::kNull;
      return S_OK;
    case VT_I1:
      SetSigned(s, static_cast<signed char>(read(&VARIANT::cVal)));
      return S_OK;
    case VT_I2:
      SetSigned(s, read(&VARIANT::iVal));
      return S_OK;
    case VT_I4:
      SetSigned(s, read(&VARIANT::lVal));
      return S_OK;
    case VT_INT:
      SetSigned(s, read(&VARIANT::intVal));
      return S_OK;
    case VT_I8:
      SetSigned(s, read(&VARIANT::llVal));
      return S_OK;
    case VT_UI1:
      SetUnsigned(s, read(&VARIANT::bVal));
      return S_OK;
    case VT_UI2:
      SetUnsigned(s, read(&VARIANT::uiVal));
      return S_OK;
    case VT_UI4:
      SetUnsigned(s, read(&VARIANT::ulVal));
      return S_OK;
    case VT_UINT:
      SetUnsigned(s, read(&VARIANT::uintVal));
      return S_OK;
    case VT_UI8:
      SetUnsigned(s, read(&VARIANT::ullVal));
      return S_OK;
    case VT_R4:
      s.kind = Source::kDouble;
      s.dbl = read(&VARIANT::fltVal);
      s.isFloat = true;
      return S_OK;
    case VT_R8:
      s.kind = Source::kDouble;
      s.dbl = read(&VARIANT::dblVal);
      return S_OK;
    case VT_DATE:
      s.kind = Source::kDouble;
      s.dbl = read(&VARIANT::date);
      s.isDate = true;
      return S_OK;
    case VT_BOOL:
      s.kind = Source::kBool;
      s.boolVal = read(&VARIANT::boolVal);
      return S_OK;
    case VT_CY: {
      const CY cy = read(&VARIANT::cyVal);
      s.kind = Source::kExact;
      const std::int64_t c = cy.int64;
      s.exact =
          FromMagnitude(c < 0 ? static_cast<std::uint64_t>(-(c + 1)) + 1 : static_cast<std::uint64_t>(c), c < 0, -4);
      return S_OK;
    }
    case VT_DECIMAL: {
      DECIMAL d;
      if (byref)
        std::memcpy(&d, p, sizeof d);
      else
        d = v.decVal;
      if (d.scale > 28) return E_INVALIDARG;
      s.kind = Source::kExact;
      s.exact = FromDecimal(d);
      return S_OK;
    }
    case VT_BSTR:
      s.kind = Source::kText;
      s.text = read(&VARIANT::bstrVal);
      return S_OK;
    case VT_UNKNOWN:
    case VT_DISPATCH:
      s.kind = Source::kObject;
      s.object = read(&VARIANT::punkVal);
      s.isDispatch = vt == VT_DISPATCH;
      return S_OK;
    case VT_ERROR:
      s.kind = Source::kError;
      s.scode = read(&VARIANT::scode);
      return S_OK;
    default:
      return DISP_E_BADVARTYPE;
  }
}

// ---- targets ----

struct IntRange {
  bool isSigned;
  std::uint64_t maxPositive;  // largest magnitude of a positive value
  std::uint64_t maxNegative;  // largest magnitude of a negative value (0 for unsigned)
};

IntRange RangeOf(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
      return {true, 127, 128};
    case VT_I2:
      return {true, 32767, 32768};
    case VT_I4:
    case VT_INT:
      return {true, 0x7FFFFFFFu, 0x80000000u};
    case VT_I8:
      return {true, 0x7FFFFFFFFFFFFFFFull, 0x8000000000000000ull};
    case VT_UI1:
      return {false, 0xFF, 0};
    case VT_UI2:
      return {false, 0xFFFF, 0};
    case VT_UI4:
    case VT_UINT:
      return {false, 0xFFFFFFFFu, 0};
    default:
      return {false, 0xFFFFFFFFFFFFFFFFull, 0};  // VT_UI8
  }
}

bool InRange(const IntRange& r, bool neg, std::uint64_t mag) {
  if (mag == 0) return true;
  return neg ? mag <= r.maxNegative : mag <= r.maxPositive;
}

HRESULT ToInteger(const Source& s, VARTYPE vt, bool& neg, std::uint64_t& mag) {
  const IntRange r = RangeOf(vt);
  neg = false;
  mag = 0;
  switch (s.kind) {
    case Source::kEmpty:
      return S_OK;
    case Source::kBool:
      if (s.boolVal == 0) return S_OK;
      // True is -1; the platform stores it into unsigned types as all bits set (255 for UI1).
      if (r.isSigned) {
        neg = true;
        mag = 1;
      } else {
        mag = r.maxPositive;
      }
      return S_OK;
    case Source::kInt:
      if (!InRange(r, s.neg, s.mag)) return DISP_E_OVERFLOW;
      neg = s.neg && s.mag != 0;
      mag = s.mag;
      return S_OK;
    case Source::kDouble: {
      if (std::isnan(s.dbl)) return DISP_E_OVERFLOW;
      // nearbyint in the default rounding mode rounds half to even, as the platform does.
      const double rd = std::nearbyint(s.dbl);
      if (rd >= 18446744073709551616.0 || rd <= -18446744073709551616.0) return DISP_E_OVERFLOW;
      const bool n = rd < 0;
      const double a = std::fabs(rd);
      const std::uint64_t m = static_cast<std::uint64_t>(a);
      if (!InRange(r, n, m)) return DISP_E_OVERFLOW;
      neg = n && m != 0;
      mag = m;
      return S_OK;
    }
    case Source::kExact:
    case Source::kText: {
      Exact e = s.exact;
      if (s.kind == Source::kText && !ParseNumber(s.text, e)) return DISP_E_TYPEMISMATCH;
      e = RoundToScale(e, 0);
      std::uint64_t m;
      if (!MagnitudeOf(e, m) || !InRange(r, e.neg, m)) return DISP_E_OVERFLOW;
      neg = e.neg && m != 0;
      mag = m;
      return S_OK;
    }
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

void StoreInteger(VARIANT& out, VARTYPE vt, bool neg, std::uint64_t mag) {
  const std::uint64_t bits = neg ? ~mag + 1 : mag;  // two's complement of the signed value
  out.vt = vt;
  switch (vt) {
    case VT_I1:
      out.cVal = static_cast<char>(static_cast<std::uint8_t>(bits));
      break;
    case VT_UI1:
      out.bVal = static_cast<BYTE>(bits);
      break;
    case VT_I2:
      out.iVal = static_cast<SHORT>(static_cast<std::uint16_t>(bits));
      break;
    case VT_UI2:
      out.uiVal = static_cast<USHORT>(bits);
      break;
    case VT_I4:
      out.lVal = static_cast<LONG>(static_cast<std::uint32_t>(bits));
      break;
    case VT_INT:
      out.intVal = static_cast<INT>(static_cast<std::uint32_t>(bits));
      break;
    case VT_UI4:
      out.ulVal = static_cast<ULONG>(bits);
      break;
    case VT_UINT:
      out.uintVal = static_cast<UINT>(bits);
      break;
    case VT_I8:
      out.llVal = static_cast<LONGLONG>(bits);
      break;
    default:
      out.ullVal = bits;
      break;
  }
}

HRESULT ToDoubleValue(const Source& s, double& d) {
  switch (s.kind) {
    case Source::kEmpty:
      d = 0;
      return S_OK;
    case Source::kBool:
      d = s.boolVal != 0 ? -1.0 : 0.0;
      return S_OK;
    case Source::kInt:
      d = s.neg ? -static_cast<double>(s.mag) : static_cast<double>(s.mag);
      return S_OK;
    case Source::kDouble:
      d = s.dbl;
      return S_OK;
    case Source::kExact:
    case Source::kText: {
      Exact e = s.exact;
      if (s.kind == Source::kText && !ParseNumber(s.text, e)) return DISP_E_TYPEMISMATCH;
      bool overflow;
      d = ToDouble(e, overflow);
      return overflow ? DISP_E_OVERFLOW : S_OK;
    }
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

HRESULT ToExactValue(const Source& s, Exact& e) {
  switch (s.kind) {
    case Source::kEmpty:
      e = Exact();
      return S_OK;
    case Source::kBool:
      e = FromMagnitude(s.boolVal != 0 ? 1 : 0, s.boolVal != 0);
      return S_OK;
    case Source::kInt:
      e = FromMagnitude(s.mag, s.neg);
      return S_OK;
    case Source::kDouble:
      if (!std::isfinite(s.dbl)) return DISP_E_OVERFLOW;
      e = FromDouble15(s.dbl);
      return S_OK;
    case Source::kExact:
      e = s.exact;
      return S_OK;
    case Source::kText:
      if (!ParseNumber(s.text, e)) return DISP_E_TYPEMISMATCH;
      return e.huge ? DISP_E_OVERFLOW : S_OK;
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

// Fits an exact value into DECIMAL: at most 28 decimals, 96 bits of magnitude, rounding away
// low decimals when the magnitude is too large.
HRESULT StoreDecimal(Exact e, DECIMAL& out) {
  if (e.huge) return DISP_E_OVERFLOW;
  long scale = e.exp < 0 ? -e.exp : 0;
  if (scale > 28) scale = 28;
  for (;;) {
    Exact r = RoundToScale(e, scale);
    std::uint32_t w[3] = {0, 0, 0};  // high, mid, low
    bool fits = true;
    const std::size_t total = r.digits.size() + static_cast<std::size_t>(r.digits.empty() ? 0 : r.exp + scale);
    for (std::size_t i = 0; i < total && fits; ++i) {
      std::uint64_t carry = i < r.digits.size() ? static_cast<std::uint64_t>(r.digits[i] - '0') : 0;
      for (int k = 2; k >= 0; --k) {
        const std::uint64_t cur = static_cast<std::uint64_t>(w[k]) * 10 + carry;
        w[k] = static_cast<std::uint32_t>(cur);
        carry = cur >> 32;
      }
      if (carry != 0) fits = false;
    }
    if (fits) {
      out = DECIMAL{};
      out.scale = static_cast<BYTE>(scale);
      out.sign = (r.neg && !r.digits.empty()) ? DECIMAL_NEG : 0;
      out.Hi32 = w[0];
      out.Lo64 = (static_cast<std::uint64_t>(w[1]) << 32) | w[2];
      return S_OK;
    }
    if (scale == 0) return DISP_E_OVERFLOW;
    --scale;
  }
}

// Plain decimal text of an exact value, without trailing zeros in the fraction.
std::string ExactText(const Exact& e) {
  if (e.digits.empty()) return "0";
  std::string text;
  if (e.exp >= 0) {
    text = e.digits + std::string(static_cast<std::size_t>(e.exp), '0');
  } else {
    const std::size_t frac = static_cast<std::size_t>(-e.exp);
    std::string digits = e.digits;
    if (digits.size() <= frac) digits.insert(0, frac - digits.size() + 1, '0');
    text = digits.substr(0, digits.size() - frac);
    std::string fraction = digits.substr(digits.size() - frac);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    if (!fraction.empty()) text += "." + fraction;
  }
  return (e.neg ? "-" : "") + text;
}

std::string DoubleText(double d, int digits) {
  if (d == 0) return "0";  // also for -0
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.*G", digits, d);
  return buf;
}

HRESULT ToText(const Source& s, USHORT flags, std::string& ascii, BSTR& copy) {
  copy = nullptr;
  switch (s.kind) {
    case Source::kEmpty:
      ascii.clear();
      return S_OK;
    case Source::kBool:
      if (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL))
        ascii = s.boolVal != 0 ? "True" : "False";
      else
        ascii = s.boolVal != 0 ? "-1" : "0";
      return S_OK;
    case Source::kInt:
      ascii = (s.neg && s.mag != 0 ? "-" : "") + std::to_string(s.mag);
      return S_OK;
    case Source::kDouble:
      if (s.isDate) return DateText(s.dbl, ascii) ? S_OK : E_INVALIDARG;
      ascii = DoubleText(s.dbl, s.isFloat ? 7 : 15);
      return S_OK;
    case Source::kExact:
      ascii = ExactText(s.exact);
      return S_OK;
    case Source::kText:
      copy = SysAllocStringLen(s.text, SysStringLen(s.text));
      return copy == nullptr ? E_OUTOFMEMORY : S_OK;
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

HRESULT Convert(const Source& s, USHORT flags, VARTYPE vt, VARIANT& out) {
  VariantInit(&out);
  if (s.kind == Source::kNull) {
    if (vt == VT_NULL || vt == VT_EMPTY) {
      out.vt = vt;
      return S_OK;
    }
    return DISP_E_TYPEMISMATCH;
  }
  // The platform asks an object for its value property (unless VARIANT_NOVALUEPROP); the stand-in's
  // objects have none, so only the interface conversions work.
  if (s.kind == Source::kObject) {
    if (vt == VT_EMPTY) return S_OK;
    if (vt != VT_UNKNOWN && vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
    out.vt = vt;
    out.punkVal = nullptr;
    if (s.object == nullptr) return S_OK;
    if ((vt == VT_DISPATCH) == s.isDispatch) {
      s.object->AddRef();
      out.punkVal = s.object;
      return S_OK;
    }
    void* p = nullptr;
    if (FAILED(s.object->QueryInterface(vt == VT_DISPATCH ? kIidDispatch : IID_IUnknown, &p)) || p == nullptr) {
      VariantInit(&out);
      return vt == VT_DISPATCH ? DISP_E_TYPEMISMATCH : E_NOINTERFACE;
    }
    out.punkVal = static_cast<IUnknown*>(p);
    return S_OK;
  }
  if (s.kind == Source::kError) {
    if (vt == VT_EMPTY) return S_OK;
    if (vt != VT_ERROR) return DISP_E_TYPEMISMATCH;
    out.vt = VT_ERROR;
    out.scode = s.scode;
    return S_OK;
  }
  switch (vt) {
    case VT_EMPTY:
      return S_OK;
    case VT_NULL:
      if (s.kind != Source::kEmpty) return DISP_E_TYPEMISMATCH;
      out.vt = VT_NULL;
      return S_OK;
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_INT:
    case VT_I8:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UINT:
    case VT_UI8: {
      bool neg;
      std::uint64_t mag;
      const HRESULT hr = ToInteger(s, vt, neg, mag);
      if (FAILED(hr)) return hr;
      StoreInteger(out, vt, neg, mag);
      return S_OK;
    }
    case VT_R8:
    case VT_R4:
    case VT_DATE: {
      double d;
      HRESULT hr;
      if (vt == VT_DATE && s.kind == Source::kText)
        hr = ParseDate(s.text, d) ? S_OK : DISP_E_TYPEMISMATCH;
      else
        hr = ToDoubleValue(s, d);
      if (FAILED(hr)) return hr;
      if (vt == VT_R4) {
        if (std::isfinite(d) && std::fabs(d) > FLT_MAX) return DISP_E_OVERFLOW;
        out.vt = VT_R4;
        out.fltVal = static_cast<float>(d);
      } else if (vt == VT_DATE) {
        if (!(d >= kDateMin && d < kDateEnd)) return DISP_E_OVERFLOW;
        out.vt = VT_DATE;
        out.date = d;
      } else {
        out.vt = VT_R8;
        out.dblVal = d;
      }
      return S_OK;
    }
    case VT_BOOL: {
      bool value;
      if (s.kind == Source::kBool) {
        value = s.boolVal != 0;
      } else if (s.kind == Source::kText) {
        const std::u16string t = Trimmed(s.text);
        if (t == u"true" || t == u"#true#") {
          value = true;
        } else if (t == u"false" || t == u"#false#") {
          value = false;
        } else {
          Exact e;
          if (!ParseNumber(s.text, e)) return DISP_E_TYPEMISMATCH;
          value = !e.digits.empty() || e.huge;
        }
      } else if (s.kind == Source::kDouble) {
        value = s.dbl != 0;
      } else if (s.kind == Source::kInt) {
        value = s.mag != 0;
      } else if (s.kind == Source::kExact) {
        value = !s.exact.digits.empty();
      } else {
        value = false;  // empty
      }
      out.vt = VT_BOOL;
      out.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    }
    case VT_CY: {
      std::int64_t units;
      if (s.kind == Source::kDouble) {
        const double scaled = std::nearbyint(s.dbl * 10000.0);
        if (!(scaled > -9223372036854775808.0 - 1.0 && scaled < 9223372036854775808.0)) return DISP_E_OVERFLOW;
        units = static_cast<std::int64_t>(scaled);
      } else {
        Exact e;
        const HRESULT hr = ToExactValue(s, e);
        if (FAILED(hr)) return hr;
        if (!e.digits.empty()) e.exp += 4;
        e = RoundToScale(e, 0);
        std::uint64_t mag;
        if (!MagnitudeOf(e, mag) || !InRange(RangeOf(VT_I8), e.neg, mag)) return DISP_E_OVERFLOW;
        units = e.neg ? static_cast<std::int64_t>(~mag + 1) : static_cast<std::int64_t>(mag);
      }
      out.vt = VT_CY;
      out.cyVal.int64 = units;
      return S_OK;
    }
    case VT_DECIMAL: {
      Exact e;
      HRESULT hr = ToExactValue(s, e);
      if (FAILED(hr)) return hr;
      DECIMAL d;
      hr = StoreDecimal(e, d);
      if (FAILED(hr)) return hr;
      out.decVal = d;
      out.vt = VT_DECIMAL;  // after decVal: its first field shares the type's place
      return S_OK;
    }
    case VT_BSTR: {
      std::string ascii;
      BSTR copy;
      const HRESULT hr = ToText(s, flags, ascii, copy);
      if (FAILED(hr)) return hr;
      if (copy == nullptr) {
        // Number and date texts are ASCII, so each byte is one UTF-16 unit.
        copy = SysAllocStringLen(nullptr, static_cast<UINT>(ascii.size()));
        if (copy == nullptr) return E_OUTOFMEMORY;
        for (std::size_t i = 0; i < ascii.size(); ++i) copy[i] = static_cast<OLECHAR>(ascii[i]);
      }
      out.vt = VT_BSTR;
      out.bstrVal = copy;
      return S_OK;
    }
    case VT_ERROR:
    case VT_UNKNOWN:
    case VT_DISPATCH:
      return DISP_E_TYPEMISMATCH;
    default:
      return DISP_E_BADVARTYPE;
  }
}

}  // namespace

HRESULT VariantChangeTypeEx(VARIANT* pvargDest, const VARIANT* pvarSrc, LCID lcid, USHORT wFlags, VARTYPE vt) {
  // The platform formats and parses by the locale; the stand-in always uses en-US.
  (void)lcid;
  if (pvargDest == nullptr || pvarSrc == nullptr) return E_INVALIDARG;
  if (!IsVariantValueType(vt)) return DISP_E_BADVARTYPE;
  Source source;
  HRESULT hr = Classify(*pvarSrc, source);
  if (FAILED(hr)) return hr;
  VARIANT result;
  if ((pvarSrc->vt & VT_BYREF) == 0 && pvarSrc->vt == vt) {
    VariantInit(&result);
    hr = VariantCopy(&result, pvarSrc);
  } else {
    hr = Convert(source, wFlags, vt, result);
  }
  if (FAILED(hr)) return hr;
  // Clearing the destination may free the source (when they are the same), which `result` no
  // longer needs.
  hr = VariantClear(pvargDest);
  if (FAILED(hr)) {
    VariantClear(&result);
    return hr;
  }
  *pvargDest = result;
  return S_OK;
}

HRESULT VariantChangeType(VARIANT* pvargDest, const VARIANT* pvarSrc, USHORT wFlags, VARTYPE vt) {
  return VariantChangeTypeEx(pvargDest, pvarSrc, LOCALE_USER_DEFAULT, wFlags, vt);
}
