// The stand-in's conversion of a character outside the Basic Multilingual Plane into a single-byte
// code page. Here only: under Wine the platform's conversion gives one "?" per UTF-16 unit.
#include <gtest/gtest.h>

#include <string>

#include "platform/CodePageText.h"

namespace {

// Catches a surrogate pair split into two characters the code page lacks.
TEST(CodePageText, PairOutsideTheCodePageIsOneDefaultCharacter) {
  std::string out = "stale";
  ASSERT_EQ(S_OK, CodePageFromOle(CP_ACP, OLESTR("\u0100x\U0001F600"), 4, &out));
  EXPECT_EQ("?x?", out);
}

}  // namespace
