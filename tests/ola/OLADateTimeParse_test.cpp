// The readers of the date-time text forms: the digit slots, the full text, the zone suffix and
// the compact text, and the round trips from the writers back through them.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "ola/OLADateTime.h"
#include "ola/OLAHeap.h"

namespace {

std::string Fields(const OLADateTimeBase& v) {
  char text[96];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u [%d:%s]", v.year, v.month, v.day, v.hour,
                v.minute, v.second, v.millisecond, v.zoneOffset, v.zoneName.GetText());
  return text;
}

// A value with every field set, so a reader that forgets its Reset shows it.
OLADateTime Stale() {
  OLADateTime v(1999, 9, 9, 9, 9, 9, 9);
  v.SetZone("OLD", 9);
  return v;
}

}  // namespace

// Catches slots not filled from the right, digits past five read, and non-digits let through.
TEST(OLADateTimeParse, ParseDigitsFillsItsSlot) {
  const struct {
    const char* text;
    int exactCount;
    int width;
    bool accepted;
    std::uint16_t value;
  } rows[] = {
      {"5", 0, 2, true, 50},
      {"12", 0, 3, true, 120},
      {"5", 0, 3, true, 500},
      {"05", 0, 2, true, 5},
      {"", 0, 2, true, 0},
      {"123456", 0, 0, true, 12345},
      {"99999", 0, 0, true, 34463} /* 99999 kept to 16 bits */,
      {"12", 2, 2, true, 12},
      {"1", 2, 2, false, 0},
      {"1a", 0, 2, false, 0},
      {" 1", 0, 2, false, 0},
      {"-1", 0, 2, false, 0},
      {"7", 0, 5, true, 4464} /* 70000 kept to 16 bits */,
  };
  for (const auto& row : rows) {
    std::uint16_t out = 0xBEEF;
    EXPECT_EQ(OLADateTimeBase::ParseDigits(row.text, out, row.exactCount, row.width), row.accepted) << row.text;
    EXPECT_EQ(out, row.accepted ? row.value : 0xBEEF) << row.text;
  }
  std::uint16_t out = 1;
  EXPECT_FALSE(OLADateTimeBase::ParseDigits(nullptr, out, 0, 2));
}

// Catches accepted texts read into the wrong fields, malformed or impossible ones let through, and
// the offsets of the Pacific zones east of +12 refused.
TEST(OLADateTimeParse, ParseDateTimeTable) {
  const struct {
    const char* text;
    bool accepted;
    const char* expected;  // fields after the call, accepted or not
  } rows[] = {
      {"20240229", true, "2024-02-29 00:00:00.000 [0:]"},
      {"20240507132200.124[-5:EST]", true, "2024-05-07 13:22:00.124 [-5:EST]"},
      {"20240507[-5:EST]", true, "2024-05-07 00:00:00.000 [-5:EST]"},
      {"2024050712", true, "2024-05-07 12:00:00.000 [0:]"},
      {"20240507093015.5", true, "2024-05-07 09:30:15.500 [0:]"},
      {"01000101", true, "0100-01-01 00:00:00.000 [0:]"},
      {"20230229", false, "2023-02-29 00:00:00.000 [0:]"},
      {"20241301", false, "2024-13-01 00:00:00.000 [0:]"},
      {"2024-05-07", false, "0000-00-00 07:00:00.000 [0:]"},  // "07" is the hour, "5-" the day
      {"2024050", false, "0000-00-00 00:00:00.000 [0:]"},
      {"", false, "0000-00-00 00:00:00.000 [0:]"},
      {"2024 507", false, "0000-00-07 00:00:00.000 [0:]"},
      {"20240507250000", false, "0000-00-00 25:00:00.000 [0:]"},
      {"20240507120000[+5]", false, "0000-00-00 00:00:00.000 [0:]"},
      {"20240507120000[13]", true, "2024-05-07 12:00:00.000 [13:]"},
      {"20240507120000[14:LIN]", true, "2024-05-07 12:00:00.000 [14:LIN]"},
      {"20240507120000[15]", false, "0000-00-00 12:00:00.000 [15:]"},
  };
  for (const auto& row : rows) {
    OLADateTime v = Stale();
    EXPECT_EQ(v.ParseDateTime(row.text), row.accepted) << row.text;
    EXPECT_EQ(Fields(v), row.expected) << row.text;
  }
  OLADateTime v = Stale();
  EXPECT_FALSE(v.ParseDateTime(nullptr));
  EXPECT_EQ(Fields(v), "0000-00-00 00:00:00.000 [0:]");
}

