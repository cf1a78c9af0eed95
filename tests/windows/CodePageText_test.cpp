// The one conversion pair on the platform's own code pages.

#include "platform/CodePageText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Catches the platform's best fit standing in a lookalike letter ("A" for U+0100, "a" for
// U+0101) where the code page's default character belongs, in the token and identifiers too.
TEST(CodePageText, CharactersTheCodePageLacksBecomeItsDefaultCharacter) {
  const struct {
    const wchar_t* text;
    const char* bytes;
  } rows[] = {
      {L"\u0100\u0101", "??"},
      {L"caf\u00E9 \u20AC", "caf\xE9 \x80"},
      {L"\u4E2D", "?"},
  };
  for (const auto& row : rows) {
    std::string out;
    ASSERT_EQ(CodePageFromOle(CP_WINDOWS_1252, row.text, -1, &out), S_OK);
    EXPECT_EQ(out, row.bytes);
  }
}

}  // namespace
