#include "platform/CComBSTR.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include "platform/ComText.h"

namespace {

OleText Text(BSTR text) { return text == nullptr ? OLESTR("(null)") : OleText(text, SysStringLen(text)); }

// Catches a copy that shares the block (a double free under the sanitizer), a move or Attach that
// leaks or frees the wrong text, and Detach handing out a text the owner still frees.
TEST(CComBSTR, OwnsExactlyOneText) {
  CComBSTR a(OLESTR("token"));
  CComBSTR copy(a);
  EXPECT_NE(static_cast<BSTR>(a), static_cast<BSTR>(copy));
  EXPECT_EQ(OLESTR("token"), Text(copy));

  CComBSTR moved(std::move(copy));
  EXPECT_TRUE(!copy);
  EXPECT_EQ(OLESTR("token"), Text(moved));

  moved = a;  // frees the old text
  moved.Attach(SysAllocString(OLESTR("other")));
  EXPECT_EQ(OLESTR("other"), Text(moved));
  EXPECT_EQ(5u, moved.Length());
  BSTR taken = moved.Detach();
  EXPECT_TRUE(!moved);
  SysFreeString(taken);

  a.Empty();
  EXPECT_TRUE(!a);
  EXPECT_EQ(0u, a.Length());
  EXPECT_EQ(nullptr, a.Copy());
}

// Catches an out parameter taken from an owner that still holds a text, which would leak it.
TEST(CComBSTR, AddressOfAHeldTextStops) {
#ifdef NDEBUG
  GTEST_SKIP() << "the check is an assertion";
#else
  CComBSTR held(OLESTR("held"));
  EXPECT_DEATH((void)&held, "overwrite a held BSTR");
#endif
}

}  // namespace
