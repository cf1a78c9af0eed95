// The C runtime helpers both builds print, stamp and read the environment with (on Windows over
// the platform's own runtime).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/Crt.h"
#include "tests/support/ScopedTimeZone.h"

namespace {

// Catches writing past the buffer, a missing NUL, or a wrong would-be length.
TEST(CrtSnprintf, TruncationAndMeasuring) {
  char buf[6] = {'#', '#', '#', '#', '#', '#'};
  EXPECT_EQ(11, CrtSnprintf(buf, 5, "%s", "hello world"));
  EXPECT_STREQ("hell", buf);
  EXPECT_EQ('#', buf[5]);
  EXPECT_EQ(6, CrtSnprintf(nullptr, 0, "%.15g", 1e18));
  const std::string big(1000, 'x');
  std::string out(1001, '\0');
  EXPECT_EQ(1004, CrtSnprintf(&out[0], out.size(), "%s%4d", big.c_str(), 1234));
}

// Catches glibc's blank-padded day ("Mar  2") and wrong names or layout.
TEST(CrtTime, CtimeHasTwoDigitDay) {
  ScopedTimeZone utc("UTC");
  char text[26];
  ASSERT_TRUE(CrtCtime(1456910127, text));
  EXPECT_STREQ("Wed Mar 02 09:15:27 2016\n", text);
  ASSERT_TRUE(CrtCtime(1715088120, text));
  EXPECT_STREQ("Tue May 07 13:22:00 2024\n", text);
  ASSERT_TRUE(CrtCtime(0, text));
  EXPECT_STREQ("Thu Jan 01 00:00:00 1970\n", text);
  EXPECT_FALSE(CrtCtime(-1, text));
  EXPECT_STREQ("", text);
}

// Catches glibc's %c form where the platform writes month/day/year.
TEST(CrtTime, StrftimeUsesThePlatformDateForm) {
  std::tm tm{};
  tm.tm_year = 126;
  tm.tm_mon = 11;
  tm.tm_mday = 3;
  tm.tm_hour = 9;
  tm.tm_min = 5;
  tm.tm_sec = 7;
  char buf[80];
  EXPECT_EQ(17u, CrtStrftime(buf, sizeof buf, "%c", &tm));
  EXPECT_STREQ("12/03/26 09:05:07", buf);
  CrtStrftime(buf, sizeof buf, "%x|%X|%Y-%m-%d %%c", &tm);
  EXPECT_STREQ("12/03/26|09:05:07|2026-12-03 %c", buf);
  EXPECT_EQ(0u, CrtStrftime(buf, 5, "%c", &tm));
}

// Catches a clock seam that does not take effect or does not restore.
TEST(CrtTime, TimeSourceSeam) {
  CrtSetTimeSource([]() -> std::int64_t { return 1234; });
  EXPECT_EQ(1234, CrtTime());
  CrtSetTimeSource(nullptr);
  EXPECT_GT(CrtTime(), 1600000000);
}

// Catches a generator other than the platform's: its first outputs for seed 1 are well known.
TEST(CrtRand, MatchesThePlatformSequence) {
  CrtSrand(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
  for (int e : expected) EXPECT_EQ(e, CrtRand());
  CrtSrand(12345);
  const int a = CrtRand();
  CrtSrand(12345);
  EXPECT_EQ(a, CrtRand()) << "same seed, same sequence";
  for (int i = 0; i < 1000; ++i) {
    const int r = CrtRand();
    ASSERT_TRUE(r >= 0 && r <= CRT_RAND_MAX) << r;
  }
}

// Catches a crash on null or a wrong value for set and unset variables.
TEST(CrtEnv, GetEnv) {
  CrtSetEnv("KESTROVE_PLATFORM_TEST_VAR", "C:\\Temp");
  EXPECT_STREQ("C:\\Temp", CrtGetEnv("KESTROVE_PLATFORM_TEST_VAR"));
  CrtSetEnv("KESTROVE_PLATFORM_TEST_VAR", nullptr);
  EXPECT_EQ(nullptr, CrtGetEnv("KESTROVE_PLATFORM_TEST_VAR"));
  EXPECT_EQ(nullptr, CrtGetEnv(nullptr));
}

}  // namespace