// Catches the text constructor and SetFromText taking another reader than ParseDateTime.
TEST(OLADateTimeParse, TextConstructorAndSetFromTextUseTheFullForm) {
  OLADateTime built("20240507132200.124[-5:EST]");
  EXPECT_EQ(Fields(built), "2024-05-07 13:22:00.124 [-5:EST]");
  OLADateTime refused("20230229");
  EXPECT_EQ(Fields(refused), "2023-02-29 00:00:00.000 [0:]");
  OLADateTimeBase& base = built;
  EXPECT_TRUE(base.SetFromText("20240101"));
  EXPECT_EQ(Fields(built), "2024-01-01 00:00:00.000 [0:]");
}

// Catches a zone suffix read with the wrong sign rules or name length.
TEST(OLADateTimeParse, ParseZoneRules) {
  const struct {
    const char* text;
    bool accepted;
    std::int16_t offset;
    const char* name;
  } rows[] = {
      {"[-5:EST]", true, -5, "EST"},
      {"[5-]", true, -5, ""},
      {"[12]", true, 12, ""},
      {"[-5:EASTERN]", true, -5, "EAS"},
      {"[]", true, 0, ""},
      {"[", true, 0, ""},
      {"[-5", true, -5, ""},
      {"[-5:E", true, -5, "E"},
      {"[0:UTC]", true, 0, "UTC"},
      {"[+5]", false, 9, "OLD"},
      {"[--5]", false, 9, "OLD"},
      {"[-5-]", false, 9, "OLD"},
      {"[:EST]", false, 9, "OLD"},
      {"[5x]", false, 9, "OLD"},
      {"-5", false, 9, "OLD"},
      // A long digit run must not wrap the 16-bit offset back into range (65531 would be -5).
      {"[65531]", true, 9999, ""},
  };
  for (const auto& row : rows) {
    OLADateTime v = Stale();
    EXPECT_EQ(v.ParseZone(row.text), row.accepted) << row.text;
    EXPECT_EQ(v.zoneOffset, row.offset) << row.text;
    EXPECT_STREQ(v.zoneName.GetText(), row.name) << row.text;
    EXPECT_EQ(v.year, 1999) << "only the zone is read";
  }
  for (const char* nothing : {static_cast<const char*>(nullptr), ""}) {
    OLADateTime v = Stale();
    EXPECT_TRUE(v.ParseZone(nothing));
    EXPECT_EQ(Fields(v), Fields(Stale()));
  }
}

// Catches fixed positions read off by one, the sign or "T" tests skipped, or validation applied
// where the compact form takes the text unchecked.
TEST(OLADateTimeParse, ParseCompactTextTable) {
  const struct {
    const char* text;
    bool accepted;
    const char* expected;
  } rows[] = {
      {"20240507T132200-0500", true, "2024-05-07 13:22:00.000 [-5:]"},
      {"20240507t132200+05", true, "2024-05-07 13:22:00.000 [5:]"},
      {"20240507T132200+5", true, "2024-05-07 13:22:00.000 [50:]"},  // a lone digit fills the slot as tens
      {"20240507T132200-05:00", true, "2024-05-07 13:22:00.000 [-5:]"},
      {"20240507T132200", true, "2024-05-07 13:22:00.000 [0:]"},
      {"20240507", true, "2024-05-07 00:00:00.000 [0:]"},
      {"20241399", true, "2024-13-99 00:00:00.000 [0:]"},  // unchecked
      {"20241399T250000", true, "2024-13-99 25:00:00.000 [0:]"},
      {"20241399T000000+00", false, "2024-13-99 00:00:00.000 [0:]"},
      {"20240507X1200", false, "2024-05-07 00:00:00.000 [0:]"},
      {"20240507T1322", false, "2024-05-07 13:22:00.000 [0:]"},
      {"20240507T132200Z", false, "2024-05-07 13:22:00.000 [0:]"},
      {"20240507T132200-", false, "2024-05-07 13:22:00.000 [0:]"},
      {"20240507T132200+0x", false, "2024-05-07 13:22:00.000 [0:]"},
      {"2024050", false, "2024-05-00 00:00:00.000 [0:]"},
      {"2024x507", false, "2024-00-00 00:00:00.000 [0:]"},
      {"", false, "0000-00-00 00:00:00.000 [0:]"},
  };
  for (const auto& row : rows) {
    OLADateTime v = Stale();
    EXPECT_EQ(v.ParseCompactText(row.text), row.accepted) << row.text;
    EXPECT_EQ(Fields(v), row.expected) << row.text;
  }
  OLADateTime v = Stale();
  EXPECT_FALSE(v.ParseCompactText(nullptr));
}

