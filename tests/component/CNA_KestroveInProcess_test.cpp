// NA_Kestrove called in-process, where the value library's heap seam and the filter flags are
// within reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "component/CNA_Kestrove.h"
#include "host/CDataFileStorage.h"
#include "host/HostClassIds.h"
#include "host/IHostObjectFactory.h"
#include "host/IPellmarkAuth.h"
#include "hostapp/varnel/VarnelSettings.h"
#include "logging/CNALogger.h"
#include "ola/OLAHeap.h"
#include "platform/CComPtr.h"
#include "platform/ComText.h"
#include "platform/com/ComObject.h"
#include "tests/support/CompanyHost.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestRegistry.h"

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
    const OLECHAR* list;
    int allTypes;
    int recon;
  };
  const Case cases[] = {
      {OLESTR(""), 1, 0}, {OLESTR("ReconFundingSyncItem"), 0, 1},   {OLESTR("Other"), 0, 0}, {OLESTR(","), 0, 0},
      {OLESTR(""), 1, 0}, {OLESTR("x,RECONFUNDINGSYNCITEM"), 0, 1},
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

// Catches a list that could not be stored (intermediate copy or the list itself out of memory,
// or over 32,766 characters) reported as stored, or leaving an empty list behind, which the
// next BuildXML would read as "all types".
TEST(KestroveInProcessTest, RTypeThatCannotBeStoredFailsAndKeepsTheList) {
  CComPtr<INA_Kestrove> holder;
  CNA_Kestrove* obj = Make(holder);
  BSTR before = SysAllocString(OLESTR("before"));
  ASSERT_EQ(obj->put_rType(before), S_OK);
  BSTR after = SysAllocString(OLESTR("after,ReconFundingSyncItem"));
  const OleText longList = OLESTR("ReconFundingSyncItem,") + OleText(32766, OLECHAR('x'));
  BSTR tooLong = SysAllocStringLen(longList.data(), static_cast<UINT>(longList.size()));
  struct Case {
    const char* what;
    BSTR list;
    long successes;  // value-library allocations that still succeed; -1: no failure
  } cases[] = {
      {"intermediate copy", after, 0},
      {"storing the list", after, 1},
      {"over 32,766 characters", tooLong, -1},
  };
  for (const Case& c : cases) {
    if (c.successes >= 0) OLAHeap::FailAfter(c.successes);
    EXPECT_EQ(obj->put_rType(c.list), E_FAIL) << c.what;
    OLAHeap::Reset();
    EXPECT_EQ(Read(obj), "before") << c.what;
    obj->ApplyRTypeFilter();
    EXPECT_EQ(obj->AllTypes(), 0) << c.what;
  }
  SysFreeString(before);
  SysFreeString(after);
  SysFreeString(tooLong);
}

namespace {

// The host's object factory and an authentication component, both answering as a case says.
enum class AuthAnswer { Identifier, Failure, ExhaustedAfterAnswer, NoAuthInterface, FactoryFailure };
constexpr HRESULT kHostFailure = MakeHResult(0x80041234u);
AuthAnswer g_answer = AuthAnswer::Identifier;
int g_liveAuth = 0;

class StandInAuth : public ComObjectRootEx<ComSingleThreadModel>, public IPellmarkAuth {
 public:
  KESTROVE_COM_MAP_BEGIN(StandInAuth)
  KESTROVE_COM_INTERFACE(IPellmarkAuth)
  KESTROVE_COM_MAP_END()
  StandInAuth() { ++g_liveAuth; }
  ~StandInAuth() { --g_liveAuth; }
  HRESULT STDMETHODCALLTYPE GetCompanyUniqueID(BSTR* uid) override {
    *uid = nullptr;
    if (g_answer == AuthAnswer::Failure) return kHostFailure;
    *uid = SysAllocString(OLESTR("{5B0E7C3A-1F24-4D8B-9A61-C2E4F7A90D13}"));
    // The value library's heap runs dry once the answer is handed over, so the identifier's
    // conversion is the first thing to fail.
    if (g_answer == AuthAnswer::ExhaustedAfterAnswer) OLAHeap::FailAfter(0);
    return S_OK;
  }
};

// An object of another class: it does not offer IPellmarkAuth.
class StandInStranger : public ComObjectRootEx<ComSingleThreadModel>, public IDispatch {
 public:
  KESTROVE_COM_MAP_BEGIN(StandInStranger)
  KESTROVE_COM_INTERFACE(IDispatch)
  KESTROVE_COM_MAP_END()
  StandInStranger() { ++g_liveAuth; }
  ~StandInStranger() { --g_liveAuth; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
};

class StandInFactory : public ComObjectRootEx<ComSingleThreadModel>, public IHostObjectFactory {
 public:
  KESTROVE_COM_MAP_BEGIN(StandInFactory)
  KESTROVE_COM_INTERFACE(IHostObjectFactory)
  KESTROVE_COM_MAP_END()
  HRESULT STDMETHODCALLTYPE CreateObject(BSTR /*classId*/, IUnknown** object) override {
    *object = nullptr;
    if (g_answer == AuthAnswer::FactoryFailure) return kHostFailure;
    if (g_answer == AuthAnswer::NoAuthInterface) return ComCreateObject<StandInStranger>(object);
    return ComCreateObject<StandInAuth>(object);
  }
};

// The entry lines of a log file (without their time stamps); the file is removed, so the next
// call sees only what came after.
std::vector<std::string> TakeLogEntriesOf(const std::filesystem::path& path) {
  std::vector<std::string> entries;
  {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind("   ", 0) == 0) entries.push_back(line.substr(3));
    }
  }
  std::filesystem::remove(path);
  return entries;
}

// A private registry and working folder, so the log settles in the fallback ".\NALog.log" here.
class KestroveInProcessHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    oldCwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    CNALogger::ReleasePaths();
  }
  void TearDown() override {
    OLAHeap::Reset();
    g_answer = AuthAnswer::Identifier;
    CNALogger::ReleasePaths();
    std::filesystem::current_path(oldCwd_);
    CoUninitialize();
  }
  std::vector<std::string> TakeLogEntries() const { return TakeLogEntriesOf(dir_ + "/NALog.log"); }
  TestRegistry registry_;
  const std::string dir_ = registry_.Folder().string();
  std::filesystem::path oldCwd_;
};

