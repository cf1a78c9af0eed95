#include "ola/OLADateTimeBase.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <ctime>

#include "ola/OLAHeap.h"
#include "platform/Crt.h"

namespace {

// Days before each month in a common year; the 13th entry is the year's length.
constexpr std::uint16_t kDaysBefore[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
constexpr std::uint16_t kCommonMonthLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Day numbers count days from 1 January of year 0 of the proleptic Gregorian calendar.
constexpr std::int64_t kDayOfOleEpoch = 693959;   // 30 December 1899
constexpr std::int64_t kDayOfUnixEpoch = 719528;  // 1 January 1970
constexpr std::int64_t kSecondsPerDay = 86400;

constexpr std::int32_t kFirstOleDay = -657434;  // 1 January 100
constexpr std::int32_t kLastOleDay = 2958465;   // 31 December 9999

// Whole 4-year spans (1461 days) keep the leap pattern between 1901 and 2099, which is all the
// time values need; 28 years (10227 days) keep the weekday as well.
constexpr std::int64_t kFourYearSeconds = 126230400;
constexpr std::int64_t kTwentyEightYearSeconds = 10227 * kSecondsPerDay;

constexpr std::int64_t kInt32Min = -2147483647 - 1;
constexpr std::int64_t kInt32Max = 2147483647;

// The zone table: columns are the offsets -4 to -8. A daylight name stands one column left of
// its zone's standard name, as daylight time is one hour further east (EST -5, EDT -4).
constexpr int kZoneTableFirstOffset = -4;
constexpr const char* kStandardZoneName[5] = {"AST", "EST", "CST", "MST", "PST"};
constexpr const char* kDaylightZoneName[5] = {"EDT", "CDT", "MDT", "PDT", "YDT"};
constexpr const char* kUnknownZoneName = "---";

int ZoneColumn(int offset) { return kZoneTableFirstOffset - offset; }

constexpr bool Leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

constexpr std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Day number of (y, m, d) for y >= 0 and m in 1-12; d may lie outside the month and carries.
constexpr std::int64_t DayNumber(std::int64_t y, unsigned m, std::int64_t d) {
  return y * 365 + y / 4 - y / 100 + y / 400 + kDaysBefore[m - 1] + d - (Leap(y) && m <= 2 ? 1 : 0);
}
static_assert(DayNumber(1899, 12, 30) == kDayOfOleEpoch, "automation-date epoch");
static_assert(DayNumber(1970, 1, 1) == kDayOfUnixEpoch, "time-value epoch");
static_assert(DayNumber(100, 1, 1) - kDayOfOleEpoch == kFirstOleDay, "first automation day");
static_assert(DayNumber(9999, 12, 31) - kDayOfOleEpoch == kLastOleDay, "last automation day");
static_assert(DayNumber(2029, 1, 1) - DayNumber(2001, 1, 1) == 10227, "28-year cycle");

// Day number for any year, months carried into years as mktime carries them. Years below 0
// only arise from carrying; they are moved up by whole 400-year cycles, which repeat exactly.
std::int64_t CarriedDayNumber(std::int64_t y, std::int64_t m, std::int64_t d) {
  const std::int64_t months = y * 12 + (m - 1);
  std::int64_t year = FloorDiv(months, 12);
  const unsigned month = static_cast<unsigned>(months - year * 12) + 1;  // [1, 12]
  std::int64_t cycles = 0;
  if (year < 0) {
    cycles = FloorDiv(-year, 400) + 1;
    year += cycles * 400;
  }
  return DayNumber(year, month, d) - cycles * 146097;
}

// The local zone at an instant the platform can break down: its standard offset in whole hours
// (truncated toward zero, 0 when the platform cannot tell) and whether daylight saving is in
// force. The standard offset is the zone's own for that year, not 1970's: many zones have moved
// since (London was on +1 all year in 1970, Singapore on +7:30). Daylight saving is an offset
// other than the standard one; the zone database's own flag would call Dublin's winter daylight
// saving, which has the negative sign there.
struct LocalZone {
  std::int32_t standardSeconds = 0;  // east of UTC
  bool daylight = false;
  int StandardHours() const { return standardSeconds / 3600; }
};

LocalZone ZoneAtPlatformInstant(std::int64_t instant) {
  LocalZone zone;
  std::int32_t offset = 0;
  std::int32_t standard = 0;
  if (!CrtLocalZoneAt(instant, &offset, &standard)) return zone;
  zone.standardSeconds = standard;
  zone.daylight = offset != standard;
  return zone;
}

// The same for any instant: one that 32-bit time values cannot hold is moved by whole 28-year
// cycles into [0, 2^31), keeping weekday and leap years, so rule-based daylight saving falls on
// the same days.
LocalZone ZoneAt(std::int64_t instant) {
  if (instant < 0) {
    instant += ((-instant + kTwentyEightYearSeconds - 1) / kTwentyEightYearSeconds) * kTwentyEightYearSeconds;
  } else if (instant > kInt32Max) {
    instant -=
        ((instant - kInt32Max + kTwentyEightYearSeconds - 1) / kTwentyEightYearSeconds) * kTwentyEightYearSeconds;
  }
  return ZoneAtPlatformInstant(instant);
}

// The platform's local or UTC breakdown of a 32-bit time value. A negative value is broken down
// whole 4-year spans later (where the platform's functions work and the leap pattern is the same)
// and the years are taken back off in tm_year. `brokenDown`, when given, receives the instant
// that was broken down.
bool BreakDown(std::int32_t t, bool local, std::tm* out, std::int64_t* brokenDown = nullptr) {
  std::int64_t shifted = t;
  std::int64_t spans = 0;
  if (t < 0) {
    spans = (-1 - static_cast<std::int64_t>(t)) / kFourYearSeconds + 1;  // [1, 18]
    shifted += spans * kFourYearSeconds;
  }
  if (!(local ? CrtLocalTime(shifted, out) : CrtGmTime(shifted, out))) return false;
  out->tm_year -= static_cast<int>(4 * spans);
  if (brokenDown != nullptr) *brokenDown = shifted;
  return true;
}

void Put16(unsigned char* at, std::uint16_t v) {
  at[0] = static_cast<unsigned char>(v & 0xFF);
  at[1] = static_cast<unsigned char>(v >> 8);
}

std::uint16_t Get16(const unsigned char* at) { return static_cast<std::uint16_t>(at[0] | (at[1] << 8)); }

// Where each field of a byte form version lives: byte offset and size.
struct FieldSlot {
  int offset;
  int size;
};
struct ByteLayout {
  FieldSlot month, day, hour, minute, second, millisecond, zoneOffset, zoneName;
};
constexpr ByteLayout kLayouts[4] = {
    {{4, 2}, {6, 2}, {8, 2}, {10, 2}, {12, 2}, {14, 2}, {16, 2}, {18, 5}},  // version 1
    {{4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 2}, {12, 5}},     // version 2
    {{4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 2}, {11, 2}, {13, 5}},     // version 3
    {{4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 2}, {11, 2}, {15, 5}},     // version 4
};
constexpr std::uint16_t kWrittenVersion = 3;
constexpr int kZoneNameBytes = 5;
constexpr const char* kNoZoneName = "***";

std::uint16_t ReadSlot(const unsigned char* buffer, FieldSlot slot) {
  return slot.size == 1 ? buffer[slot.offset] : Get16(buffer + slot.offset);
}

void WriteSlot(unsigned char* buffer, FieldSlot slot, std::uint16_t v) {
  if (slot.size == 1) {
    buffer[slot.offset] = static_cast<unsigned char>(v);
  } else {
    Put16(buffer + slot.offset, v);
  }
}

constexpr std::size_t kTextBufferSize = 32;

// A zeroed heap copy of a text, at least `minimum` bytes, released on every path.
class WorkCopy {
 public:
  WorkCopy(const char* text, std::size_t minimum) {
    const std::size_t length = std::strlen(text);
    size_ = length + 1 > minimum ? length + 1 : minimum;
    data_ = static_cast<char*>(OLAHeap::Allocate(size_));
    if (data_ != nullptr) {
      std::memset(data_, 0, size_);
      std::memcpy(data_, text, length);
    }
  }
  ~WorkCopy() { OLAHeap::Release(data_); }
  WorkCopy(const WorkCopy&) = delete;
  WorkCopy& operator=(const WorkCopy&) = delete;

  char* data() const { return data_; }
  std::size_t size() const { return size_; }
  // Ends the text at `position` and clears everything behind it, so nothing past a cut is read.
  void CutAt(std::size_t position) {
    if (position < size_) std::memset(data_ + position, 0, size_ - position);
  }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
};

constexpr std::size_t kTimeCopyMinimum = 31;

// Offsets are whole hours; a longer digit run is held here so it cannot wrap the 16-bit field
// back into the valid range ("[65531]" must not read as -5).
constexpr int kZoneOffsetCeiling = 9999;

}  // namespace

OLADateTimeBase::OLADateTimeBase()
    : year(0), month(0), day(0), hour(0), minute(0), second(0), millisecond(0), zoneOffset(0) {}

OLADateTimeBase::OLADateTimeBase(const OLADateTimeBase& other) : OLADateTimeBase() { Assign(other); }

OLADateTimeBase& OLADateTimeBase::operator=(const OLADateTimeBase& other) {
  Assign(other);
  return *this;
}

OLADateTimeBase::~OLADateTimeBase() { OLAHeap::Release(textBuffer_); }

bool OLADateTimeBase::SetFromText(const char*) { return false; }

void OLADateTimeBase::Assign(const OLADateTimeBase& other) {
  if (this == &other) return;
  zoneName.Assign(other.zoneName);
  year = other.year;
  month = other.month;
  day = other.day;
  hour = other.hour;
  minute = other.minute;
  second = other.second;
  millisecond = other.millisecond;
  zoneOffset = other.zoneOffset;
}

void OLADateTimeBase::Reset() {
  Clear();
  millisecond = 0;
  zoneOffset = 0;
  zoneName.Clear();
}

void OLADateTimeBase::ResetTo(std::uint16_t y, std::uint16_t mo, std::uint16_t d, std::uint16_t h, std::uint16_t mi,
                              std::uint16_t s, std::uint16_t ms) {
  Reset();
  year = y;
  month = mo;
  day = d;
  hour = h;
  minute = mi;
  second = s;
  millisecond = ms;
}

void OLADateTimeBase::Clear() { year = month = day = hour = minute = second = 0; }

bool OLADateTimeBase::IsLeapYear(std::uint16_t y) { return Leap(y); }

std::uint16_t OLADateTimeBase::DaysInMonth(std::uint16_t m, std::uint16_t y) {
  assert(m >= 1 && m <= 12 && "DaysInMonth needs a month 1-12");
  return m == 2 && Leap(y) ? 29 : kCommonMonthLength[m - 1];
}

std::uint16_t OLADateTimeBase::DaysInMonth() const { return DaysInMonth(month, year); }

bool OLADateTimeBase::IsDateValid() const { return month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(); }

bool OLADateTimeBase::IsTimeValid() const {
  return hour <= 23 && minute <= 59 && second <= 59 && millisecond <= 999 && zoneOffset >= -12 && zoneOffset <= 14;
}

bool OLADateTimeBase::SetDayOfYear(std::uint16_t dayOfYear, std::uint16_t y) {
  const bool leap = Leap(y);
  if (dayOfYear == 0 || dayOfYear > (leap ? 366 : 365)) return false;
  int d = dayOfYear - 1;  // [0, 365]
  if (leap && d == 59) {
    month = 2;
    day = 29;
    return true;
  }
  if (leap && d > 59) --d;  // [0, 364], as in a common year
  int m = d / 32;           // never above the month index, at most one below it
  if (d >= kDaysBefore[m + 1]) ++m;
  month = static_cast<std::uint16_t>(m + 1);
  day = static_cast<std::uint16_t>(d - kDaysBefore[m] + 1);
  return true;
}

bool OLADateTimeBase::FromOleDate(double date) {
  // Also refuses NaN, which fails both comparisons.
  if (!(date >= kFirstOleDay && date <= kLastOleDay)) return false;

  // The time of day is the fraction of |date| (negative dates count whole days back while the
  // fraction runs forward), taken to the nearest second. Subtracting the whole part is exact.
  const double whole = std::trunc(date);
  const double fraction = std::fabs(date - whole);                             // [0, 1)
  std::int64_t seconds = static_cast<std::int64_t>(fraction * 86400.0 + 0.5);  // [0, 86400]
  std::int64_t dn = static_cast<std::int64_t>(whole) + kDayOfOleEpoch;         // [36525, 3652424]
  if (seconds == 86400) {
    // Rounds up to the next midnight, which is one calendar day later on either side of zero
    // (for -1.999999, 29 December 23:59:59.9, that is 30 December, not 28 December).
    seconds = 0;
    ++dn;
  }
  const std::int64_t cycle = dn / 146097;  // [0, 24]
  std::int64_t r = dn % 146097;            // [0, 146096]

  // Centuries: the first of a 400-year cycle has 36525 days (its year 0 is leap), the others
  // 36524.
  std::int64_t century = 0;
  bool leapCentury = true;
  if (r >= 36525) {
    century = (r - 1) / 36524;  // [1, 3]
    r = (r - 1) % 36524;        // [0, 36523]
    leapCentury = false;
  }

  // 4-year spans of 1461 days; the first span of a non-leap century lacks its leap day.
  std::int64_t span = 0;
  bool leapSpan = true;
  if (leapCentury) {
    span = r / 1461;  // [0, 24]
    r %= 1461;        // [0, 1460]
  } else if (r < 1460) {
    leapSpan = false;  // r in [0, 1459]
  } else {
    span = (r + 1) / 1461;  // [1, 24]
    r = (r + 1) % 1461;     // [0, 1460]
  }

  // Years of 365 days; the first year of a leap span has 366.
  std::int64_t yearInSpan = 0;
  bool leapYear = false;
  if (!leapSpan) {
    yearInSpan = r / 365;  // [0, 3]
    r %= 365;              // [0, 364]
  } else if (r < 366) {
    leapYear = true;  // r in [0, 365]
  } else {
    yearInSpan = (r - 1) / 365;  // [1, 3]
    r = (r - 1) % 365;           // [0, 364]
  }

  std::uint16_t m = 2;
  std::uint16_t d = 29;
  if (!(leapYear && r == 59)) {
    if (leapYear && r > 59) --r;        // [0, 364] on the common-year table
    int mi = static_cast<int>(r) / 32;  // never above the month index, at most one below it
    if (r >= kDaysBefore[mi + 1]) ++mi;
    m = static_cast<std::uint16_t>(mi + 1);                   // [1, 12]
    d = static_cast<std::uint16_t>(r - kDaysBefore[mi] + 1);  // [1, 31]
  }

  year = static_cast<std::uint16_t>(cycle * 400 + century * 100 + span * 4 + yearInSpan);  // [100, 9999]
  month = m;
  day = d;
  hour = static_cast<std::uint16_t>(seconds / 3600);
  minute = static_cast<std::uint16_t>(seconds / 60 % 60);
  second = static_cast<std::uint16_t>(seconds % 60);
  return true;
}

bool OLADateTimeBase::ToOleDate(double& out) const {
  if (year > 9999 || !IsDateValid() || hour > 23 || minute > 59 || second > 59) return false;
  const std::int64_t dn = DayNumber(year, month, day) - kDayOfOleEpoch;  // [-693959, 2958465]
  const double time = (hour * 3600 + minute * 60 + second) / 86400.0;    // [0, 1)
  out = dn >= 0 ? static_cast<double>(dn) + time : static_cast<double>(dn) - time;
  return true;
}

std::int64_t OLADateTimeBase::UtcInstant() const {
  const std::int64_t days = CarriedDayNumber(year, month, 1) + (static_cast<std::int64_t>(day) - 1) - kDayOfUnixEpoch;
  return days * kSecondsPerDay + hour * 3600 + minute * 60 + second - static_cast<std::int64_t>(zoneOffset) * 3600;
}

std::int32_t OLADateTimeBase::ToUtcSeconds() const {
  if (year < 1902) return static_cast<std::int32_t>(kInt32Min);
  // The fields are read as UTC arithmetically. On the platform the same figure comes from the
  // local-time conversion minus LocalBias, which agrees only while the zone's standard offset
  // never changed since 1970; tz databases with history (London in 1970, for one) disagree.
  const std::int64_t instant = UtcInstant();
  if (instant < kInt32Min || instant > kInt32Max) return static_cast<std::int32_t>(kInt32Min);
  return static_cast<std::int32_t>(instant);
}

void OLADateTimeBase::SetFromBreakdown(const std::tm& parts) {
  year = static_cast<std::uint16_t>(parts.tm_year + 1900);
  month = static_cast<std::uint16_t>(parts.tm_mon + 1);
  day = static_cast<std::uint16_t>(parts.tm_mday);
  hour = static_cast<std::uint16_t>(parts.tm_hour);
  minute = static_cast<std::uint16_t>(parts.tm_min);
  // A leap second (tm_sec 60) is shown as the last second of its minute.
  second = static_cast<std::uint16_t>(parts.tm_sec > 59 ? 59 : parts.tm_sec);
}

bool OLADateTimeBase::FromTimeValue(std::int32_t t) {
  std::tm local{};
  std::int64_t brokenDown = 0;
  if (!BreakDown(t, true, &local, &brokenDown)) return false;
  SetFromBreakdown(local);
  millisecond = 0;

  // The zone is stamped as found at the very instant the fields were broken down at. Judged from
  // the fields instead, it would be taken at whatever offset the value held before (hours away
  // from t, the wrong zone around each change-over), and before 1970 in another year than the
  // 4-year-span breakdown used (Paris summers of the 1960s stamped +2 on fields read at +1).
  // From 1970 on this is the same zone SetLocalZone finds at t.
  const LocalZone zone = ZoneAtPlatformInstant(brokenDown);
  StampLocalZone(zone.StandardHours(), zone.daylight);
  return true;
}

bool OLADateTimeBase::AddSeconds(std::int32_t seconds) {
  // The sum wraps as 32-bit time values do.
  const std::int32_t target =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(ToUtcSeconds()) + static_cast<std::uint32_t>(seconds));
  // The result carries offset 0, so its fields are the UTC reading of the new instant; a local
  // reading would shift every value by the computer's offset (AddSeconds(0) would move "10:00"
  // to "05:00" five hours west).
  std::tm utc{};
  if (BreakDown(target, false, &utc)) SetFromBreakdown(utc);
  // A time value counts whole seconds, so the moved value has none of the old millisecond.
  millisecond = 0;
  zoneOffset = 0;
  zoneName.Clear();
  return true;
}