// Catches a writer and reader that disagree on any field: every combination of the parts that
// the full text writes or leaves out goes out through ToText and back through SetFromText.
TEST(OLADateTimeParse, ToTextRoundTripsThroughSetFromText) {
  const struct { std::uint16_t hour, minute, second; } times[] = {{0, 0, 0}, {13, 22, 0}, {23, 59, 59}, {0, 0, 1}};
  for (const auto& date : {OLADateTime(2024, 2, 29, 0, 0, 0, 0), OLADateTime(100, 1, 1, 0, 0, 0, 0),
                           OLADateTime(9999, 12, 31, 0, 0, 0, 0)}) {
    for (const auto& time : times) {
      for (std::uint16_t ms : {0, 5, 120, 999}) {
        for (std::int16_t offset : {-12, -5, 0, 1, 12}) {
          for (const char* name : {"", "EST"}) {
            OLADateTime v(date.year, date.month, date.day, time.hour, time.minute, time.second, ms);
            v.SetZone(name, offset);
            OLAString text;
            ASSERT_TRUE(v.ToText(text)) << Fields(v);
            OLADateTime back = Stale();
            ASSERT_TRUE(back.SetFromText(text.GetText())) << text.GetText();
            // The full text writes the name only beside a non-zero offset.
            OLADateTime expected = v;
            if (offset == 0) expected.zoneName.Clear();
            EXPECT_EQ(Fields(back), Fields(expected)) << text.GetText();

            OLAString compact;
            ASSERT_TRUE(v.ToCompactText(compact));
            OLADateTime fromCompact;
            ASSERT_TRUE(fromCompact.ParseCompactText(compact.GetText())) << compact.GetText();
            expected.millisecond = 0;
            expected.zoneName.Clear();
            EXPECT_EQ(Fields(fromCompact), Fields(expected)) << compact.GetText();
          }
        }
      }
    }
  }
}

// Catches work copies sized for short texts: under the address sanitizer any overrun fails here.
TEST(OLADateTimeParse, LongTextsAreReadWithinTheirCopies) {
  const std::string digits(5000, '1');
  const struct {
    std::string text;
    bool accepted;
  } rows[] = {
      {"20240507" + digits, false},         // second slot 11111 > 59
      {"20240507120000." + digits, false},  // millisecond 11111
      {"20240507120000[-5:" + std::string(5000, 'X') + "]", true},
      {"20240507120000[" + digits + "]", false},  // offset held at its ceiling
      {std::string(40, '2'), false},
      {"2024050712" + std::string(25, ' ') + "[-5]", false},
  };
  for (const auto& row : rows) {
    OLADateTime v;
    EXPECT_EQ(v.ParseDateTime(row.text.c_str()), row.accepted) << row.text.substr(0, 40);
  }
}

// Catches a reader that goes on without its work copy when the heap refuses it.
TEST(OLADateTimeParse, RefusesWhenTheWorkCopyCannotBeMade) {
  OLADateTime v;
  {
    OLAHeap::ScopedFailure failure(0);
    EXPECT_FALSE(v.ParseDateTime("20240507132200"));
    EXPECT_FALSE(v.ParseTime("132200"));
  }
  EXPECT_TRUE(v.ParseDateTime("20240507132200"));
}
