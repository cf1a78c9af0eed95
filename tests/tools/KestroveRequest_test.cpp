// The funding sync request end to end through the command's library, in this process: the
// modules registered in a scratch registry, a real company file made current, the adapter
// created through the registry, its document compared whole.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hostapp/varnel/VarnelSettings.h"
#include "logging/CNALogger.h"
#include "platform/com/Registry.h"
#include "tests/tools/LibraryHostTest.h"
#include "tests/tools/ToolTestSupport.h"
#include "tools/AdapterRequest.h"
#include "tools/CommandText.h"
#include "tools/HostSession.h"
#include "tools/KestrovePaths.h"
#include "tools/RecordStorage.h"
#include "tools/RecordValues.h"
#include "tools/ShippedModules.h"

namespace {

namespace kt = KestroveTool;
using ToolTest::Document;
using ToolTest::Expected;

constexpr const char* kTokenRecord = "Velmor:NetworkAdapter:RecvPaymentSyncRs";
constexpr const char* kWatermarkRecord = "Velmor:BVMS:Recon:Funding";

class RequestThroughLibrary : public LibraryHostTest {
 protected:
  void SetUp() override {
    LibraryHostTest::SetUp();
    std::string why;
    HRESULT hr = E_FAIL;
    m_session = kt::HostSession::Open(Company(), false, &hr, &why);
    ASSERT_TRUE(m_session) << why;
  }
  void TearDown() override {
    m_session.reset();
    LibraryHostTest::TearDown();
  }

  static void Store(const char* record, const char* property, kt::ValueType type, const std::string& text) {
    VARIANT value;
    std::string why;
    ASSERT_TRUE(kt::MakeValue(type, text, &value, &why)) << why;
    EXPECT_EQ(kt::WriteRecordProperty(record, 1, property, value), 0) << record << " " << property;
    VariantClear(&value);
  }

  std::vector<std::string> RecordNames() {
    std::vector<HostApp::RecordInfo> records;
    EXPECT_EQ(m_session->Company().ListRecords(&records), S_OK);
    std::vector<std::string> names;
    for (const HostApp::RecordInfo& r : records) names.push_back(r.name + " " + std::to_string(r.id));
    return names;
  }

  kt::RequestResult Build(const kt::RequestOptions& options, HRESULT expected = S_OK) {
    kt::RequestResult result;
    const HRESULT hr = kt::BuildRequest(options, &result);
    EXPECT_EQ(hr, expected) << kt::HexResult(hr) << " at " << result.failedStep;
    return result;
  }

