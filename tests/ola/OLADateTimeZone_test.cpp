// OLADateTime against the computer's time zone: 32-bit time values, the local bias, zone
// stamping and comparison across zones. Each test sets TZ itself (tzdata zones) and puts the
// previous setting back.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "ola/OLADateTime.h"
#include "tests/support/ScopedTimeZone.h"

namespace {

constexpr const char* kFiveWest = "EST5EDT";      // EST -5, EDT -4
constexpr const char* kOneEast = "Europe/Paris";  // +1, +2 in summer
constexpr const char* kUtc = "UTC";

std::string Fields(const OLADateTimeBase& v) {
  char text[96];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u [%d:%s]", v.year, v.month, v.day, v.hour,
                v.minute, v.second, v.millisecond, v.zoneOffset, v.zoneName.GetText());
  return text;
}

OLADateTime At(std::uint16_t y, std::uint16_t mo, std::uint16_t d, std::uint16_t h = 0, std::uint16_t mi = 0,
               std::uint16_t s = 0, std::int16_t offset = 0) {
  OLADateTime v(y, mo, d, h, mi, s, 0);
  v.zoneOffset = offset;
  return v;
}

constexpr std::int32_t kMin32 = -2147483647 - 1;
constexpr std::int32_t kMax32 = 2147483647;

}  // namespace

// Catches fields read at the computer's zone instead of their own offset, a wrong leap pattern
// before 1970, and values beyond 32 bits that wrap instead of reporting the error value.
TEST(OLADateTimeZone, ToUtcSecondsReadsFieldsAtTheirOwnOffsetInEveryZone) {
  const struct {
    OLADateTime value;
    std::int32_t expected;
  } rows[] = {
      {At(1970, 1, 1), 0},
      {At(1969, 12, 31, 23, 59, 59), -1},
      {At(1901, 1, 1), kMin32},
      {At(1901, 12, 31, 23, 59, 59), kMin32},
      {At(1902, 1, 1), -2145916800},
      {At(1960, 2, 29, 12), -310478400},
      {At(2024, 5, 7, 10, 0, 0, -5), 1715094000},  // 15:00 UTC
      {At(2024, 5, 7, 15), 1715094000},
      {At(2038, 1, 19, 3, 14, 7), kMax32},
      {At(2038, 1, 19, 3, 14, 8), kMin32},
      {At(2024, 1, 32), 1706745600},  // 1 February, carried as mktime carries
  };
  for (const char* zone : {kFiveWest, kOneEast, kUtc}) {
    ScopedTimeZone tz(zone);
    KESTROVE_SKIP_UNKNOWN_ZONE(tz, zone);
    for (const auto& row : rows) {
      EXPECT_EQ(row.value.ToUtcSeconds(), row.expected) << zone << " " << Fields(row.value);
    }
  }
}

// Catches a bias with the wrong sign or one that counts daylight saving.
TEST(OLADateTimeZone, LocalBiasIsStandardOffsetWestOfUtc) {
  const struct {
    const char* zone;
    std::int32_t bias;
  } rows[] = {{kFiveWest, 18000}, {kOneEast, -3600}, {kUtc, 0}, {"America/Los_Angeles", 28800}};
  for (const auto& row : rows) {
    ScopedTimeZone tz(row.zone);
    KESTROVE_SKIP_UNKNOWN_ZONE(tz, row.zone);
    EXPECT_EQ(OLADateTimeBase::LocalBias(), row.bias) << row.zone;
  }
}

// Catches the daylight column taken at the wrong offset, the table's standard names shifted by
// one, zones outside the table reported as found, and daylight saving judged at the wrong time.
TEST(OLADateTimeZone, SetLocalZoneStampsTheTableNames) {
  const struct {
    const char* zone;
    std::uint16_t month;
    const char* name;
    std::int16_t offset;
    bool found;
  } rows[] = {
      {kFiveWest, 1, "EST", -5, true},
      {kFiveWest, 7, "EDT", -4, true},
      {"America/Chicago", 1, "CST", -6, true},
      {"America/Chicago", 7, "CDT", -5, true},
      {"America/Denver", 1, "MST", -7, true},
      {"America/Denver", 7, "MDT", -6, true},
      {"America/Phoenix", 7, "MST", -7, true},  // no daylight saving
      {"America/Los_Angeles", 1, "PST", -8, true},
      {"America/Los_Angeles", 7, "PDT", -7, true},
      {"America/Halifax", 1, "---", -4, false},  // AST is in the table but not stamped
      {"America/Halifax", 7, "---", -3, false},
      {kOneEast, 1, "---", 1, false},
      {kOneEast, 7, "---", 2, false},
      {kUtc, 7, "---", 0, false},
  };
  for (const auto& row : rows) {
    ScopedTimeZone tz(row.zone);
    KESTROVE_SKIP_UNKNOWN_ZONE(tz, row.zone);
    OLADateTime v = At(2024, row.month, 15, 12);
    EXPECT_EQ(v.SetLocalZone(), row.found) << row.zone << " month " << row.month;
    EXPECT_STREQ(v.zoneName.GetText(), row.name) << row.zone << " month " << row.month;
    EXPECT_EQ(v.zoneOffset, row.offset) << row.zone << " month " << row.month;
    EXPECT_EQ(v.hour, 12) << "stamping does not move the clock fields";
  }
}

