// Calendar rules, automation dates, text forms, comparison, durations and the byte form of
// OLADateTime. Zone-dependent behaviour is in OLADateTimeZone_test.cpp, the readers in
// OLADateTimeParse_test.cpp.

#include "ola/OLADateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "ola/OLAHeap.h"

namespace {

// Independent reference: days since 1 January 1970 of a proleptic Gregorian date, by counting
// eras of 400 years with March-based years (so the leap day falls at the end of the year).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;                                    // [0, 399]
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;  // [0, 365]
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;            // [0, 146096]
  return era * 146097 + doe - 719468;
}
constexpr std::int64_t kUnixEpochAsOleDate = 25569;  // 1 January 1970 as an automation date

std::string Fields(const OLADateTimeBase& v) {
  char text[64];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u", v.year, v.month, v.day, v.hour, v.minute,
                v.second, v.millisecond);
  return text;
}

std::string TextOf(const OLADateTime& v) {
  OLAString out;
  return v.ToText(out) ? out.GetText() : "<refused>";
}

std::string CompactOf(const OLADateTime& v) {
  OLAString out;
  return v.ToCompactText(out) ? out.GetText() : "<refused>";
}

unsigned DaysIn(std::int64_t y, unsigned m) {
  static const unsigned kLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kLength[m - 1];
}

}  // namespace

// Catches any slip in the cycle/century/span/year split or the cumulative month table, and any
// asymmetry between the two directions: every supported day, both ways, against the reference.
TEST(OLADateTimeCalendar, EveryDayFromYear100To9999RoundTripsAgainstReference) {
  std::int64_t y = 100;
  unsigned m = 1;
  unsigned d = 1;
  int failures = 0;
  for (std::int32_t serial = -657434; serial <= 2958465 && failures < 5; ++serial) {
    ASSERT_EQ(DaysFromCivil(y, m, d) + kUnixEpochAsOleDate, serial) << y << "-" << m << "-" << d;
    OLADateTime v;
    v.hour = 7;  // must be overwritten
    if (!v.FromOleDate(serial) || v.year != y || v.month != m || v.day != d || v.hour != 0 || v.minute != 0 ||
        v.second != 0) {
      ADD_FAILURE() << "FromOleDate(" << serial << ") gave " << Fields(v) << ", expected " << y << "-" << m << "-" << d;
      ++failures;
    }
    double back = 0.5;
    if (!v.ToOleDate(back) || back != serial) {
      ADD_FAILURE() << "ToOleDate of " << Fields(v) << " gave " << back << ", expected " << serial;
      ++failures;
    }
    if (++d > DaysIn(y, m)) {
      d = 1;
      if (++m > 12) {
        m = 1;
        ++y;
      }
    }
  }
  EXPECT_EQ(y, 10000) << "the walk must end just after 31 December 9999";
}

// Catches a wrong leap rule: century years are leap only when divisible by 400.
TEST(OLADateTimeCalendar, LeapYearsAndMonthLengths) {
  const struct {
    std::uint16_t year;
    bool leap;
  } years[] = {{1900, false}, {2000, true}, {2024, true}, {2023, false}, {2100, false}, {1600, true}, {4, true}};
  for (const auto& row : years) {
    EXPECT_EQ(OLADateTimeBase::IsLeapYear(row.year), row.leap) << row.year;
    EXPECT_EQ(OLADateTimeBase::DaysInMonth(2, row.year), row.leap ? 29 : 28) << row.year;
  }
  EXPECT_EQ(OLADateTimeBase::DaysInMonth(4, 2023), 30);
  EXPECT_EQ(OLADateTimeBase::DaysInMonth(12, 2023), 31);
  OLADateTime v(2024, 2, 1, 0, 0, 0, 0);
  EXPECT_EQ(v.DaysInMonth(), 29);
}

