// OLATime: the time-of-day reader and its text form.

#include "ola/OLATime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "ola/OLAHeap.h"

namespace {

std::string Fields(const OLADateTimeBase& v) {
  char text[96];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u [%d:%s]", v.year, v.month, v.day, v.hour,
                v.minute, v.second, v.millisecond, v.zoneOffset, v.zoneName.GetText());
  return text;
}

std::string TextOf(const OLATime& v) {
  OLAString out;
  return v.ToText(out) ? out.GetText() : "<refused>";
}

}  // namespace

// Catches slots read from the wrong positions, short slots not filled from the right, the
// point or a zone accepted in the wrong place, and out-of-range fields let through.
TEST(OLATimeParse, ParseTimeTable) {
  const struct {
    const char* text;
    bool accepted;
    const char* expected;  // hh:mm:ss.mmm [offset:name]
  } rows[] = {
      {"123000", true, "12:30:00.000 [0:]"},
      {"1230", true, "12:30:00.000 [0:]"},
      {"123", true, "12:30:00.000 [0:]"},
      {"1", true, "10:00:00.000 [0:]"},
      {"", true, "00:00:00.000 [0:]"},
      {"093015.5", true, "09:30:15.500 [0:]"},
      {"093015.12", true, "09:30:15.120 [0:]"},
      {"093015.123", true, "09:30:15.123 [0:]"},
      {"093015.", true, "09:30:15.000 [0:]"},
      {"1230[-5:EST]", true, "12:30:00.000 [-5:EST]"},
      {"1200[5-]", true, "12:00:00.000 [-5:]"},
      {"1200[-5:EASTERN]", true, "12:00:00.000 [-5:EAS]"},
      {"235959.999[12:NZS]", true, "23:59:59.999 [12:NZS]"},
      // A zone after a short time: the characters behind the cut are not taken for slots.
      {"12[-5]", true, "12:00:00.000 [-5:]"},
      {"[-5:EST]", true, "00:00:00.000 [-5:EST]"},
      {"25", false, "25:00:00.000 [0:]"},
      {"1260", false, "12:60:00.000 [0:]"},
      {"120060", false, "12:00:60.000 [0:]"},
      {"120000.1234", false, "12:00:00.1234 [0:]"},
      {"12:30", false, "00:00:00.000 [0:]"},
      {"12-30", false, "00:00:00.000 [0:]"},
      {"0930.5", false, "00:00:00.000 [0:]"},
      {"1200[+5]", false, "00:00:00.000 [0:]"},
      {"1200[-13]", false, "12:00:00.000 [-13:]"},
      {"1200[14:LIN]", true, "12:00:00.000 [14:LIN]"},
      {"1200[15]", false, "12:00:00.000 [15:]"},
      {"1200[65531]", false, "12:00:00.000 [9999:]"},
      {"12a0", false, "00:00:00.000 [0:]"},
      {"1200[:EST]", false, "00:00:00.000 [0:]"},
  };
  for (const auto& row : rows) {
    OLATime v(1999, 9, 9, 9, 9, 9, 9);
    v.SetZone("OLD", 9);
    EXPECT_EQ(v.SetFromText(row.text), row.accepted) << row.text;
    EXPECT_EQ(Fields(v), std::string("0000-00-00 ") + row.expected) << row.text;
  }
  OLATime v;
  EXPECT_FALSE(v.ParseTime(nullptr));
}

// Catches the text constructor reading another form, and the seven-field constructor
// validating or dropping a field.
TEST(OLATimeValue, Constructors) {
  EXPECT_EQ(Fields(OLATime("093015.5[-5:EST]")), "0000-00-00 09:30:15.500 [-5:EST]");
  EXPECT_EQ(Fields(OLATime("99")), "0000-00-00 99:00:00.000 [0:]");
  EXPECT_EQ(Fields(OLATime(2024, 5, 7, 25, 61, 62, 1000)), "2024-05-07 25:61:62.1000 [0:]");
  EXPECT_EQ(Fields(OLATime()), "0000-00-00 00:00:00.000 [0:]");
  OLATime original("101010.1[3:ABC]");
  const OLATime copy = original.Copy();
  EXPECT_EQ(Fields(copy), Fields(original));
}

// Catches a time text that does not read back: every part it writes, or leaves out, must come
// back through SetFromText as it was.
TEST(OLATimeText, ToTextFormsAndRoundTrip) {
  const struct {
    std::uint16_t hour, minute, second, millisecond;
    std::int16_t offset;
    const char* name;
    const char* text;
  } rows[] = {
      {9, 30, 15, 0, 0, "", "093015"},
      {0, 0, 0, 0, 0, "", "000000"},
      {9, 30, 15, 500, 0, "", "093015.500"},
      {9, 30, 15, 5, 0, "", "093015.005"},
      {13, 22, 0, 124, -5, "EST", "132200.124[-5:EST]"},
      {13, 22, 0, 0, -5, "", "132200[-5]"},
      {12, 0, 0, 0, 0, "UTC", "120000[0:UTC]"},
      {23, 59, 59, 999, 12, "NZS", "235959.999[12:NZS]"},
  };
  for (const auto& row : rows) {
    OLATime v(0, 0, 0, row.hour, row.minute, row.second, row.millisecond);
    v.SetZone(row.name, row.offset);
    EXPECT_EQ(TextOf(v), row.text);
    OLATime back("");
    back.SetZone("OLD", 9);
    EXPECT_TRUE(back.SetFromText(row.text)) << row.text;
    EXPECT_EQ(Fields(back), Fields(v)) << row.text;
  }
}

// Catches a time text written for an invalid time, or an output changed on refusal.
TEST(OLATimeText, InvalidTimeOrFailedStoreIsRefused) {
  OLATime late(0, 0, 0, 24, 0, 0, 0);
  OLATime farEast(0, 0, 0, 12, 0, 0, 0);
  farEast.zoneOffset = 15;
  for (const OLATime& v : {late, farEast}) {
    OLAString kept("kept");
    EXPECT_FALSE(v.ToText(kept));
    EXPECT_STREQ(kept.GetText(), "kept");
  }
  OLATime named(0, 0, 0, 12, 0, 0, 0);
  named.SetZone("EST", -5);
  OLAString out;
  bool written = true;
  {
    OLAHeap::ScopedFailure failure(1);
    written = named.ToText(out);
  }
  EXPECT_FALSE(written) << out.GetText();
}
