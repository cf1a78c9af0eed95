// NA_Kestrove's text answers when the BSTR heap fails, through the stand-in's allocation seam
// (on Windows the BSTR heap is the platform's, which has none).
#include <functional>

#include "hostapp/varnel/VarnelSettings.h"
#include "tests/component/KestroveHostTest.h"

using KestroveBstrFailureTest = KestroveHostTest;
using ComponentBaseTest = KestroveHostTest;

// Catches a ServiceID answer that hides a failed allocation behind S_OK (a null the host would
// read as "no service"), and an rType read that fails without clearing the caller's pointer or
// loses the stored list.
TEST_F(KestroveBstrFailureTest, FailedAllocationFailsTheAnswerAndKeepsTheState) {
  auto obj = Create<INA_Kestrove>();
  ASSERT_TRUE(obj);
  CComPtr<INA_Base2> base;
  ASSERT_EQ(obj.QueryInterface(&base), S_OK);
  BSTR list = SysAllocString(OLESTR("OtherSyncItem,reconFundingSyncItem"));
  ASSERT_EQ(obj->put_rType(list), S_OK);
  SysFreeString(list);
  BSTR xml = nullptr;
  base->BuildXML(0, &xml);  // selects the funding request: ServiceID is a text now
  SysFreeString(xml);

  SetBstrAllocFailAfter(0);
  BSTR b = nullptr;
  EXPECT_EQ(base->get_ServiceID(&b), E_OUTOFMEMORY);
  b = reinterpret_cast<BSTR>(static_cast<std::uintptr_t>(1));
  EXPECT_EQ(obj->get_rType(&b), E_FAIL);
  SetBstrAllocFailAfter(-1);
  EXPECT_EQ(b, nullptr);
  ASSERT_EQ(obj->get_rType(&b), S_OK);
  EXPECT_EQ(Take(b), std::optional<std::string>("OtherSyncItem,reconFundingSyncItem"));
  ASSERT_EQ(base->get_ServiceID(&b), S_OK);
  EXPECT_EQ(Take(b), std::optional<std::string>("1002"));
}

// Catches allocation failures reported the wrong way: E_OUTOFMEMORY for the fixed texts and for
// a failed intermediate wide text, null with S_OK when only the final copy fails (also for an
// empty configured address, whose only allocation is that copy).
TEST_F(ComponentBaseTest, AllocationFailuresFollowEachMembersRule) {
  auto obj = Create<INA_Base3>();
  ASSERT_TRUE(obj);
  struct Case {
    const char* member;
    std::function<HRESULT(BSTR*)> call;
    long allowed;  // BSTR allocations that still succeed
    HRESULT hr;
  };
  const Case cases[] = {
      {"DTD_ID", [&](BSTR* b) { return obj->get_DTD_ID(b); }, 0, E_OUTOFMEMORY},
      {"DTD_Version", [&](BSTR* b) { return obj->get_DTD_Version(b); }, 0, E_OUTOFMEMORY},
      {"ContentType, wide text", [&](BSTR* b) { return obj->get_ContentType(b); }, 0, E_OUTOFMEMORY},
      {"ContentType, final copy", [&](BSTR* b) { return obj->get_ContentType(b); }, 1, S_OK},
      {"XMLDocType, wide text", [&](BSTR* b) { return obj->get_XMLDocType(b); }, 0, E_OUTOFMEMORY},
      {"XMLDocType, final copy", [&](BSTR* b) { return obj->get_XMLDocType(b); }, 1, S_OK},
      {"URL, wide text", [&](BSTR* b) { return obj->get_URL(b); }, 0, E_OUTOFMEMORY},
      {"URL, final copy", [&](BSTR* b) { return obj->get_URL(b); }, 1, S_OK},
      {"URL, empty address",
       [&](BSTR* b) {
         Varnel::VarnelSettings::SetURL("KES.UploadURL", "");
         const HRESULT hr = obj->get_URL(b);
         Varnel::VarnelSettings::Reset();
         return hr;
       },
       0, S_OK},
  };
  for (const Case& c : cases) {
    BSTR b = reinterpret_cast<BSTR>(static_cast<std::uintptr_t>(1));
    SetBstrAllocFailAfter(c.allowed);
    const HRESULT hr = c.call(&b);
    SetBstrAllocFailAfter(-1);
    EXPECT_EQ(hr, c.hr) << c.member;
    if (SUCCEEDED(hr)) {
      EXPECT_EQ(b, nullptr) << c.member;
    }
  }
}