// Catches validity tests that let an impossible day or time field through, or refuse a real one.
TEST(OLADateTimeCalendar, DateAndTimeValidity) {
  const struct {
    std::uint16_t year, month, day;
    bool valid;
  } dates[] = {{1900, 2, 29, false}, {2000, 2, 29, true},  {2023, 4, 31, false}, {2023, 4, 30, true},
               {2023, 0, 1, false},  {2023, 13, 1, false}, {2023, 1, 0, false},  {0, 1, 1, true}};
  for (const auto& row : dates) {
    OLADateTime v(row.year, row.month, row.day, 0, 0, 0, 0);
    EXPECT_EQ(v.IsDateValid(), row.valid) << Fields(v);
  }
  EXPECT_FALSE(OLADateTime().IsDateValid()) << "a default value has month 0";

  const struct {
    std::uint16_t hour, minute, second, millisecond;
    std::int16_t offset;
    bool valid;
  } times[] = {{23, 59, 59, 999, 12, true}, {24, 0, 0, 0, 0, false}, {0, 60, 0, 0, 0, false},  {0, 0, 60, 0, 0, false},
               {0, 0, 0, 1000, 0, false},   {0, 0, 0, 0, -12, true}, {0, 0, 0, 0, -13, false}, {0, 0, 0, 0, 13, true},
               {0, 0, 0, 0, 14, true},      {0, 0, 0, 0, 15, false}};
  for (const auto& row : times) {
    OLADateTime v(2024, 1, 1, row.hour, row.minute, row.second, row.millisecond);
    v.zoneOffset = row.offset;
    EXPECT_EQ(v.IsTimeValid(), row.valid) << Fields(v) << " offset " << row.offset;
  }
}

// Catches an off-by-one around the leap day and missing refusals at the year's ends.
TEST(OLADateTimeCalendar, SetDayOfYear) {
  const struct {
    std::uint16_t dayOfYear, year;
    bool accepted;
    std::uint16_t month, day;
  } rows[] = {{1, 2023, true, 1, 1},  {59, 2024, true, 2, 28},   {60, 2024, true, 2, 29},   {61, 2024, true, 3, 1},
              {60, 2023, true, 3, 1}, {365, 2023, true, 12, 31}, {366, 2024, true, 12, 31}, {366, 2023, false, 9, 9},
              {0, 2023, false, 9, 9}, {32, 1900, true, 2, 1}};
  for (const auto& row : rows) {
    OLADateTime v(1999, 9, 9, 0, 0, 0, 0);
    EXPECT_EQ(v.SetDayOfYear(row.dayOfYear, row.year), row.accepted) << row.dayOfYear << "/" << row.year;
    EXPECT_EQ(v.month, row.month) << row.dayOfYear << "/" << row.year;
    EXPECT_EQ(v.day, row.day) << row.dayOfYear << "/" << row.year;
    EXPECT_EQ(v.year, 1999) << "the year field is not changed";
  }
}

// Catches wrong rounding of the time of day and wrong handling of the fraction of negative dates.
TEST(OLADateTimeOleDate, KnownDatesAndTimes) {
  const struct {
    double date;
    const char* expected;
  } rows[] = {
      {45419.5, "2024-05-07 12:00:00"},         {0.0, "1899-12-30 00:00:00"},        {0.99999, "1899-12-30 23:59:59"},
      {0.999999, "1899-12-31 00:00:00"},        {60.0, "1900-02-28 00:00:00"},       {61.0, "1900-03-01 00:00:00"},
      {-657434.0, "0100-01-01 00:00:00"},       {2958465.0, "9999-12-31 00:00:00"},  {-1.25, "1899-12-29 06:00:00"},
      {-0.25, "1899-12-30 06:00:00"},           {-1.9999999, "1899-12-30 00:00:00"}, {42535.75, "2016-06-14 18:00:00"},
      {2958464.9999999, "9999-12-31 00:00:00"},
  };
  for (const auto& row : rows) {
    OLADateTime v;
    v.millisecond = 321;
    v.zoneOffset = -5;
    ASSERT_TRUE(v.FromOleDate(row.date)) << row.date;
    EXPECT_EQ(Fields(v), std::string(row.expected) + ".321") << row.date;
    EXPECT_EQ(v.zoneOffset, -5) << "the zone is not touched";
  }
}

// Catches a range test that lets 1 January 10000 or 31 December 99 through, or changes the value
// on refusal.
TEST(OLADateTimeOleDate, OutOfRangeIsRefusedWithoutChange) {
  for (double date : {2958466.0, 2958465.5, -657434.5, -657435.0, 1e300, -1e300, std::nan("")}) {
    OLADateTime v(2001, 2, 3, 4, 5, 6, 7);
    EXPECT_FALSE(v.FromOleDate(date)) << date;
    EXPECT_EQ(Fields(v), "2001-02-03 04:05:06.007") << date;
  }
}

