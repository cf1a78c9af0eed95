// The value wrappers and conversions when the BSTR heap fails, through the stand-in's allocation
// seam (on Windows the BSTR heap is the platform's, which has none).
#include <gtest/gtest.h>

#include <string>

#include "platform/BStrT.h"
#include "platform/CComBSTR.h"
#include "platform/CodePageText.h"

namespace {

// Catches an allocation failure that returns a broken wrapper instead of throwing.
TEST(BstrT, AllocationFailureThrowsComError) {
  SetBstrAllocFailAfter(0);
  HRESULT caught = S_OK;
  try {
    _bstr_t s("text");
  } catch (const _com_error& e) {
    caught = e.Error();
  }
  SetBstrAllocFailAfter(-1);
  EXPECT_EQ(E_OUTOFMEMORY, caught);

  _bstr_t kept("kept");
  SetBstrAllocFailAfter(0);
  EXPECT_THROW(kept = "other", _com_error);
  EXPECT_THROW(kept.copy(), _com_error);
  SetBstrAllocFailAfter(-1);
  EXPECT_STREQ("kept", static_cast<const char*>(kept)) << "a failed assignment keeps the old text";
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
  EXPECT_EQ(std::u16string(u"kept"), std::u16string(held.m_str, SysStringLen(held.m_str)));
}

// Catches a failed allocation that leaves a BSTR behind or says S_OK, and an ASCII shortcut that
// skips the allocation's check.
TEST(CodePageText, BstrFromCodePageOutOfMemory) {
  BSTR out = nullptr;
  for (const char* text : {"", "ascii", "caf\xE9"}) {
    SetBstrAllocFailAfter(0);
    out = reinterpret_cast<BSTR>(&out);
    EXPECT_EQ(E_OUTOFMEMORY, BstrFromCodePage(CP_ACP, text, -1, &out)) << text;
    SetBstrAllocFailAfter(-1);
    EXPECT_EQ(nullptr, out) << text;
  }
}

}  // namespace
