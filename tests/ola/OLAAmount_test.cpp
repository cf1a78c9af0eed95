#include "ola/OLAAmount.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Catches whole units and hundredths combined by concatenation instead of arithmetic.
TEST(OLAAmount, FromUnitsAndHundredths) {
  struct Case {
    std::int64_t whole;
    std::int32_t hundredths;
    const char* text;
  };
  const Case cases[] = {
      {12, 34, "12.34"},
      {-5, 25, "-4.75"},
      {-5, -25, "-5.25"},
      {0, -5, "-.05"},
      {0, 0, "0"},
      {7, 150, "8.5"},
      {INT64_MIN, 0, "-9223372036854775808"},
  };
  for (const Case& c : cases) {
    const OLAAmount a(c.whole, c.hundredths);
    EXPECT_STREQ(a.ToText(), c.text) << c.whole << ", " << c.hundredths;
    EXPECT_EQ(a.GetScale(), 2);
  }
}

// Catches truncation toward minus infinity, hundredths taken without the sign, or the hundredths
// of an amount with 27 or more places, whose multiplication by 100 wrapped the 96-bit magnitude.
TEST(OLAAmount, WholeUnitsAndHundredths) {
  struct Case {
    const char* text;
    std::int64_t whole;
    std::int32_t hundredths;
  };
  const Case cases[] = {
      {"12.345", 12, 34},
      {"-4.75", -4, -75},
      {"7", 7, 0},
      {"-0.05", 0, -5},
      {".9", 0, 90},
      {"1234567890123.01", 1234567890123, 1},
      {".3332832339999333683339999333", 0, 33},
      {"-9.999999999999999999999999999", -9, -99},
  };
  for (const Case& c : cases) {
    const OLAAmount a(c.text);
    EXPECT_EQ(a.WholeUnits(), c.whole) << c.text;
    EXPECT_EQ(a.Hundredths(), c.hundredths) << c.text;
  }
}

// Catches an amount that differs from the precision integer it was made from.
TEST(OLAAmount, BehavesAsThePrecisionIntegerItHolds) {
  const OLAPrecisionInteger p("-1,234.560");
  const OLAAmount a(p);
  EXPECT_TRUE(a.IsEqual(p));
  EXPECT_EQ(a.GetScale(), 3);
  EXPECT_STREQ(a.ToText(), "-1234.56");
  const OLAAmount sum = a.Plus(OLAAmount(1234, 56));
  EXPECT_TRUE(sum.IsZero());
  EXPECT_EQ(sum.GetSign(), 1);
  EXPECT_STREQ(OLAAmount().ToText(), "0");
  OLAPrecisionInteger* base = new OLAAmount("2.5");
  EXPECT_STREQ(base->ToText(), "2.5");
  delete base;  // through the base: the virtual destructor releases the text buffer
}

}  // namespace
