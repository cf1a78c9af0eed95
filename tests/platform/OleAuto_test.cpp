#include "platform/OleAuto.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::uint32_t Prefix(BSTR s) {
  std::uint32_t n;
  std::memcpy(&n, reinterpret_cast<const char*>(s) - 4, 4);
  return n;
}

// Catches a prefix that counts characters instead of bytes, or a missing NUL after the text.
TEST(Bstr, LayoutHasByteLengthPrefixAndNul) {
  BSTR s = SysAllocString(u"abc");
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(6u, Prefix(s));
  EXPECT_EQ(3u, SysStringLen(s));
  EXPECT_EQ(6u, SysStringByteLen(s));
  EXPECT_EQ(0, s[3]);
  SysFreeString(s);

  // Byte strings may have an odd length; the NUL still follows them.
  BSTR b = SysAllocStringByteLen("xyz", 3);
  ASSERT_NE(nullptr, b);
  EXPECT_EQ(3u, Prefix(b));
  EXPECT_EQ(1u, SysStringLen(b));
  EXPECT_EQ(0, std::memcmp(b, "xyz\0\0", 5));
  SysFreeString(b);
}

// Catches embedded NULs cutting the length, and unzeroed SysAllocStringLen(null, n).
TEST(Bstr, ExplicitLengthsKeepEmbeddedNulsAndZeroFill) {
  BSTR s = SysAllocStringLen(u"a\0b", 3);
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(3u, SysStringLen(s));
  EXPECT_EQ(u'b', s[2]);
  SysFreeString(s);

  BSTR z = SysAllocStringLen(nullptr, 5);
  ASSERT_NE(nullptr, z);
  EXPECT_EQ(5u, SysStringLen(z));
  for (int i = 0; i <= 5; ++i) EXPECT_EQ(0, z[i]) << i;
  SysFreeString(z);
}

// Catches a crash or a nonzero length on the null BSTR, which counts as empty.
TEST(Bstr, NullCountsAsEmpty) {
  EXPECT_EQ(0u, SysStringLen(nullptr));
  EXPECT_EQ(0u, SysStringByteLen(nullptr));
  EXPECT_EQ(nullptr, SysAllocString(nullptr));
  SysFreeString(nullptr);
  BSTR e = SysAllocString(u"");
  ASSERT_NE(nullptr, e);
  EXPECT_EQ(0u, SysStringLen(e));
  SysFreeString(e);
}

// Catches reallocating from text inside the old string (use after free under ASan).
TEST(Bstr, ReAllocFromItsOwnTail) {
  BSTR s = SysAllocString(u"hello world");
  ASSERT_TRUE(SysReAllocString(&s, s + 6));
  EXPECT_EQ(std::u16string(u"world"), std::u16string(s, SysStringLen(s)));
  ASSERT_TRUE(SysReAllocStringLen(&s, s, 3));
  EXPECT_EQ(std::u16string(u"wor"), std::u16string(s, SysStringLen(s)));
  EXPECT_FALSE(SysReAllocString(nullptr, u"x"));
  SysFreeString(s);
}

// Catches the failure seam not covering an allocation path or not turning off again.
TEST(Bstr, AllocationFailureSeam) {
  SetBstrAllocFailAfter(1);
  BSTR first = SysAllocString(u"one");
  EXPECT_NE(nullptr, first);
  EXPECT_EQ(nullptr, SysAllocString(u"two"));
  EXPECT_EQ(nullptr, SysAllocStringLen(nullptr, 2));
  EXPECT_EQ(nullptr, SysAllocStringByteLen("x", 1));
  EXPECT_FALSE(SysReAllocString(&first, u"three"));
  EXPECT_EQ(std::u16string(u"one"), std::u16string(first)) << "a failed realloc keeps the old text";
  VARIANT src;
  VariantInit(&src);
  src.vt = VT_BSTR;
  src.bstrVal = first;
  VARIANT dst;
  VariantInit(&dst);
  EXPECT_EQ(E_OUTOFMEMORY, VariantCopy(&dst, &src));
  SetBstrAllocFailAfter(-1);
  EXPECT_EQ(S_OK, VariantCopy(&dst, &src));
  VariantClear(&dst);
  VariantClear(&src);
}

// Counts references so tests can see AddRef and Release.
struct CountedUnknown : IUnknown {
  ULONG refs = 1;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = this;
    ++refs;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
};

// Catches a shallow copy (shared BSTR: double free) or a copy without AddRef.
TEST(Variant, CopyIsDeepAndClearReleases) {
  VARIANT a, b;
  VariantInit(&a);
  VariantInit(&b);
  a.vt = VT_BSTR;
  a.bstrVal = SysAllocString(u"text");
  ASSERT_EQ(S_OK, VariantCopy(&b, &a));
  EXPECT_NE(a.bstrVal, b.bstrVal);
  EXPECT_EQ(std::u16string(u"text"), std::u16string(b.bstrVal));

  CountedUnknown unk;
  VARIANT u;
  VariantInit(&u);
  u.vt = VT_UNKNOWN;
  u.punkVal = &unk;
  ASSERT_EQ(S_OK, VariantCopy(&b, &u)) << "copying over a BSTR frees it";
  EXPECT_EQ(2u, unk.refs);
  EXPECT_EQ(S_OK, VariantClear(&b));
  EXPECT_EQ(VT_EMPTY, b.vt);
  EXPECT_EQ(1u, unk.refs);
  EXPECT_EQ(S_OK, VariantCopy(&a, &a)) << "self copy";
  EXPECT_EQ(std::u16string(u"text"), std::u16string(a.bstrVal));
  VariantClear(&a);

  VARIANT bad;
  VariantInit(&bad);
  bad.vt = 0x7777;
  EXPECT_EQ(DISP_E_BADVARTYPE, VariantClear(&bad));
  EXPECT_EQ(DISP_E_BADVARTYPE, VariantCopy(&a, &bad));
}

}  // namespace
