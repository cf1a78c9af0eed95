/*
 * Turns a day number with a time fraction into text and back, using integer calendar arithmetic.
 * DateText splits the value into whole days and rounded seconds, then prints the parts that are
 * present. ParseDate reads an optional date, then an optional time, through one index that must
 * end at the end of the text. Both shift between days counted from 1970 and days counted from 30
 * December 1899. In both, the fraction counts forward from midnight even when the day is negative.
 */
#include "platform/VariantDateText.h"

#include <cmath>
#include <cstdio>

#include "platform/VariantTextForm.h"

namespace OleConvert {

namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
  // Moves day 0 to 1 March of year 0, so that a leap day falls at the end of its counting year.
  // For 1970-01-01, z becomes 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10, which gives 1
  // January and, with the final carry, 1970.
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
  // January and February count as months 10 and 11 of the year before, matching CivilFromDays.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);             // [0, 399]
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;  // [0, 365]
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;            // [0, 146096]
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

constexpr long long kOleEpochFrom1970 = -25569;  // 30 December 1899

bool ReadUnsigned(const std::u16string& t, std::size_t& i, unsigned& v, int& ndigits) {
  v = 0;
  ndigits = 0;
  while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') {
    // Stops growing before it can overflow, at no more than 999999, which later range checks
    // reject; the remaining digits are still consumed and counted.
    if (v < 100000) v = v * 10 + (t[i] - u'0');
    ++i;
    ++ndigits;
  }
  return ndigits > 0;
}

void SkipSpaces(const std::u16string& t, std::size_t& i) {
  while (i < t.size() && t[i] == u' ') ++i;
}

}  // namespace

bool DateText(DATE date, std::string& out) {
  // Written as a negated range test so that NaN is refused too.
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
  // Day 0 at midnight would otherwise give empty text; it prints as 12:00:00 AM.
  if (secs != 0 || days == 0) {
    const long long h = secs / 3600;
    const long long h12 = h % 12 == 0 ? 12 : h % 12;
    std::snprintf(buf, sizeof buf, "%s%lld:%02lld:%02lld %s", out.empty() ? "" : " ", h12, (secs / 60) % 60, secs % 60,
                  h < 12 ? "AM" : "PM");
    out += buf;
  }
  return true;
}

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
    // A first number of exactly four digits selects year-month-day order, whichever separator was
    // used.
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
    // The month is checked before it indexes the table, whose 29 for February is then limited to
    // leap years.
    if (m < 1 || m > 12 || d < 1 || d > kMonthDays[m - 1] || (m == 2 && d == 29 && !leap) || y < 100 || y > 9999)
      return false;
    days = DaysFromCivil(y, m, d) - kOleEpochFrom1970;
    haveDate = true;
    SkipSpaces(t, i);
  } else {
    // The number just read was not a date, so it is read again as an hour.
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
    // A bare number is no time: "6 pm" and "6:00" pass, "6" does not.
    if (i != t.size() || (!colon && !ampm)) return false;
    if (ampm) {
      if (h < 1 || h > 12) return false;
      // 12 AM becomes hour 0 and 12 PM stays 12.
      h = h % 12 + (pm ? 12 : 0);
    }
    if (h > 23 || mi > 59 || sec > 59) return false;
    frac = (h * 3600.0 + mi * 60.0 + sec) / 86400.0;
  } else if (!haveDate) {
    return false;
  }
  // The fraction is subtracted on negative days: 6:00 on 29 December 1899 is -1.25, not -0.75.
  out = days < 0 ? static_cast<double>(days) - frac : static_cast<double>(days) + frac;
  return true;
}

}  // namespace OleConvert