std::int32_t OLADateTimeBase::LocalBias() {
  std::tm now{};
  if (!CrtGmTime(CrtTime(), &now)) return 0;
  return LocalBias(static_cast<std::uint16_t>(now.tm_year + 1900));
}

std::int32_t OLADateTimeBase::LocalBias(std::uint16_t year) {
  // Any instant of the year will do: the platform answers for the year it falls in. Mid-year
  // keeps the local year the same in every zone.
  OLADateTimeBase middle;
  middle.year = year;
  middle.month = 7;
  middle.day = 1;
  return -ZoneAt(middle.UtcInstant()).standardSeconds;
}

bool OLADateTimeBase::SetZone(const char* name, std::int16_t offset) {
  zoneName.SetText(name);
  zoneOffset = offset;
  return true;
}

bool OLADateTimeBase::SetLocalZone() {
  const LocalZone zone = ZoneAt(UtcInstant());
  return StampLocalZone(zone.StandardHours(), zone.daylight);
}

bool OLADateTimeBase::StampLocalZone(int standard, bool daylight) {
  if (standard >= -8 && standard <= -5) {
    if (daylight) {
      return SetZone(kDaylightZoneName[ZoneColumn(standard + 1)], static_cast<std::int16_t>(standard + 1));
    }
    return SetZone(kStandardZoneName[ZoneColumn(standard)], static_cast<std::int16_t>(standard));
  }
  SetZone(kUnknownZoneName, static_cast<std::int16_t>(daylight ? standard + 1 : standard));
  return false;
}