// Catches truncation instead of rounding, or rounding at the wrong point, on both sides of zero:
// half a second before each boundary stays, half a second after goes to the next second.
TEST(OLADateTimeOleDate, HalfSecondBoundaries) {
  const double kEps = 0.001;  // seconds; far above the double's resolution at these magnitudes
  for (std::int32_t day : {0, 1, 45419, 2958464, -1, -2, -657433}) {
    for (std::int32_t s : {0, 1, 59, 3599, 43199, 86398, 86399}) {
      for (bool after : {false, true}) {
        const double offset = (s + 0.5 + (after ? kEps : -kEps)) / 86400.0;
        const double date = day >= 0 ? day + offset : day - offset;
        OLADateTime v;
        ASSERT_TRUE(v.FromOleDate(date)) << date;
        std::int64_t expectedSecond = s + (after ? 1 : 0);
        std::int64_t expectedDay = day;
        if (expectedSecond == 86400) {
          // The next midnight is the next calendar day, for negative dates as well.
          expectedSecond = 0;
          expectedDay = day + 1;
        }
        OLADateTime dayOnly;
        ASSERT_TRUE(dayOnly.FromOleDate(static_cast<double>(expectedDay)));
        EXPECT_EQ(v.year * 10000 + v.month * 100 + v.day, dayOnly.year * 10000 + dayOnly.month * 100 + dayOnly.day)
            << "date " << date << " gave " << Fields(v);
        EXPECT_EQ(v.hour * 3600 + v.minute * 60 + v.second, expectedSecond) << "date " << date << " gave " << Fields(v);
      }
    }
  }
}

// Catches a time added to negative days instead of subtracted (or the reverse), and refusals
// that let an impossible field through.
TEST(OLADateTimeOleDate, ToOleDateOfFieldsAndRefusals) {
  const struct {
    OLADateTime value;
    double expected;
  } rows[] = {{OLADateTime(1899, 12, 31, 0, 0, 0, 0), 1.0},
              {OLADateTime(1899, 12, 29, 6, 0, 0, 0), -1.25},
              {OLADateTime(1899, 12, 30, 18, 0, 0, 0), 0.75},
              {OLADateTime(2016, 6, 14, 18, 0, 0, 999), 42535.75},
              {OLADateTime(9999, 12, 31, 0, 0, 0, 0), 2958465.0}};
  for (const auto& row : rows) {
    double out = 0;
    ASSERT_TRUE(row.value.ToOleDate(out)) << Fields(row.value);
    EXPECT_DOUBLE_EQ(out, row.expected) << Fields(row.value);
  }
  // Every negative day with a fraction comes back as it went in.
  for (double date : {-1.25, -2.5, -100.75, -657433.125}) {
    OLADateTime v;
    double out = 0;
    ASSERT_TRUE(v.FromOleDate(date) && v.ToOleDate(out)) << date;
    EXPECT_DOUBLE_EQ(out, date);
  }

  const OLADateTime refused[] = {OLADateTime(10000, 1, 1, 0, 0, 0, 0), OLADateTime(2024, 0, 1, 0, 0, 0, 0),
                                 OLADateTime(2024, 13, 1, 0, 0, 0, 0), OLADateTime(2023, 2, 29, 0, 0, 0, 0),
                                 OLADateTime(2024, 1, 0, 0, 0, 0, 0),  OLADateTime(2024, 1, 1, 24, 0, 0, 0),
                                 OLADateTime(2024, 1, 1, 0, 60, 0, 0), OLADateTime(2024, 1, 1, 0, 0, 60, 0)};
  for (const auto& v : refused) {
    double out = 123.0;
    EXPECT_FALSE(v.ToOleDate(out)) << Fields(v);
    EXPECT_EQ(out, 123.0) << Fields(v);
  }
}

