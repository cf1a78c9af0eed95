/*
 * Puts _bstr_t through text conversion, null against empty text, sharing between copies, and raw
 * BSTRs passed in and out. Wide copies a wrapper's contents into an OleText for comparison by
 * value, while comparisons of raw pointers show whether a BSTR was shared, adopted or duplicated.
 * The ownership test hands one BSTR through several wrappers, so its steps depend on their order.
 */
#include "platform/BStrT.h"

#include <gtest/gtest.h>

#include <string>
#include "platform/ComText.h"

namespace {

// A null wrapper and an empty one both come out as empty text, so null needs its own check. The
// explicit length keeps any embedded NUL.
OleText Wide(const _bstr_t& s) {
  const OLECHAR* w = s;
  return w == nullptr ? OleText() : OleText(w, s.length());
}

// Catches ANSI text converted through the wrong code page in either direction.
TEST(BstrT, AnsiRoundTripThroughWindows1252) {
  _bstr_t s("caf\xE9 \x80 x");
  EXPECT_EQ(OleText(OLESTR("caf\u00E9 \u20AC x")), Wide(s));
  EXPECT_STREQ("caf\xE9 \x80 x", static_cast<const char*>(s));
  _bstr_t wide(OLESTR("\u0100bc"));
  EXPECT_STREQ("?bc", static_cast<const char*>(wide)) << "missing characters become ?";
}

// Catches an empty wrapper giving "" instead of null, or "" being taken for null.
TEST(BstrT, EmptyWrapperAndNullAndEmptyText) {
  _bstr_t none;
  EXPECT_EQ(nullptr, static_cast<const char*>(none));
  EXPECT_EQ(nullptr, static_cast<const OLECHAR*>(none));
  EXPECT_EQ(0u, none.length());
  EXPECT_TRUE(!none);
  EXPECT_EQ(nullptr, none.copy());

  _bstr_t empty("");
  EXPECT_FALSE(!empty);
  EXPECT_STREQ("", static_cast<const char*>(empty));
  EXPECT_EQ(0u, empty.length());
  EXPECT_TRUE(none == empty) << "null and \"\" compare equal";

  _bstr_t nullAnsi(static_cast<const char*>(nullptr));
  EXPECT_TRUE(!nullAnsi);
}

// Catches copies that share nothing (costly) or that share mutation (+= changing the other copy).
TEST(BstrT, CopiesShareDataUntilChanged) {
  _bstr_t a("one");
  _bstr_t b = a;
  EXPECT_EQ(static_cast<const OLECHAR*>(a), static_cast<const OLECHAR*>(b)) << "copy shares the BSTR";
  // Both wrappers point at one BSTR here, so the append must give b its own data first.
  b += _bstr_t(" two");
  EXPECT_EQ(OleText(OLESTR("one")), Wide(a));
  EXPECT_EQ(OleText(OLESTR("one two")), Wide(b));
  EXPECT_EQ(OleText(OLESTR("one two three")), Wide(b + _bstr_t(OLESTR(" three"))));
  EXPECT_TRUE(a < b);
  EXPECT_TRUE(a != b);
}

// Catches ownership mistakes: a leaked or double-freed BSTR shows under ASan.
TEST(BstrT, OwnershipOfAttachDetachCopyAndFCopy) {
  BSTR raw = SysAllocString(OLESTR("owned"));
  {
    _bstr_t taken(raw, false);
    EXPECT_EQ(raw, static_cast<const OLECHAR*>(taken));
  }
  BSTR kept = SysAllocString(OLESTR("kept"));
  {
    _bstr_t copied(kept, true);
    EXPECT_NE(kept, static_cast<const OLECHAR*>(copied));
    BSTR c = copied.copy();
    EXPECT_EQ(OleText(OLESTR("kept")), OleText(c));
    SysFreeString(c);
  }
  _bstr_t holder;
  holder.Attach(kept);
  _bstr_t sharer = holder;
  // The data is still shared with sharer, so out is a separate copy; sharer keeps the original
  // block, which the later comparison with kept proves.
  BSTR out = holder.Detach();
  EXPECT_TRUE(!holder);
  EXPECT_EQ(OleText(OLESTR("kept")), Wide(sharer)) << "a detach leaves copies their text";
  SysFreeString(out);
  BSTR last = sharer.Detach();
  EXPECT_EQ(kept, last) << "unshared data hands over its own BSTR";
  SysFreeString(last);

  _bstr_t slot("old");
  // The old text is given up before the slot is exposed, so writing to it leaks nothing.
  BSTR* address = slot.GetAddress();
  ASSERT_NE(nullptr, address);
  EXPECT_EQ(nullptr, *address);
  *address = SysAllocString(OLESTR("new"));
  EXPECT_STREQ("new", static_cast<const char*>(slot)) << "ANSI text follows a rewritten slot";
}

}  // namespace
