#include "host/FindString.h"

#include <gtest/gtest.h>

namespace {

struct FindCase {
  const char* text;
  const char* pattern;
  int start;
  Util::CaseSensitivity cs;
  int expected;  // index of the match, -1 for none
};

// Catches wrong start handling, case folding on the wrong side and reads beyond the text.
TEST(UtilFindString, Table) {
  const FindCase cases[] = {
      {"C:\\A\\B", "\\", 0, Util::CaseSensitive, 2},
      {"C:\\A\\B", "\\", 3, Util::CaseSensitive, 4},
      {"C:\\A\\B", "\\", 2, Util::CaseSensitive, 2},
      {"C:\\A\\B", "\\", 5, Util::CaseSensitive, -1},
      {"abc", "", 1, Util::CaseSensitive, 1},
      {"abc", "", 3, Util::CaseSensitive, 3},
      {"abc", "a", 4, Util::CaseSensitive, -1},
      {"abc", "a", -1, Util::CaseSensitive, -1},
      {"Hello World", "world", 0, Util::CaseSensitive, -1},
      {"Hello World", "world", 0, Util::CaseInsensitive, 6},
      {"Hello World", "WORLD", 7, Util::CaseInsensitive, -1},
      {"abcab", "AB", 1, Util::CaseInsensitive, 3},
      {"ab", "abc", 0, Util::CaseInsensitive, -1},
      {"", "", 0, Util::CaseInsensitive, 0},
      {"caf\xC9", "\xE9", 0, Util::CaseInsensitive, 3},  // E acute, both cases
      {"\x8A\x9F", "\x9A\xFF", 0, Util::CaseInsensitive, 0},
      {"\xD7", "\xF7", 0, Util::CaseInsensitive, -1},  // multiplication/division signs are no pair
      {"caf\xC9", "\xE9", 0, Util::CaseSensitive, -1},
  };
  for (const FindCase& c : cases) {
    const char* found = Util::FindString(c.text, c.pattern, c.start, c.cs);
    const int index = found == nullptr ? -1 : static_cast<int>(found - c.text);
    EXPECT_EQ(index, c.expected) << '"' << c.text << "\" / \"" << c.pattern << "\" from " << c.start << " cs=" << c.cs;
  }
}

// Catches a crash on null texts.
TEST(UtilFindString, NullTextsFindNothing) {
  EXPECT_EQ(Util::FindString(nullptr, "a", 0, Util::CaseSensitive), nullptr);
  EXPECT_EQ(Util::FindString("a", nullptr, 0, Util::CaseInsensitive), nullptr);
}

}  // namespace