// Catches wrong omission rules (when the time, millisecond and zone parts appear) and wrong
// number formats in both text forms.
TEST(OLADateTimeText, FullAndCompactForms) {
  const struct {
    std::uint16_t hour, minute, second, millisecond;
    std::int16_t offset;
    const char* name;
    const char* text;
    const char* compact;
  } rows[] = {
      {13, 22, 0, 124, -5, "EST", "20240507132200.124[-5:EST]", "20240507T132200-0500"},
      {13, 22, 0, 0, 0, "", "20240507132200", "20240507T132200+0000"},
      {0, 0, 0, 500, 0, "", "20240507000000.500", "20240507"},
      {0, 0, 0, 0, 0, "", "20240507", "20240507"},
      {0, 0, 0, 0, -5, "", "20240507000000.000[-5]", "20240507T000000-0500"},
      {9, 30, 0, 0, 0, "EST", "20240507093000", "20240507T093000+0000"},
      {23, 59, 59, 7, 12, "NZS", "20240507235959.007[12:NZS]", "20240507T235959+1200"},
      {1, 2, 3, 0, -12, "", "20240507010203.000[-12]", "20240507T010203-1200"},
      {12, 0, 0, 0, 13, "", "20240507120000.000[13]", "20240507T120000+1300"},
      {12, 0, 0, 0, 14, "LIN", "20240507120000.000[14:LIN]", "20240507T120000+1400"},
  };
  for (const auto& row : rows) {
    OLADateTime v(2024, 5, 7, row.hour, row.minute, row.second, row.millisecond);
    v.SetZone(row.name, row.offset);
    EXPECT_EQ(TextOf(v), row.text);
    EXPECT_EQ(CompactOf(v), row.compact);
  }
  EXPECT_EQ(TextOf(OLADateTime(100, 1, 1, 0, 0, 0, 0)), "01000101") << "the year keeps four digits";
}

// Catches a text operation that writes (or clears) the output for a value it refuses.
TEST(OLADateTimeText, InvalidValueLeavesOutputUntouched) {
  OLADateTime invalidTime(2024, 5, 7, 0, 0, 0, 0);
  invalidTime.zoneOffset = -13;
  for (const OLADateTime& v : {OLADateTime(), OLADateTime(2023, 2, 29, 0, 0, 0, 0), invalidTime}) {
    OLAString empty;
    EXPECT_FALSE(v.ToCompactText(empty));
    EXPECT_EQ(empty.GetLength(), 0);
    OLAString kept("kept");
    EXPECT_FALSE(v.ToText(kept));
    EXPECT_FALSE(v.ToCompactText(kept));
    EXPECT_STREQ(kept.GetText(), "kept");
  }
}

// Catches a text form reported as written when the heap refused to store it.
TEST(OLADateTimeText, AllocationFailureIsReported) {
  OLADateTime v(2024, 5, 7, 13, 22, 0, 124);
  v.SetZone("EST", -5);
  for (long successes : {0L, 1L}) {
    OLAString out;
    bool written = true;
    {
      OLAHeap::ScopedFailure failure(successes);
      written = v.ToText(out);
    }
    EXPECT_FALSE(written) << "after " << successes << " allocations: " << out.GetText();
  }
}

// Catches instants taken without the zone offset, 32-bit overflow of the difference, and
// milliseconds ignored on equal seconds.
TEST(OLADateTimeCompare, OrdersByInstantThenMillisecond) {
  OLADateTime a(2024, 5, 7, 10, 0, 0, 0);
  a.SetZone("EST", -5);
  OLADateTime b(2024, 5, 7, 15, 0, 0, 0);  // the same instant at UTC
  EXPECT_TRUE(a.IsEqual(b));
  EXPECT_TRUE(a.IsLessOrEqual(b) && a.IsGreaterOrEqual(b) && !a.IsNotEqual(b));

  OLADateTime c(2024, 5, 7, 15, 0, 0, 250);
  EXPECT_EQ(c.Compare(b), 250);
  EXPECT_EQ(b.Compare(c), -250);
  EXPECT_TRUE(b.IsLess(c) && c.IsGreater(b));

  OLADateTime early(1902, 1, 1, 0, 0, 0, 0);
  OLADateTime late(2037, 12, 31, 23, 59, 59, 0);
  late.zoneOffset = -12;  // the two instants lie more than 2^31 seconds apart
  EXPECT_EQ(early.Compare(late), -1);
  EXPECT_EQ(late.Compare(early), 1);
}