std::int16_t OLADateTimeBase::Compare(const OLADateTimeBase& other) const {
  const auto inRange = [](std::uint16_t y) { return y >= 1902 && y <= 2037; };
  if (!inRange(year) || !inRange(other.year)) return -1;
  // 64-bit instants: the difference of two 32-bit time values can itself overflow 32 bits.
  const std::int64_t d = UtcInstant() - other.UtcInstant();
  if (d < 0) return -1;
  if (d > 0) return 1;
  return static_cast<std::int16_t>(static_cast<int>(millisecond) - static_cast<int>(other.millisecond));
}

bool OLADateTimeBase::AddDuration(const OLADateTimeBase& other) {
  int carry = 0;
  // Adds amount and the pending carry; a sum above `maximum` loses `length` and carries once.
  const auto step = [&carry](std::uint16_t& field, std::uint16_t amount, int maximum, int length) {
    int sum = field + amount + carry;
    carry = 0;
    if (sum > maximum) {
      sum -= length;
      carry = 1;
    }
    field = static_cast<std::uint16_t>(sum);
  };
  step(millisecond, other.millisecond, 999, 1000);
  step(second, other.second, 59, 60);
  step(minute, other.minute, 59, 60);
  step(hour, other.hour, 23, 24);
  if (month >= 1 && month <= 12) {
    const int length = kCommonMonthLength[month - 1];
    step(day, other.day, length, length);
  } else {
    // Without a calendar month there is no length to carry at: the day sum stays as it is.
    step(day, other.day, 1 << 30, 0);
  }
  step(month, other.month, 12, 12);
  const int yearSum = year + other.year + carry;
  if (yearSum > 9999) return false;
  year = static_cast<std::uint16_t>(yearSum);
  return true;
}

