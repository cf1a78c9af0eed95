#include "platform/CodePageText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/CComBSTR.h"
#include "platform/ComText.h"

namespace {

OleText Wide(BSTR text) { return text == nullptr ? OLESTR("(null)") : OleText(text, SysStringLen(text)); }

// Catches a wrong table, a fast path that misjudges the ASCII boundary, a -1 length that keeps
// the NUL, or an explicit length that stops at an embedded NUL.
TEST(CodePageText, BstrFromCodePage) {
  struct Row {
    UINT codePage;
    std::string text;
    int bytes;  // -1: up to the NUL
    OleText expected;
  } rows[] = {
      {CP_ACP, "token", -1, OLESTR("token")},
      {CP_ACP, "\x7F\x80\x9F\xFF", 4, OLESTR("\u007F\u20AC\u0178\u00FF")},
      {CP_THREAD_ACP, "caf\xE9", -1, OLESTR("caf\u00E9")},
      {CP_UTF8, "caf\xC3\xA9 \xF0\x9F\x98\x80", -1, OLESTR("caf\u00E9 \U0001F600")},
      {CP_UTF8, "a\xFFz", 3, OLESTR("a\uFFFDz")},
      {CP_ACP, std::string("a\0b", 3), 3, OleText(OLESTR("a\0b"), 3)},
      {CP_ACP, std::string("a\0b", 3), -1, OLESTR("a")},
      {CP_ACP, "abc", 2, OLESTR("ab")},
      {CP_ACP, "", -1, OLESTR("")},
  };
  for (const Row& r : rows) {
    CComBSTR made;
    ASSERT_EQ(S_OK, BstrFromCodePage(r.codePage, r.text.data(), r.bytes, &made)) << r.text;
    ASSERT_FALSE(!made) << "an empty text is an empty, non-null BSTR: " << r.text;
    EXPECT_EQ(r.expected, Wide(made)) << r.text;
  }
  CComBSTR fromNull;
  EXPECT_EQ(S_OK, BstrFromCodePage(CP_ACP, nullptr, 5, &fromNull));
  EXPECT_EQ(OLESTR(""), Wide(fromNull));
}

// Catches a failure that leaves a BSTR behind or says S_OK.
TEST(CodePageText, BstrFromCodePageFailures) {
  BSTR out = reinterpret_cast<BSTR>(&out);
  EXPECT_EQ(E_INVALIDARG, BstrFromCodePage(4711, "plain", -1, &out));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(E_POINTER, BstrFromCodePage(CP_ACP, "x", -1, nullptr));
}

// Catches a wrong table or default character, a split surrogate pair, units -1 reading past the
// NUL, and a result that is not NUL-terminated.
TEST(CodePageText, CodePageFromOle) {
  struct Row {
    UINT codePage;
    OleText text;
    int units;  // -1: up to the NUL
    std::string expected;
  } rows[] = {
      {CP_ACP, OLESTR("Watermark"), -1, "Watermark"},
      {CP_ACP, OLESTR("\u007F\u20AC\u00E9\u0178"), 4, "\x7F\x80\xE9\x9F"},
      {CP_ACP, OLESTR("\u0100x"), 2, "?x"},
      {CP_UTF8, OLESTR("caf\u00E9 \U0001F600"), 7, "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {CP_UTF8, OleText(OLESTR("a\xD800z"), 3), 3, "a\xEF\xBF\xBDz"},
      {CP_ACP, OleText(OLESTR("a\0b"), 3), 3, std::string("a\0b", 3)},
      {CP_ACP, OleText(OLESTR("a\0b"), 3), -1, "a"},
      {CP_ACP, OLESTR(""), 0, ""},
  };
  for (const Row& r : rows) {
    std::string out = "stale";
    ASSERT_EQ(S_OK, CodePageFromOle(r.codePage, r.text.c_str(), r.units, &out)) << r.expected;
    EXPECT_EQ(r.expected, out);
    // The block form ends the text with a NUL in the room it asked for.
    char* block = nullptr;
    std::size_t asked = 0;
    ASSERT_EQ(S_OK, CodePageFromOle(r.codePage, r.text.c_str(), r.units, [&](std::size_t bytes) {
                asked = bytes;
                return block = static_cast<char*>(std::malloc(bytes + 1));
              }));
    EXPECT_EQ(r.expected.size(), asked);
    EXPECT_EQ(r.expected, std::string(block, asked));
    EXPECT_EQ('\0', block[asked]);
    std::free(block);
  }
  std::string out = "stale";
  EXPECT_EQ(S_OK, CodePageFromOle(CP_ACP, nullptr, 3, &out));
  EXPECT_EQ("", out);
}

// Catches a failure that keeps stale text, room refused taken for success, and an unknown code
// page accepted for ASCII text.
TEST(CodePageText, CodePageFromOleFailures) {
  std::string out = "stale";
  EXPECT_EQ(E_INVALIDARG, CodePageFromOle(4711, OLESTR("plain"), -1, &out));
  EXPECT_EQ("", out);
  EXPECT_EQ(E_POINTER, CodePageFromOle(CP_ACP, OLESTR("x"), -1, static_cast<std::string*>(nullptr)));
  EXPECT_EQ(E_OUTOFMEMORY,
            CodePageFromOle(CP_ACP, OLESTR("x"), -1, [](std::size_t) { return static_cast<char*>(nullptr); }));
}

// Catches a round trip of the ANSI code page that loses a byte on either side of the ASCII range.
TEST(CodePageText, EveryAnsiByteRoundTrips) {
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  CComBSTR wide;
  ASSERT_EQ(S_OK, BstrFromCodePage(CP_ACP, all.data(), static_cast<int>(all.size()), &wide));
  std::string back;
  ASSERT_EQ(S_OK, CodePageFromOle(CP_ACP, wide, static_cast<int>(wide.Length()), &back));
  EXPECT_EQ(all, back);
}

}  // namespace