// Catches comparisons outside the chosen year range (1902-2037) that pretend to order values.
TEST(OLADateTimeCompare, OutsideYearRangeGivesMinusOne) {
  OLADateTime inside(2000, 1, 1, 0, 0, 0, 0);
  for (std::uint16_t y : {1901, 2038, 9999}) {
    OLADateTime outside(y, 1, 1, 0, 0, 0, 0);
    EXPECT_EQ(outside.Compare(inside), -1) << y;
    EXPECT_EQ(inside.Compare(outside), -1) << y;
    EXPECT_EQ(outside.Compare(outside), -1) << y;
  }
}

// Catches carries that skip a field, double-carry, or carry at the wrong month length.
TEST(OLADateTimeDuration, AddsFieldsWithOneCarryEach) {
  const struct {
    OLADateTime start, duration;
    bool result;
    const char* expected;
  } rows[] = {
      {OLADateTime(2024, 1, 30, 0, 0, 0, 0), OLADateTime(0, 0, 5, 0, 0, 0, 0), true, "2024-02-04 00:00:00.000"},
      {OLADateTime(2024, 1, 1, 10, 59, 59, 999), OLADateTime(0, 0, 0, 0, 0, 0, 1), true, "2024-01-01 11:00:00.000"},
      {OLADateTime(2023, 12, 31, 23, 59, 59, 999), OLADateTime(0, 0, 0, 0, 0, 0, 1), true, "2024-01-01 00:00:00.000"},
      // February carries at 28 days even in a leap year.
      {OLADateTime(2024, 2, 28, 0, 0, 0, 0), OLADateTime(0, 0, 1, 0, 0, 0, 0), true, "2024-03-01 00:00:00.000"},
      {OLADateTime(2024, 11, 15, 0, 0, 0, 0), OLADateTime(1, 3, 0, 0, 0, 0, 0), true, "2026-02-15 00:00:00.000"},
      {OLADateTime(9999, 12, 31, 23, 0, 0, 0), OLADateTime(0, 0, 0, 1, 0, 0, 0), false, "9999-01-01 00:00:00.000"},
      // No calendar month to carry at: the day sum stays.
      {OLADateTime(0, 0, 0, 23, 0, 0, 0), OLADateTime(0, 0, 0, 2, 0, 0, 0), true, "0000-00-01 01:00:00.000"},
  };
  for (const auto& row : rows) {
    OLADateTime v = row.start;
    EXPECT_EQ(v.AddDuration(row.duration), row.result) << Fields(row.start) << " + " << Fields(row.duration);
    EXPECT_EQ(Fields(v), row.expected) << Fields(row.start) << " + " << Fields(row.duration);
  }
}

// Catches field offsets or widths of any version, the little-endian order, the "***" rule, and a
// reported size that covers bytes never written.
TEST(OLADateTimeBytes, WritesVersionThreeAndReadsAllVersions) {
  OLADateTime v(2024, 5, 7, 13, 22, 59, 999);
  v.SetZone("EST", -5);
  unsigned char bytes[OLADateTimeBase::kByteFormSize];
  std::memset(bytes, 0xCC, sizeof bytes);
  std::uint32_t size = 0;
  v.ToBytes(bytes, size);
  const unsigned char expected[19] = {3,    0,    0xE8, 0x07, 5,   7,   13, 22, 59, 0xE7,
                                      0x03, 0xFB, 0xFF, 'E',  'S', 'T', 0,  0,  0};
  ASSERT_EQ(size, 19u);
  EXPECT_EQ(std::memcmp(bytes, expected, sizeof expected), 0);

  const struct {
    const char* label;
    unsigned char form[OLADateTimeBase::kMaxByteFormSize];
  } forms[] = {
      {"v1", {1, 0, 0xE8, 0x07, 5, 0, 7, 0, 13, 0, 22, 0, 59, 0, 0xE7, 0x03, 0xFB, 0xFF, 'E', 'S', 'T', 0, 0}},
      {"v2", {2, 0, 0xE8, 0x07, 5, 7, 13, 22, 59, 0xE7, 0xFB, 0xFF, 'E', 'S', 'T', 0, 0}},
      {"v3", {3, 0, 0xE8, 0x07, 5, 7, 13, 22, 59, 0xE7, 0x03, 0xFB, 0xFF, 'E', 'S', 'T', 0, 0}},
      {"v4", {4, 0, 0xE8, 0x07, 5, 7, 13, 22, 59, 0xE7, 0x03, 0xFB, 0xFF, 0x55, 0x55, 'E', 'S', 'T', 0, 0}},
  };
  for (const auto& row : forms) {
    OLADateTime read;
    ASSERT_TRUE(read.FromBytes(row.form)) << row.label;
    const std::uint16_t ms = row.label[1] == '2' ? 0xE7 : 999;  // version 2 keeps one byte
    EXPECT_EQ(Fields(read), Fields(OLADateTime(2024, 5, 7, 13, 22, 59, ms))) << row.label;
    EXPECT_EQ(read.zoneOffset, -5) << row.label;
    EXPECT_STREQ(read.zoneName.GetText(), "EST") << row.label;
  }
}