void OLADateTimeBase::ToBytes(unsigned char* buffer, std::uint32_t& size) const {
  if (buffer == nullptr) {
    size = 0;
    return;
  }
  std::memset(buffer, 0, kByteFormSize);
  const ByteLayout& layout = kLayouts[kWrittenVersion - 1];
  Put16(buffer, kWrittenVersion);
  Put16(buffer + 2, year);
  WriteSlot(buffer, layout.month, month);
  WriteSlot(buffer, layout.day, day);
  WriteSlot(buffer, layout.hour, hour);
  WriteSlot(buffer, layout.minute, minute);
  WriteSlot(buffer, layout.second, second);
  WriteSlot(buffer, layout.millisecond, millisecond);
  WriteSlot(buffer, layout.zoneOffset, static_cast<std::uint16_t>(zoneOffset));
  const char* name = zoneName.GetLength() > 0 ? zoneName.GetText() : kNoZoneName;
  const std::size_t length = std::strlen(name);
  std::memcpy(buffer + layout.zoneName.offset, name, length < kZoneNameBytes ? length : kZoneNameBytes);
  size = kByteFormSize;
}

bool OLADateTimeBase::FromBytes(const unsigned char* buffer) {
  if (buffer == nullptr) return false;
  const std::uint16_t version = Get16(buffer);
  if (version < 1 || version > 4) return false;
  const ByteLayout& layout = kLayouts[version - 1];
  year = Get16(buffer + 2);
  month = ReadSlot(buffer, layout.month);
  day = ReadSlot(buffer, layout.day);
  hour = ReadSlot(buffer, layout.hour);
  minute = ReadSlot(buffer, layout.minute);
  second = ReadSlot(buffer, layout.second);
  millisecond = ReadSlot(buffer, layout.millisecond);
  zoneOffset = static_cast<std::int16_t>(ReadSlot(buffer, layout.zoneOffset));
  // Five characters, unterminated when all five are used.
  char name[kZoneNameBytes + 1] = {};
  std::memcpy(name, buffer + layout.zoneName.offset, kZoneNameBytes);
  if (std::strcmp(name, kNoZoneName) != 0) zoneName.SetText(name);
  return true;
}