  std::unique_ptr<kt::HostSession> m_session;
};

// A company file with neither record: defaults "0", both records added by the reads, one log entry.
TEST_F(RequestThroughLibrary, CompanyFileWithNeitherRecord) {
  const kt::RequestResult result = Build({});
  Expected e;
  e.uid = kUid;
  EXPECT_EQ(result.document.value_or("(null)"), Document(e));
  EXPECT_EQ(RecordNames(),
            (std::vector<std::string>{std::string(kWatermarkRecord) + " 1", std::string(kTokenRecord) + " 1"}));
  EXPECT_EQ(ToolTest::LogEntries(LogFile()), std::vector<std::string>{ToolTest::TokenEntry("0")})
      << ToolTest::ReadFile(LogFile());
}

// The send parameters a host reads after the request, and the service identifier the filter set.
TEST_F(RequestThroughLibrary, SendParametersAfterRequest) {
  const kt::RequestResult result = Build({});
  EXPECT_EQ(result.url.value_or("(null)"), "https://kes.example.com/recon/upload");
  EXPECT_EQ(result.contentType.value_or("(null)"), "application/x-zrn");
  EXPECT_EQ(result.dtdId.value_or("(null)"), "BVMAIN");
  EXPECT_EQ(result.dtdVersion.value_or("(null)"), "1.0");
  EXPECT_EQ(result.serviceId.value_or("(null)"), "1002");
  EXPECT_EQ(
      result.xmlDocType.value_or("(null)").rfind("ZRN PUBLIC '-//VELMOR//DTD BVN Platform BVMAIN 1.0//EN' '<http", 0),
      0u)
      << result.xmlDocType.value_or("(null)");
  EXPECT_EQ(result.loginType, 0);
}

struct StoredCase {
  const char* what;
  kt::ValueType type;
  const char* stored;
  const char* inDocument;  // escaped as the builder writes it
  const char* inLog;       // the token as the log message shows it
};

// Stored tokens: text as it is, a number as its decimal text, an empty text as "0", escaping.
TEST_F(RequestThroughLibrary, StoredToken) {
  const StoredCase cases[] = {
      {"text", kt::ValueType::Text, "tok-77", "tok-77", "tok-77"},
      {"number", kt::ValueType::I4, "1234", "1234", "1234"},
      {"empty text", kt::ValueType::Text, "", "0", "0"},
      {"ampersand and quote", kt::ValueType::Text, "a&b\"c", "a&amp;b&quot;c", "a&b\"c"},
  };
  for (const StoredCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    std::filesystem::remove(LogFile(), ec);
    Store(kTokenRecord, "token", c.type, c.stored);
    Expected e;
    e.uid = kUid;
    e.token = c.inDocument;
    EXPECT_EQ(Build({}).document.value_or("(null)"), Document(e));
    EXPECT_EQ(ToolTest::LogEntries(LogFile()), std::vector<std::string>{ToolTest::TokenEntry(c.inLog)});
  }
}

// Stored watermarks: EMPTY reads as "0", a negative 32-bit number with its sign, escaping.
TEST_F(RequestThroughLibrary, StoredWatermark) {
  const StoredCase cases[] = {
      {"empty value", kt::ValueType::Empty, "", "0", ""},
      {"most negative 32-bit number", kt::ValueType::I4, "-2147483648", "-2147483648", ""},
      {"ampersand and quote", kt::ValueType::Text, "x&y\"z", "x&amp;y&quot;z", ""},
  };
  for (const StoredCase& c : cases) {
    SCOPED_TRACE(c.what);
    Store(kWatermarkRecord, "Watermark", c.type, c.stored);
    Expected e;
    e.uid = kUid;
    e.watermark = c.inDocument;
    EXPECT_EQ(Build({}).document.value_or("(null)"), Document(e));
  }
}

// The response-type list decides whether the funding request is built, and with it ServiceID.
TEST_F(RequestThroughLibrary, ResponseTypeList) {
  struct Case {
    const char* rType;
    bool funding;
  };
  // The lists that select nothing come first, while the company file has no record yet.
  const Case cases[] = {
      {"OtherSyncItem", false},
      {",,,", false},
      {"", true},
      {"reconFUNDINGsyncITEM", true},
      {",,ReconFundingSyncItem,", true},
      {"OtherSyncItem,ReconFundingSyncItem", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("rType '") + c.rType + "'");
    std::error_code ec;
    std::filesystem::remove(LogFile(), ec);
    kt::RequestOptions options;
    options.rType = c.rType;
    const kt::RequestResult result = Build(options);
    Expected e;
    e.uid = kUid;
    e.funding = c.funding;
    EXPECT_EQ(result.document.value_or("(null)"), Document(e));
    EXPECT_EQ(result.serviceId.value_or("(null)"), c.funding ? "1002" : "(null)");
    if (!c.funding) {
      // Nothing read, so nothing added and nothing logged.
      EXPECT_TRUE(RecordNames().empty());
      EXPECT_TRUE(ToolTest::LogEntries(LogFile()).empty()) << ToolTest::ReadFile(LogFile());
    }
  }
}

// Indentation: two blanks per level from the given level on, none with the switch off.
TEST_F(RequestThroughLibrary, Indentation) {
  struct Case {
    SHORT level;
    bool indent;
  };
  const Case cases[] = {{0, true}, {2, true}, {2, false}, {-1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level) + (c.indent ? " on" : " off"));
    Varnel::VarnelSettings::SetSwitch("ZRSSettings", "NetworkAdapter.IndentXML", c.indent);
    kt::RequestOptions options;
    options.indentLevel = c.level;
    Expected e;
    e.uid = kUid;
    e.level = c.level;
    e.indent = c.indent;
    EXPECT_EQ(Build(options).document.value_or("(null)"), Document(e));
  }
}

// Without the authentication component the request fails with the factory's result, after three
// entries in order, whether or not the funding request was selected.
TEST_F(RequestThroughLibrary, AuthenticationModuleMissing) {
  std::string why;
  ASSERT_EQ(kt::RunModuleRegistration(kt::ShippedModuleFolder() + "/Pellmark.so", false, &why), S_OK) << why;
  for (const char* rType : {"", "OtherSyncItem"}) {
    SCOPED_TRACE(std::string("rType '") + rType + "'");
    std::error_code ec;
    std::filesystem::remove(LogFile(), ec);
    kt::RequestOptions options;
    options.rType = rType;
    const kt::RequestResult result = Build(options, REGDB_E_CLASSNOTREG);
    EXPECT_EQ(result.failedStep, "BuildXML");
    EXPECT_FALSE(result.document.has_value());
    EXPECT_EQ(ToolTest::LogEntries(LogFile()), ToolTest::MissingAuthenticationEntries("0x80040154"))
        << ToolTest::ReadFile(LogFile());
  }
}

}  // namespace