std::vector<std::string> IdentifierFailureEntries(const char* message, const char* hex) {
  return {
      std::string("Kestrove:CNA_Kestrove::RetreiveCompanyUID(OLAString*): ") + message + "  HRESULT=" + hex,
      std::string("Kestrove:CNA_Kestrove::BuildBVSyncMsgsRq(XMLBuilder&): Failed while getting company unique ID.  "
                  "HRESULT=") +
          hex,
      std::string("Kestrove:CNA_Kestrove::BuildXML(short, BSTR*): Failed to build XML for BVMS Recon Sync request.  "
                  "HRESULT=") +
          hex,
  };
}

}  // namespace

// Catches a wrong message or result on each way the identifier can fail, an authentication
// object left unreleased, and an identifier whose conversion ran out of memory being sent as an
// empty CompanyUID with S_OK instead of failing the request with E_OUTOFMEMORY.
TEST_F(KestroveInProcessHostTest, IdentifierFailuresFailTheRequest) {
  ComProcessClassRegistration<StandInFactory> factory(CLSID_HostObjectFactory);
  ASSERT_EQ(factory.Result(), S_OK);
  CComPtr<INA_Kestrove> holder;
  CNA_Kestrove* obj = Make(holder);
  BSTR other = SysAllocString(OLESTR("OtherSyncItem"));  // the identifier alone: no record is read
  ASSERT_EQ(obj->put_rType(other), S_OK);
  SysFreeString(other);

  constexpr const char* kMissing = "Pellmark.dll may be missing or unregistered.";
  constexpr const char* kFailed = "Failed getting company unique ID.";
  struct Case {
    const char* what;
    AuthAnswer answer;
    HRESULT result;
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      {"identifier", AuthAnswer::Identifier, S_OK, {}},
      {"GetCompanyUniqueID fails", AuthAnswer::Failure, kHostFailure, IdentifierFailureEntries(kFailed, "0x80041234")},
      {"heap exhausted after the answer", AuthAnswer::ExhaustedAfterAnswer, E_OUTOFMEMORY,
       IdentifierFailureEntries(kFailed, "0x8007000e")},
      {"object without IPellmarkAuth", AuthAnswer::NoAuthInterface, E_NOINTERFACE,
       IdentifierFailureEntries(kMissing, "0x80004002")},
      {"CreateObject fails", AuthAnswer::FactoryFailure, kHostFailure,
       IdentifierFailureEntries(kMissing, "0x80041234")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_answer = c.answer;
    BSTR xml = nullptr;
    const HRESULT hr = obj->BuildXML(0, &xml);
    OLAHeap::Reset();
    EXPECT_EQ(hr, c.result) << std::hex << hr;
    if (SUCCEEDED(c.result))
      EXPECT_EQ(ComUtf8FromOle(xml), "<BVSyncMsgsRq version=\"1\">\n</BVSyncMsgsRq>\n");
    else
      EXPECT_EQ(xml, nullptr);
    SysFreeString(xml);
    EXPECT_EQ(TakeLogEntries(), c.entries);
    EXPECT_EQ(g_liveAuth, 0);
  }
}

namespace {

constexpr const char kTokenRecord[] = "Velmor:NetworkAdapter:RecvPaymentSyncRs";
constexpr const char kWatermarkRecord[] = "Velmor:BVMS:Recon:Funding";
constexpr const char kUid[] = "{5B0E7C3A-1F24-4D8B-9A61-C2E4F7A90D13}";

// The component over the real host: a company file holding a token and a watermark, the host's
// locator and object factory, and the authentication stand-in registered for the factory to find.
class KestroveOnCompanyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);
    Varnel::VarnelSettings::Reset();
    Varnel::VarnelSettings::SetLogFolder((dir_.string() + "/").c_str());
    Varnel::VarnelSettings::SetSwitch("ZRSSettings", "NetworkAdapter.EnableLogContext", true);
    Varnel::VarnelSettings::SetSwitch("ZRSSettings", "NetworkAdapter.IndentXML", true);
    CNALogger::ReleasePaths();
    host_ = std::make_unique<ScopedCompanyHost>(dir_ / "acme.kco");
    ASSERT_TRUE(host_->Ready());
    auth_ = std::make_unique<ComProcessClassRegistration<StandInAuth>>(CLSID_PellmarkAuth);
    ASSERT_EQ(auth_->Result(), S_OK);
    g_answer = AuthAnswer::Identifier;
  }
  void TearDown() override {
    OLAHeap::Reset();
    auth_.reset();
    host_.reset();
    CNALogger::ReleasePaths();
    Varnel::VarnelSettings::Reset();
    CoUninitialize();
  }

  void Store(const char* record, const char* property, const VARIANT& value) {
    CDataFileStorage storage;
    ASSERT_EQ(storage.SelectDFR(record, 1), 0);
    ASSERT_EQ(storage.WriteProperty(property, value), 0);
  }

  std::vector<std::string> TakeLogEntries() const { return TakeLogEntriesOf(dir_ / "NALog.log"); }

  ScratchFolder scratch_;
  const std::filesystem::path dir_ = scratch_.path();
  std::unique_ptr<ScopedCompanyHost> host_;
  std::unique_ptr<ComProcessClassRegistration<StandInAuth>> auth_;
};