OLADateTimeBase OLADateTimeBase::Copy() const { return OLADateTimeBase(*this); }

char* OLADateTimeBase::TextBuffer() {
  if (textBuffer_ == nullptr) {
    textBuffer_ = static_cast<char*>(OLAHeap::Allocate(kTextBufferSize));
    if (textBuffer_ != nullptr) std::memset(textBuffer_, 0, kTextBufferSize);
  }
  return textBuffer_;
}

bool OLADateTimeBase::ParseDigits(const char* text, std::uint16_t& out, int exactCount, int width) {
  if (text == nullptr) return false;
  unsigned value = 0;
  int digits = 0;
  for (const char* p = text; *p != '\0' && digits < 5; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = (value * 10 + static_cast<unsigned>(*p - '0')) & 0xFFFFu;
    ++digits;
  }
  if (exactCount > 0 && digits != exactCount) return false;
  for (int missing = width - digits; missing > 0; --missing) value = (value * 10) & 0xFFFFu;
  out = static_cast<std::uint16_t>(value);
  return true;
}

bool OLADateTimeBase::ParseTime(const char* text) {
  Reset();
  if (text == nullptr) return false;
  WorkCopy copy(text, kTimeCopyMinimum);
  char* const s = copy.data();
  if (s == nullptr) return false;

  if (char* bracket = std::strchr(s, '[')) {
    if (!ParseZone(bracket)) return false;
    copy.CutAt(static_cast<std::size_t>(bracket - s));
  } else if (std::strpbrk(s, "-:") != nullptr) {
    return false;
  }

  // Slots from the right, cutting behind each so every slot is read on its own.
  if (s[6] == '.') {
    if (!ParseDigits(s + 7, millisecond, 0, 3)) return false;
    copy.CutAt(6);
  }
  const struct {
    std::size_t position;
    std::uint16_t* field;
  } slots[] = {{4, &second}, {2, &minute}, {0, &hour}};
  for (const auto& slot : slots) {
    if (s[slot.position] == '\0') continue;
    if (!ParseDigits(s + slot.position, *slot.field, 0, 2)) return false;
    copy.CutAt(slot.position);
  }
  return IsTimeValid();
}