// Catches a zone's standard offset taken from its rules of 1970 (London, Lisbon and Dublin were
// on +1 all year then, Singapore on +7:30, Kiritimati on -10:40) instead of the year in question,
// Dublin's winter taken for daylight saving (the zone database marks it so, with a negative
// saving), offsets east of +12 refused, and winter and summer instants that do not read back.
TEST(OLADateTimeZone, ZonesAreReadWithTheOffsetsOfTheirYear) {
  constexpr std::int32_t kWinter2024 = 1705320000;  // 2024-01-15 12:00 UTC
  constexpr std::int32_t kSummer2024 = 1721044800;  // 2024-07-15 12:00 UTC
  constexpr std::int32_t kWinter1970 = 1252800;     // 1970-01-15 12:00 UTC
  const struct {
    const char* zone;
    std::int32_t t;
    std::int16_t offset;  // stamped by FromTimeValue and by SetLocalZone
    std::int32_t bias;    // LocalBias of the instant's year
  } rows[] = {
      {"Europe/London", kWinter2024, 0, 0},
      {"Europe/London", kSummer2024, 1, 0},
      {"Europe/London", kWinter1970, 1, -3600},
      {"Europe/Lisbon", kWinter2024, 0, 0},
      {"Europe/Lisbon", kSummer2024, 1, 0},
      {"Europe/Dublin", kWinter2024, 0, 0},
      {"Europe/Dublin", kSummer2024, 1, 0},
      {"Asia/Singapore", kWinter2024, 8, -28800},
      {"Asia/Singapore", kSummer2024, 8, -28800},
      {"Pacific/Kiritimati", kWinter2024, 14, -50400},
      {"Pacific/Kiritimati", kSummer2024, 14, -50400},
      {"Europe/Moscow", kWinter2024, 3, -10800},
      {"Europe/Moscow", kSummer2024, 3, -10800},
      {"Pacific/Auckland", kWinter2024, 13, -43200},
      {"Pacific/Auckland", kSummer2024, 12, -43200},
      {"Pacific/Tongatapu", kSummer2024, 13, -46800},
      {kFiveWest, kWinter2024, -5, 18000},
      {kFiveWest, kSummer2024, -4, 18000},
      {kOneEast, kWinter2024, 1, -3600},
      {kOneEast, kSummer2024, 2, -3600},
      {"Asia/Tokyo", kWinter2024, 9, -32400},
      {"Asia/Tokyo", kSummer2024, 9, -32400},
  };
  for (const auto& row : rows) {
    ScopedTimeZone tz(row.zone);
    KESTROVE_SKIP_UNKNOWN_ZONE(tz, row.zone);
    OLADateTime read;
    ASSERT_TRUE(read.FromTimeValue(row.t)) << row.zone << " " << row.t;
    EXPECT_EQ(read.zoneOffset, row.offset) << row.zone << " " << Fields(read);
    EXPECT_EQ(read.ToUtcSeconds(), row.t) << row.zone << " " << Fields(read);
    EXPECT_EQ(OLADateTimeBase::LocalBias(read.year), row.bias) << row.zone << " " << read.year;

    OLADateTime stamped = read;
    stamped.SetZone("", 0);
    stamped.AddSeconds(0);  // the same instant's UTC fields, at offset 0
    stamped.SetLocalZone();
    EXPECT_EQ(stamped.zoneOffset, row.offset) << row.zone << " " << Fields(stamped);
    OLAString compact;
    EXPECT_TRUE(read.ToCompactText(compact)) << row.zone << " " << Fields(read);
  }
}

// Catches daylight saving lost (or invented) for instants 32-bit time values cannot hold.
TEST(OLADateTimeZone, SetLocalZoneOutsideThirtyTwoBitRange) {
  ScopedTimeZone tz(kFiveWest);
  KESTROVE_SKIP_UNKNOWN_ZONE(tz, kFiveWest);
  const struct {
    OLADateTime value;
    const char* name;
  } rows[] = {{At(2050, 7, 15, 12), "EDT"}, {At(2050, 1, 15, 12), "EST"},  {At(2099, 7, 4), "EDT"},
              {At(1960, 7, 15, 12), "EDT"}, {At(1960, 12, 15, 12), "EST"}, {At(1901, 8, 1), "EDT"}};
  for (const auto& row : rows) {
    OLADateTime v = row.value;
    EXPECT_TRUE(v.SetLocalZone()) << Fields(row.value);
    EXPECT_STREQ(v.zoneName.GetText(), row.name) << Fields(row.value);
  }
}

