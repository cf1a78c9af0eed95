// NA_Kestrove called in-process, where the value library's heap seam and the filter flags are
// within reach.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "component/CNA_Kestrove.h"
#include "host/HostClassIds.h"
#include "host/IHostObjectFactory.h"
#include "host/IPellmarkAuth.h"
#include "logging/CNALogger.h"
#include "ola/OLAHeap.h"
#include "platform/ComObject.h"
#include "platform/ComPtr.h"
#include "platform/ComText.h"
#include "tests/com/ComTestSupport.h"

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

namespace {

// The host's object factory and an authentication component that answers one identifier. When
// `exhaustAfterAnswer` is set, the value library's heap runs dry right after the answer is handed
// over, so the identifier's conversion is the first thing to fail.
bool g_exhaustAfterAnswer = false;

class StandInAuth : public ComObjectRootEx<ComSingleThreadModel>, public IPellmarkAuth {
 public:
  KESTROVE_COM_MAP_BEGIN(StandInAuth)
  KESTROVE_COM_INTERFACE(IPellmarkAuth)
  KESTROVE_COM_MAP_END()
  HRESULT STDMETHODCALLTYPE GetCompanyUniqueID(BSTR* uid) override {
    *uid = SysAllocString(u"{5B0E7C3A-1F24-4D8B-9A61-C2E4F7A90D13}");
    if (g_exhaustAfterAnswer) OLAHeap::FailAfter(0);
    return S_OK;
  }
};

class StandInFactory : public ComObjectRootEx<ComSingleThreadModel>, public IHostObjectFactory {
 public:
  KESTROVE_COM_MAP_BEGIN(StandInFactory)
  KESTROVE_COM_INTERFACE(IHostObjectFactory)
  KESTROVE_COM_MAP_END()
  HRESULT STDMETHODCALLTYPE CreateObject(BSTR /*classId*/, IUnknown** object) override {
    return ComCreateObject<StandInAuth>(object);
  }
};

// A private registry and working folder, so the log settles in the fallback ".\NALog.log" here.
class KestroveInProcessHostTest : public TempRegistryTest {
 protected:
  void SetUp() override {
    TempRegistryTest::SetUp();
    oldCwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    CNALogger::ReleasePaths();
  }
  void TearDown() override {
    OLAHeap::Reset();
    g_exhaustAfterAnswer = false;
    CNALogger::ReleasePaths();
    std::filesystem::current_path(oldCwd_);
    TempRegistryTest::TearDown();
  }
  std::vector<std::string> LogEntries() const {
    std::ifstream in(dir_ + "/NALog.log", std::ios::binary);
    std::vector<std::string> entries;
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind("   ", 0) == 0) entries.push_back(line.substr(3));
    }
    return entries;
  }
  std::filesystem::path oldCwd_;
};

}  // namespace

// Catches an identifier whose conversion ran out of memory being sent as an empty CompanyUID
// with S_OK: the design fails the request with E_OUTOFMEMORY after the three entries.
TEST_F(KestroveInProcessHostTest, IdentifierConversionOutOfMemoryFailsTheRequest) {
  ComProcessClassRegistration<StandInFactory> factory(CLSID_HostObjectFactory);
  ASSERT_EQ(factory.Result(), S_OK);
  CComPtr<INA_Kestrove> holder;
  CNA_Kestrove* obj = Make(holder);
  BSTR other = SysAllocString(u"OtherSyncItem");  // the identifier alone, no record is read
  ASSERT_EQ(obj->put_rType(other), S_OK);
  SysFreeString(other);

  BSTR xml = nullptr;
  ASSERT_EQ(obj->BuildXML(0, &xml), S_OK);
  EXPECT_EQ(ComUtf8FromOle(xml), "<BVSyncMsgsRq version=\"1\">\n</BVSyncMsgsRq>\n");
  SysFreeString(xml);
  EXPECT_TRUE(LogEntries().empty());

  g_exhaustAfterAnswer = true;
  xml = nullptr;
  const HRESULT hr = obj->BuildXML(0, &xml);
  OLAHeap::Reset();
  EXPECT_EQ(hr, E_OUTOFMEMORY) << std::hex << hr;
  EXPECT_EQ(xml, nullptr);
  const std::vector<std::string> expected = {
      "Kestrove:CNA_Kestrove::RetreiveCompanyUID(OLAString*): Failed getting company unique ID.  HRESULT=0x8007000e",
      "Kestrove:CNA_Kestrove::BuildBVSyncMsgsRq(XMLBuilder&): Failed while getting company unique ID.  "
      "HRESULT=0x8007000e",
      "Kestrove:CNA_Kestrove::BuildXML(short, BSTR*): Failed to build XML for BVMS Recon Sync request.  "
      "HRESULT=0x8007000e",
  };
  EXPECT_EQ(LogEntries(), expected);
}
