// NA_Kestrove called in-process, where the value library's heap seam and the filter flags are
// within reach.
#include <gtest/gtest.h>

#include "component/CNA_Kestrove.h"
#include "ola/OLAHeap.h"
#include "platform/ComPtr.h"
#include "platform/ComText.h"

namespace {

CNA_Kestrove* Make(CComPtr<INA_Kestrove>& holder) {
  EXPECT_EQ(ComCreateObject<CNA_Kestrove>(&holder.p), S_OK);
  return static_cast<CNA_Kestrove*>(holder.p);
}

std::string Read(INA_Kestrove* obj) {
  BSTR b = nullptr;
  EXPECT_EQ(obj->get_rType(&b), S_OK);
  std::string s = ComUtf8FromOle(b);
  SysFreeString(b);
  return s;
}

}  // namespace

// Catches a filter that sets the wrong flag: an empty list selects everything, a named item
// only the funding request, and every run starts from cleared flags.
TEST(KestroveInProcessTest, FilterSetsOneFlagPerCase) {
  CComPtr<INA_Kestrove> holder;
  CNA_Kestrove* obj = Make(holder);
  struct Case {
    const char16_t* list;
    int allTypes;
    int recon;
  };
  const Case cases[] = {
      {u"", 1, 0}, {u"ReconFundingSyncItem", 0, 1}, {u"Other", 0, 0}, {u",", 0, 0}, {u"", 1, 0}, {u"x,RECONFUNDINGSYNCITEM", 0, 1},
  };
  EXPECT_EQ(obj->AllTypes(), 0);
  EXPECT_EQ(obj->ReconFunding(), 0);
  for (const Case& c : cases) {
    BSTR b = SysAllocString(c.list);
    ASSERT_EQ(obj->put_rType(b), S_OK);
    SysFreeString(b);
    obj->ApplyRTypeFilter();
    EXPECT_EQ(obj->AllTypes(), c.allTypes) << ComUtf8FromOle(c.list);
    EXPECT_EQ(obj->ReconFunding(), c.recon) << ComUtf8FromOle(c.list);
  }
}

// Catches a failed intermediate copy that still changes the list, and a failed store that is
// reported as a failure (the list then becomes empty and the write still succeeds).
TEST(KestroveInProcessTest, RTypeWriteUnderHeapExhaustion) {
  CComPtr<INA_Kestrove> holder;
  CNA_Kestrove* obj = Make(holder);
  BSTR before = SysAllocString(u"before");
  ASSERT_EQ(obj->put_rType(before), S_OK);
  BSTR after = SysAllocString(u"after,ReconFundingSyncItem");
  {
    OLAHeap::ScopedFailure fail(0);
    EXPECT_EQ(obj->put_rType(after), E_FAIL);
  }
  EXPECT_EQ(Read(obj), "before");
  {
    OLAHeap::ScopedFailure fail(1);  // the intermediate copy succeeds, storing the list does not
    EXPECT_EQ(obj->put_rType(after), S_OK);
  }
  EXPECT_EQ(Read(obj), "");
  SysFreeString(before);
  SysFreeString(after);
}