// Catches a time value broken down at UTC, a wrong shift for negative values, and a zone
// stamped at the wrong instant around the daylight-saving change-over.
TEST(OLADateTimeZone, FromTimeValueGivesLocalTimeAndItsZone) {
  ScopedTimeZone tz(kFiveWest);
  KESTROVE_SKIP_UNKNOWN_ZONE(tz, kFiveWest);
  const struct {
    std::int32_t t;
    const char* expected;
  } rows[] = {
      {0, "1969-12-31 19:00:00.000 [-5:EST]"},          {-1, "1969-12-31 18:59:59.000 [-5:EST]"},
      {kMin32, "1901-12-13 15:45:52.000 [-5:EST]"},     {1715094000, "2024-05-07 11:00:00.000 [-4:EDT]"},
      {1710052200, "2024-03-10 01:30:00.000 [-5:EST]"},  // 06:30 UTC, before the change
      {1710055800, "2024-03-10 03:30:00.000 [-4:EDT]"},  // 07:30 UTC, just after it
      {1730611800, "2024-11-03 01:30:00.000 [-4:EDT]"},  // first 01:30 of the repeated hour
      {1730615400, "2024-11-03 01:30:00.000 [-5:EST]"},  // second 01:30
  };
  for (const auto& row : rows) {
    OLADateTime v;
    v.millisecond = 77;
    v.zoneOffset = 3;  // whatever the value held must not decide the stamp
    ASSERT_TRUE(v.FromTimeValue(row.t)) << row.t;
    EXPECT_EQ(Fields(v), row.expected) << row.t;
  }
}

// Catches any instant whose local reading and stamped zone do not lead back to it; before 1970
// the fields come from an instant whole 4-year spans later, so the stamp must too (a stamp
// judged in another year put summers of the 1960s in Paris at +2 on fields read at +1), and
// zones whose standard offset moved since 1970 are stamped with their offset of the year.
TEST(OLADateTimeZone, FromTimeValueRoundTripsThroughToUtcSeconds) {
  const struct {
    std::int32_t from, to;
  } spans[] = {
      {1704067200, 1740000000},  // 2024 and early 2025
      {-126230400, -94694400},   // 1966
  };
  // Zones of whole hours in both spans (Singapore and Kiritimati were not in 1966).
  for (const char* zone :
       {kFiveWest, kOneEast, kUtc, "Europe/London", "Europe/Dublin", "Europe/Lisbon", "Europe/Moscow"}) {
    ScopedTimeZone tz(zone);
    KESTROVE_SKIP_UNKNOWN_ZONE(tz, zone);
    int failures = 0;
    // Every 37 minutes: lands on both sides of every change-over.
    for (const auto& span : spans) {
      for (std::int32_t t = span.from; t < span.to && failures < 5; t += 37 * 60) {
        OLADateTime v;
        v.FromTimeValue(t);
        if (v.ToUtcSeconds() != t) {
          ADD_FAILURE() << zone << ": " << t << " read as " << Fields(v) << " gives " << v.ToUtcSeconds();
          ++failures;
        }
      }
    }
  }
}

// Catches AddSeconds that moves values by the computer's offset, keeps a stale zone, or keeps a
// millisecond the whole-second time value it goes through cannot hold.
TEST(OLADateTimeZone, AddSecondsMovesTheInstantAndClearsTheZone) {
  for (const char* zone : {kFiveWest, kOneEast, kUtc}) {
    ScopedTimeZone tz(zone);
    KESTROVE_SKIP_UNKNOWN_ZONE(tz, zone);
    const struct {
      OLADateTime value;
      std::int32_t seconds;
      const char* expected;
    } rows[] = {
        {At(2024, 5, 7, 10), 0, "2024-05-07 10:00:00.000 [0:]"},
        {At(2024, 5, 7, 10, 0, 0, -5), 60, "2024-05-07 15:01:00.000 [0:]"},
        {At(2024, 12, 31, 23, 59, 59), 1, "2025-01-01 00:00:00.000 [0:]"},
        {At(1970, 1, 1), -86400, "1969-12-31 00:00:00.000 [0:]"},
        {At(2024, 2, 28, 12), 86400, "2024-02-29 12:00:00.000 [0:]"},
    };
    for (const auto& row : rows) {
      OLADateTime v = row.value;
      v.millisecond = 250;
      v.zoneName.SetText(v.zoneOffset != 0 ? "EST" : "");
      EXPECT_TRUE(v.AddSeconds(row.seconds));
      EXPECT_EQ(Fields(v), row.expected) << zone << " " << Fields(row.value) << " + " << row.seconds;
    }
  }
}

// Catches comparison by clock fields instead of instants.
TEST(OLADateTimeZone, ValuesAtDifferentOffsetsCompareByInstant) {
  ScopedTimeZone tz(kOneEast);  // the computer's zone plays no part
  const OLADateTime fiveWest = At(2024, 5, 7, 10, 0, 0, -5);
  const OLADateTime sixWest = At(2024, 5, 7, 9, 0, 0, -6);
  EXPECT_TRUE(fiveWest.IsEqual(sixWest)) << fiveWest.Compare(sixWest);
  const OLADateTime sixWestLater = At(2024, 5, 7, 10, 0, 0, -6);
  EXPECT_TRUE(fiveWest.IsLess(sixWestLater));
  EXPECT_TRUE(sixWestLater.IsGreater(fiveWest));
}
