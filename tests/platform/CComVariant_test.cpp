#include "platform/CComVariant.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ComText.h"
#include "tests/support/CountedUnknown.h"

namespace {

// Catches a held reference or BSTR that is not given back on Clear, on Copy over it, or when the
// owner goes (the sanitizer sees the BSTR; the count sees the reference).
TEST(CComVariant, GivesBackWhatItHolds) {
  CountedUnknown object;
  {
    CComVariant value;
    EXPECT_EQ(VT_EMPTY, value.vt);
    value.vt = VT_UNKNOWN;
    value.punkVal = &object;
    object.AddRef();
    CComVariant copy;
    ASSERT_EQ(S_OK, copy.Copy(&value));
    EXPECT_EQ(3u, object.refs);
    EXPECT_EQ(S_OK, value.Clear());
    EXPECT_EQ(VT_EMPTY, value.vt);
    EXPECT_EQ(2u, object.refs);
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(OLESTR("left for the destructor"));
    ASSERT_EQ(S_OK, copy.Copy(&value));
    EXPECT_EQ(1u, object.refs);
  }
  EXPECT_EQ(1u, object.refs);
}

// Catches ChangeType converting the wrong value, or freeing the source it converts in place.
TEST(CComVariant, ChangesTypeInPlaceOrFromASource) {
  CComVariant number;
  number.vt = VT_I4;
  number.lVal = -12;
  ASSERT_EQ(S_OK, number.ChangeType(VT_BSTR));
  ASSERT_EQ(VT_BSTR, number.vt);
  EXPECT_EQ(OLESTR("-12"), OleText(number.bstrVal, SysStringLen(number.bstrVal)));

  CComVariant back;
  ASSERT_EQ(S_OK, back.ChangeType(VT_I4, &number));
  EXPECT_EQ(-12, back.lVal);
  EXPECT_EQ(VT_BSTR, number.vt);

  CComVariant empty;
  EXPECT_EQ(DISP_E_TYPEMISMATCH, empty.ChangeType(VT_UNKNOWN));
}

}  // namespace
