#include "platform/CComBSTR.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

std::u16string Text(BSTR text) { return text == nullptr ? u"(null)" : std::u16string(text, SysStringLen(text)); }

// Catches a copy that shares the block (a double free under the sanitizer), a move or Attach that
// leaks or frees the wrong text, and Detach handing out a text the owner still frees.
TEST(CComBSTR, OwnsExactlyOneText) {
  CComBSTR a(u"token");
  CComBSTR copy(a);
  EXPECT_NE(static_cast<BSTR>(a), static_cast<BSTR>(copy));
  EXPECT_EQ(u"token", Text(copy));

  CComBSTR moved(std::move(copy));
  EXPECT_TRUE(!copy);
  EXPECT_EQ(u"token", Text(moved));

  moved = a;  // frees the old text
  moved.Attach(SysAllocString(u"other"));
  EXPECT_EQ(u"other", Text(moved));
  EXPECT_EQ(5u, moved.Length());
  BSTR taken = moved.Detach();
  EXPECT_TRUE(!moved);
  SysFreeString(taken);

  a.Empty();
  EXPECT_TRUE(!a);
  EXPECT_EQ(0u, a.Length());
  EXPECT_EQ(nullptr, a.Copy());
}

// Catches an owner that, when the heap is dry, holds garbage or throws instead of staying null.
TEST(CComBSTR, NoMemoryLeavesItNull) {
  CComBSTR held(u"kept");
  SetBstrAllocFailAfter(0);
  CComBSTR made(u"x");
  BSTR copy = held.Copy();
  SetBstrAllocFailAfter(-1);
  EXPECT_TRUE(!made);
  EXPECT_EQ(nullptr, copy);
  EXPECT_EQ(u"kept", Text(held));
}

// Catches an out parameter taken from an owner that still holds a text, which would leak it.
TEST(CComBSTR, AddressOfAHeldTextStops) {
#ifdef NDEBUG
  GTEST_SKIP() << "the check is an assertion";
#else
  CComBSTR held(u"held");
  EXPECT_DEATH((void)&held, "overwrite a held BSTR");
#endif
}

}  // namespace