std::string FundingDocument(const std::string& token, const std::string& watermark) {
  return "<BVSyncMsgsRq version=\"1\">\n"
         "  <ReconFundingSyncRq token=\"" +
         token +
         "\" refresh=\"TRUE\" rejectIfMissing=\"TRUE\">\n"
         "    <CompanyUID>" +
         kUid +
         "</CompanyUID>\n"
         "    <WatermarkToUse>" +
         watermark +
         "</WatermarkToUse>\n"
         "    <RequestedChunkIndex>0</RequestedChunkIndex>\n"
         "  </ReconFundingSyncRq>\n"
         "</BVSyncMsgsRq>\n";
}

const std::string kTokenUsed = "Kestrove:CNA_Kestrove::BuildReconFundingSyncRq(XMLBuilder&, OLAString&): Using token ";
const std::string kNameLost =
    "NetworkAdapterManager:CDataFileStorage::SelectDFR(const char*, long): Failed to store data file record name.  "
    "HRESULT=0x8007000e";
const std::string kFundingFailed =
    "Kestrove:CNA_Kestrove::BuildBVSyncMsgsRq(XMLBuilder&): Failed to build XML for BVMS Recon Funding sync.  "
    "HRESULT=0x8007000e";
const std::string kRequestFailed =
    "Kestrove:CNA_Kestrove::BuildXML(short, BSTR*): Failed to build XML for BVMS Recon Sync request.  "
    "HRESULT=0x8007000e";

std::string TokenEntry(const std::string& token) {
  return kTokenUsed + "\"" + token + "\" for ReconFundingSyncRq.  HRESULT=0";
}

}  // namespace