// Catches "***" stored or read as a real name, an overlong name spilling past its five bytes,
// and unknown versions read anyway.
TEST(OLADateTimeBytes, ZoneNameRulesAndRefusals) {
  // An empty name is stored as "***", which reads back as "leave the name alone".
  OLADateTime nameless(2024, 1, 1, 0, 0, 0, 0);
  unsigned char bytes[OLADateTimeBase::kByteFormSize];
  std::uint32_t size = 0;
  nameless.ToBytes(bytes, size);
  EXPECT_EQ(std::memcmp(bytes + 13, "***\0\0", 5), 0);
  OLADateTime target;
  target.SetZone("PST", -8);
  ASSERT_TRUE(target.FromBytes(bytes));
  EXPECT_STREQ(target.zoneName.GetText(), "PST");
  EXPECT_EQ(target.zoneOffset, 0);

  // Five characters fill the field without terminator; a longer name is cut.
  OLADateTime longName(2024, 1, 1, 0, 0, 0, 0);
  longName.SetZone("ABCDEFG", 1);
  longName.ToBytes(bytes, size);
  OLADateTime back;
  ASSERT_TRUE(back.FromBytes(bytes));
  EXPECT_STREQ(back.zoneName.GetText(), "ABCDE");

  // No buffer, or a version it does not know: nothing changes.
  nameless.ToBytes(nullptr, size);
  EXPECT_EQ(size, 0u);
  OLADateTime untouched(2001, 2, 3, 4, 5, 6, 7);
  EXPECT_FALSE(untouched.FromBytes(nullptr));
  for (std::uint16_t version : {0, 5, 0xFFFF}) {
    unsigned char form[OLADateTimeBase::kMaxByteFormSize] = {static_cast<unsigned char>(version & 0xFF),
                                                             static_cast<unsigned char>(version >> 8), 1, 2};
    EXPECT_FALSE(untouched.FromBytes(form)) << version;
  }
  EXPECT_EQ(Fields(untouched), "2001-02-03 04:05:06.007");
}

// Catches copies that share (and later double-free) the text buffer, or lose the zone.
TEST(OLADateTimeValue, CopiesTakeFieldsButNotTheTextBuffer) {
  OLADateTime v(2024, 5, 7, 1, 2, 3, 4);
  v.SetZone("EST", -5);
  char* buffer = v.TextBuffer();
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(v.TextBuffer(), buffer) << "created once, then kept";
  EXPECT_EQ(std::memcmp(buffer, std::string(32, '\0').data(), 32), 0);
  std::strcpy(buffer, "scratch");

  OLADateTime copy = v.Copy();
  OLADateTime assigned;
  assigned = v;
  for (OLADateTime* c : {&copy, &assigned}) {
    EXPECT_EQ(Fields(*c), Fields(v));
    EXPECT_STREQ(c->zoneName.GetText(), "EST");
    EXPECT_EQ(c->zoneOffset, -5);
    EXPECT_NE(c->TextBuffer(), buffer);
  }

  // Clear keeps millisecond and zone; Reset drops everything.
  v.Clear();
  EXPECT_EQ(Fields(v), "0000-00-00 00:00:00.004");
  EXPECT_EQ(v.zoneOffset, -5);
  v.Reset();
  EXPECT_EQ(Fields(v), "0000-00-00 00:00:00.000");
  EXPECT_EQ(v.zoneOffset, 0);
  EXPECT_EQ(v.zoneName.GetLength(), 0);

  OLADateTimeBase base;
  EXPECT_FALSE(base.SetFromText("20240507")) << "the base record has no text form";
}
