// XMLBuilder's date elements: compact date-time text, the local-zone stamp and the plain date.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <string>

#include "hostapp/varnel/VarnelSettings.h"
#include "ola/OLABuffer.h"
#include "tests/support/ScopedTimeZone.h"
#include "xml/OlaBuild.h"

namespace {

std::string Document(const XMLBuilder& builder) {
  const OLABuffer* buffer = builder.GetDocument();
  if (buffer == nullptr || buffer->GetLength() == 0) return std::string();
  return std::string(reinterpret_cast<const char*>(buffer->GetData()), buffer->GetLength());
}

// The element line at level 0 (no indentation there, whatever the switch says).
std::string Line(const std::string& text) { return "<D>" + text + "</D>\n"; }

class DateElements : public ::testing::Test {
 protected:
  void SetUp() override { Varnel::VarnelSettings::Reset(); }
  void TearDown() override { Varnel::VarnelSettings::Reset(); }
};

}  // namespace

// Catches a padded year, month or day without its leading zero, and a refused date written as
// anything but "00000".
TEST_F(DateElements, DateElementText) {
  const struct {
    double date;
    const char* text;
  } rows[] = {{42535.75, "20160614"}, {36526.0, "20000101"},   {0.0, "18991230"},    {-1.25, "18991229"},
              {-657434.0, "1000101"}, {2958465.0, "99991231"}, {2958466.0, "00000"}, {-657435.0, "00000"}};
  for (const auto& row : rows) {
    XMLBuilder builder(0, 256);
    EXPECT_EQ(builder.AddDateElement("D", row.date), 0) << row.date;
    EXPECT_EQ(Document(builder), Line(row.text)) << row.date;
  }
}

// Catches a time part written for midnight at offset 0, a missing "+0000", and a date out of
// range written as anything but an empty element. The computer's zone plays no part.
TEST_F(DateElements, DateTimeElementText) {
  ScopedTimeZone tz("America/New_York");
  KESTROVE_SKIP_UNKNOWN_ZONE(tz, "America/New_York");
  const struct {
    double date;
    const char* text;
  } rows[] = {{42535.75, "20160614T180000+0000"}, {42535.0, "20160614"}, {0.99999, "18991230T235959+0000"},
              {-1.25, "18991229T060000+0000"},    {2958466.0, ""},       {-1e9, ""}};
  for (const auto& row : rows) {
    XMLBuilder builder(0, 256);
    EXPECT_EQ(builder.AddDateTimeElement("D", row.date), 0) << row.date;
    EXPECT_EQ(Document(builder), Line(row.text)) << row.date;
  }
}

// Catches the local stamp skipped, taken without daylight saving or at the wrong instant, or
// written for a zone whose offset is 0; zones outside the table still give their offset, those
// east of +12 included, and each zone is read with today's offsets, not 1970's.
TEST_F(DateElements, LocalDateTimeElementText) {
  const struct {
    const char* zone;
    double date;
    const char* text;
  } rows[] = {
      {"America/New_York", 42535.75, "20160614T180000-0400"},
      {"America/New_York", 42535.0, "20160614T000000-0400"},
      {"America/New_York", 45292.5, "20240101T120000-0500"},
      {"America/Los_Angeles", 45292.5, "20240101T120000-0800"},
      {"Europe/Paris", 42535.75, "20160614T180000+0200"},
      {"Europe/Paris", 45292.5, "20240101T120000+0100"},
      {"UTC", 42535.75, "20160614T180000+0000"},
      {"UTC", 42535.0, "20160614"},
      // The hours after each change-over: local clock times, judged at their own instant.
      {"America/New_York", 45361.0 + 5.0 / 24, "20240310T050000-0400"},
      {"America/New_York", 45361.0 + 1.0 / 24, "20240310T010000-0500"},
      {"America/New_York", 45599.0 + 4.0 / 24, "20241103T040000-0500"},
      {"America/New_York", 45599.0 + 0.5 / 24, "20241103T003000-0400"},
      {"Europe/Paris", 45382.0 + 1.5 / 24, "20240331T013000+0100"},
      {"Europe/Paris", 45382.0 + 4.0 / 24, "20240331T040000+0200"},
      {"America/New_York", 2958466.0, ""},
      {"Pacific/Auckland", 45292.5, "20240101T120000+1300"},  // its summer
      {"Pacific/Auckland", 45474.5, "20240701T120000+1200"},
      {"Pacific/Kiritimati", 45292.5, "20240101T120000+1400"},
      {"Europe/London", 45292.5, "20240101T120000+0000"},  // +1 all year in 1970
      {"Asia/Singapore", 45292.5, "20240101T120000+0800"},
  };
  for (const auto& row : rows) {
    ScopedTimeZone tz(row.zone);
    KESTROVE_SKIP_UNKNOWN_ZONE(tz, row.zone);
    XMLBuilder builder(0, 256);
    EXPECT_EQ(builder.AddLocalDateTimeElement("D", row.date), 0) << row.zone << " " << row.date;
    EXPECT_EQ(Document(builder), Line(row.text)) << row.zone << " " << row.date;
  }
}

// Catches the date operations bypassing the builder's element step (level and indentation).
TEST_F(DateElements, WrittenAtTheCurrentLevel) {
  Varnel::VarnelSettings::SetSwitch("ZRSSettings", "NetworkAdapter.IndentXML", true);
  XMLBuilder builder(2, 256);
  builder.AddDateElement("D", 36526.0);
  builder.AddDateTimeElement("D", 36526.5);
  EXPECT_EQ(Document(builder), "    " + Line("20000101") + "    " + Line("20000101T120000+0000"));
}