bool OLADateTimeBase::ParseZone(const char* text) {
  if (text == nullptr || *text == '\0') return true;
  if (text[0] != '[' || text[1] == ':') return false;

  const char* p = text + 1;
  bool negative = false;
  int offset = 0;
  for (; *p != '\0' && *p != ':' && *p != ']'; ++p) {
    if (*p == '-') {
      if (negative) return false;
      negative = true;
    } else if (*p >= '0' && *p <= '9') {
      offset = offset * 10 + (*p - '0');
      if (offset > kZoneOffsetCeiling) offset = kZoneOffsetCeiling;
    } else {
      return false;
    }
  }

  char name[4] = {};
  if (*p == ':') {
    ++p;
    for (int i = 0; i < 3 && p[i] != '\0' && p[i] != ']'; ++i) name[i] = p[i];
  }
  return SetZone(name, static_cast<std::int16_t>(negative ? -offset : offset));
}

char* OLADateTimeBase::WriteDigits(char* at, unsigned value, int width) {
  char digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int pad = width - count; pad > 0; --pad) *at++ = '0';
  while (count > 0) *at++ = digits[--count];
  return at;
}

char* OLADateTimeBase::WriteSigned(char* at, int value, bool plus, int width) {
  if (value < 0) {
    *at++ = '-';
  } else if (plus) {
    *at++ = '+';
  }
  const unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  return WriteDigits(at, magnitude, width);
}

bool OLADateTimeBase::StoreText(OLAString& out, const char* head, bool withName) const {
  if (!out.SetText(head)) return false;
  if (!withName) return true;
  out.Append(zoneName.GetText());
  out.Append("]");
  // A failed append leaves the output empty.
  return out.GetLength() > 0;
}