// Catches a document that lost a piece to an exhausted heap being handed out with S_OK (empty
// names as in `<>{uid}</>`, an attribute list cut short, an empty token): with the value
// library's heap failing at exactly the k-th allocation of one BuildXML, and separately at every
// allocation from the k-th on, for every k, each run ends in one of three ways: the exact
// document; the document with a record's default "0" when that record's selection lost its name
// (the storage's entry logged); or E_OUTOFMEMORY, no document, and the failure entries (the
// funding step's when it was being built, then BuildXML's).
TEST_F(KestroveOnCompanyTest, ExhaustedHeapNeverGivesAMalformedDocument) {
  VARIANT token;
  VariantInit(&token);
  token.vt = VT_BSTR;
  token.bstrVal = SysAllocString(OLESTR("T&1"));
  Store(kTokenRecord, "token", token);
  VariantClear(&token);
  VARIANT watermark;
  VariantInit(&watermark);
  watermark.vt = VT_I4;
  watermark.lVal = 42;
  Store(kWatermarkRecord, "Watermark", watermark);
  TakeLogEntries();

  CComPtr<INA_Kestrove> holder;
  CNA_Kestrove* obj = Make(holder);
  OLAHeap::Reset();
  BSTR xml = nullptr;
  ASSERT_EQ(obj->BuildXML(0, &xml), S_OK);
  const long points = OLAHeap::Requests();
  EXPECT_EQ(ComUtf8FromOle(xml), FundingDocument("T&amp;1", "42"));
  SysFreeString(xml);
  EXPECT_EQ(TakeLogEntries(), std::vector<std::string>{TokenEntry("T&1")});
  // The sweep needs the request's own heap blocks: the document's buffer and the texts it holds
  // (names given as literals take none).
  ASSERT_GT(points, 4);
  RecordProperty("allocations_per_request", static_cast<int>(points));

  // Every outcome allowed, with its entries.
  const std::string whole = FundingDocument("T&amp;1", "42");
  const std::vector<std::pair<std::string, std::vector<std::string>>> documents = {
      {whole, {TokenEntry("T&1")}},
      {FundingDocument("0", "42"), {kNameLost, TokenEntry("0")}},
      {FundingDocument("T&amp;1", "0"), {TokenEntry("T&1"), kNameLost}},
  };
  const std::vector<std::string> identifierLost =
      IdentifierFailureEntries("Failed getting company unique ID.", "0x8007000e");
  const std::vector<std::vector<std::string>> failures = {
      {kRequestFailed},
      identifierLost,
      {kFundingFailed, kRequestFailed},
      {kNameLost, kFundingFailed, kRequestFailed},
      {TokenEntry("T&1"), kFundingFailed, kRequestFailed},
      {kNameLost, TokenEntry("0"), kFundingFailed, kRequestFailed},
      {TokenEntry("T&1"), kNameLost, kFundingFailed, kRequestFailed},
      {TokenEntry("T&1"), kRequestFailed},  // the outer end tag, after the funding request
  };
  std::map<std::string, int> seen;
  for (const bool once : {true, false}) {
    for (long k = 0; k <= points; ++k) {
      const std::string run = std::string(once ? "only allocation " : "every allocation from ") + std::to_string(k);
      if (once)
        OLAHeap::FailOnce(k);
      else
        OLAHeap::FailAfter(k);
      xml = nullptr;
      const HRESULT hr = obj->BuildXML(0, &xml);
      OLAHeap::Reset();
      const std::vector<std::string> entries = TakeLogEntries();
      if (SUCCEEDED(hr)) {
        EXPECT_EQ(hr, S_OK) << run;
        const std::string document = ComUtf8FromOle(xml);
        SysFreeString(xml);
        bool known = false;
        for (const auto& [expected, expectedEntries] : documents) {
          if (document != expected) continue;
          known = true;
          EXPECT_EQ(entries, expectedEntries) << run;
          ++seen[document == whole ? "whole" : "default"];
        }
        EXPECT_TRUE(known) << run << " gave a document the request never sends:\n" << document;
      } else {
        EXPECT_EQ(hr, E_OUTOFMEMORY) << run;
        EXPECT_EQ(xml, nullptr) << run;
        EXPECT_NE(std::find(failures.begin(), failures.end(), entries), failures.end())
            << run << " logged:\n"
            << testing::PrintToString(entries);
        ++seen["failure"];
      }
      EXPECT_EQ(g_liveAuth, 0) << run;
    }
  }
  // The sweep reached all three endings.
  EXPECT_GT(seen["whole"], 0);
  EXPECT_GT(seen["default"], 0);
  EXPECT_GT(seen["failure"], 0);
}

// Catches a stored token or watermark over 32,766 characters (more than any OLAString holds) sent
// as empty with S_OK (`token=""`, an empty WatermarkToUse) instead of failing the request.
TEST_F(KestroveOnCompanyTest, StoredValueOverTheTextLimitFailsTheRequest) {
  const OleText longText(32767, OLECHAR('7'));
  struct Case {
    const char* what;
    const char* record;
    const char* property;
    std::vector<std::string> entries;
  } cases[] = {
      {"token", kTokenRecord, "token", {kFundingFailed, kRequestFailed}},
      {"watermark", kWatermarkRecord, "Watermark", {TokenEntry("0"), kFundingFailed, kRequestFailed}},
  };
  CComPtr<INA_Kestrove> holder;
  CNA_Kestrove* obj = Make(holder);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocStringLen(longText.data(), static_cast<UINT>(longText.size()));
    Store(c.record, c.property, value);
    VariantClear(&value);
    TakeLogEntries();
    BSTR xml = nullptr;
    EXPECT_EQ(obj->BuildXML(0, &xml), E_OUTOFMEMORY);
    EXPECT_EQ(xml, nullptr);
    EXPECT_EQ(TakeLogEntries(), c.entries);
    VARIANT shorter;
    VariantInit(&shorter);
    Store(c.record, c.property, shorter);  // empty again for the next case
  }
}
