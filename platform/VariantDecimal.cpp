#include "platform/VariantDecimal.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/VariantTextForm.h"

namespace OleConvert {

namespace {

// Drops leading zeros; zero becomes "" with exponent 0 and no sign.
void Normalize(Exact& e) {
  // Trailing zeros stay, because they carry the scale: "1.50" remains 150 with exponent -2.
  std::size_t first = e.digits.find_first_not_of('0');
  if (first == std::string::npos) {
    e.digits.clear();
    e.exp = 0;
    e.neg = false;
    return;
  }
  e.digits.erase(0, first);
}

// Adds one to a string of decimal digits.
void Increment(std::string& digits) {
  // Carries leftwards through nines: "199" becomes "200", and "999" grows to "1000".
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
}

}  // namespace

Exact FromMagnitude(std::uint64_t mag, bool neg, long exp) {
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
      // The remainder from the higher word is below ten, so the quotient fits 32 bits again. Each
      // full pass yields one decimal digit, lowest first.
      const std::uint64_t cur = (rem << 32) | word;
      word = static_cast<std::uint32_t>(cur / 10);
      rem = cur % 10;
    }
    rev.push_back(static_cast<char>('0' + rem));
  }
  Exact e;
  e.neg = (d.sign & DECIMAL_NEG) != 0;
  e.digits.assign(rev.rbegin(), rev.rend());
  // A magnitude of 125 with scale 1 becomes 125 * 10^-1, or 12.5.
  e.exp = -static_cast<long>(d.scale);
  Normalize(e);
  return e;
}

Exact RoundToScale(Exact e, long scale) {
  if (e.digits.empty() || e.huge) return e;
  const long target = -scale;
  if (e.exp >= target) {
    e.digits.append(static_cast<std::size_t>(e.exp - target), '0');
    e.exp = target;
    return e;
  }
  const long drop = target - e.exp;
  // More places are dropped than there are digits, so the value is under a tenth of the last kept
  // unit and rounds to zero. For example, 0.05 at scale 0 drops two places from one digit.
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
  // An exact half goes up only when the last kept digit is odd: 2.5 gives 2 and 3.5 gives 4. With
  // no digit kept, 0.5 gives 0, while 0.51 gives 1.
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

bool MagnitudeOf(const Exact& e, std::uint64_t& mag) {
  mag = 0;
  if (e.huge) return false;
  if (e.digits.empty()) return true;
  // The largest 64-bit value has 20 digits, so longer numbers fail before the loop. A negative
  // exponent fails even if the fraction is zero, hence the need to round first.
  if (e.exp < 0 || e.digits.size() + static_cast<std::size_t>(e.exp) > 20) return false;
  for (std::size_t i = 0; i < e.digits.size() + static_cast<std::size_t>(e.exp); ++i) {
    const unsigned d = i < e.digits.size() ? static_cast<unsigned>(e.digits[i] - '0') : 0u;
    // Tests before multiplying, since 20-digit numbers can still exceed 64 bits. The sign is left
    // to the caller.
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

Exact FromDouble15(double d) {
  char buf[40];
  // One digit before the point and 14 after make 15. Reading them as an integer lowers the
  // exponent by 14, so 0.1 becomes 100000000000000 * 10^-15.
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
  // The currency sign may stand before or after the sign, as in "$-5" and "-$5". Parentheses
  // already mean negative, so no sign is accepted inside them.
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
      // Another digit would push bits out of the 64. The value is marked huge and restarted at 0,
      // while the loop goes on so that an invalid later digit still makes the text no number.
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
  // Digits are gathered without the point, each one after it lowering the exponent: "12.5" gives
  // 125 and -1. Commas are skipped before the point once a digit has been seen, without checking
  // group sizes.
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
    // Counts the digits left of the point, so the value lies below 10^magnitude. Beyond 400 it
    // exceeds every double, and below -400 it is too small for one. These limits also bound the
    // zeros that later steps append.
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

HRESULT StoreDecimal(Exact e, DECIMAL& out) {
  if (e.huge) return DISP_E_OVERFLOW;
  long scale = e.exp < 0 ? -e.exp : 0;
  if (scale > 28) scale = 28;
  for (;;) {
    // Rounds from the original value on each try, because repeated rounding drifts: 1.46 through
    // 1.5 would end at 2 instead of 1.
    Exact r = RoundToScale(e, scale);
    std::uint32_t w[3] = {0, 0, 0};  // high, mid, low
    bool fits = true;
    const std::size_t total = r.digits.size() + static_cast<std::size_t>(r.digits.empty() ? 0 : r.exp + scale);
    for (std::size_t i = 0; i < total && fits; ++i) {
      std::uint64_t carry = i < r.digits.size() ? static_cast<std::uint64_t>(r.digits[i] - '0') : 0;
      // Multiplies the 96-bit number by ten and adds the digit, from the low word up. A carry out
      // of the high word means it does not fit, and one decimal fewer is tried.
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

std::string ExactText(const Exact& e) {
  if (e.digits.empty()) return "0";
  std::string text;
  if (e.exp >= 0) {
    text = e.digits + std::string(static_cast<std::size_t>(e.exp), '0');
  } else {
    const std::size_t frac = static_cast<std::size_t>(-e.exp);
    std::string digits = e.digits;
    // Pads with zeros so that a digit remains before the point: 5 with exponent -2 becomes "005",
    // then "0.05".
    if (digits.size() <= frac) digits.insert(0, frac - digits.size() + 1, '0');
    text = digits.substr(0, digits.size() - frac);
    std::string fraction = digits.substr(digits.size() - frac);
    // An all-zero fraction is erased entirely, because npos + 1 wraps to 0, and no point is
    // written.
    fraction.erase(fraction.find_last_not_of('0') + 1);
    if (!fraction.empty()) text += "." + fraction;
  }
  return (e.neg ? "-" : "") + text;
}

}  // namespace OleConvert
