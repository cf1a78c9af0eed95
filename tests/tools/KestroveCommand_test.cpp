// The kestrove command as a user or a script runs it: separate processes, their output and
// status, the files they leave behind.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include "hostapp/company/CompanyFile.h"
#include "platform/WinBase.h"
#include "platform/com/Registry.h"
#include "tests/support/CompanyFileDamage.h"
#include "tests/support/ReadOnlyUser.h"
#include "tests/tools/ToolTestSupport.h"
#include "tools/KestrovePaths.h"
#include "tools/KestroveSettings.h"
#include "tools/ShippedModules.h"

namespace {

namespace kt = KestroveTool;
namespace fs = std::filesystem;
using ToolTest::Document;
using ToolTest::Expected;
using Outcome = ToolTest::Run;

constexpr const char* kUid = "{C7A1D2E3-4B5F-4607-8A9B-0C1D2E3F4A5B}";
constexpr const char* kTokenRecord = "Velmor:NetworkAdapter:RecvPaymentSyncRs";
constexpr const char* kWatermarkRecord = "Velmor:BVMS:Recon:Funding";

using KestroveCommand = ToolTest::CommandTest;

// On a fresh machine (no registry, settings or company file) the request works at once: the
// modules are registered once (said on standard error) and the defaults land in the user's folders.
TEST_F(KestroveCommand, FreshMachineRequestWithNoArguments) {
  const std::map<std::string, std::string> env = {{"HOME", m_scratch / "home"}};
  const Outcome first = ToolTest::RunKestrove({"request"}, env, m_scratch.path());
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.err.find("registered Kestrove.so, Pellmark.so"), std::string::npos) << first.err;

  const fs::path home = m_scratch.path() / "home";
  std::string why;
  const auto company = HostApp::CompanyFile::Open((home / ".local/share/kestrove/company.kco").string(), "", &why);
  ASSERT_TRUE(company) << why;
  Expected e;
  e.uid = company->UniqueId();
  EXPECT_EQ(e.uid.size(), 38u) << e.uid;
  EXPECT_EQ(first.out, Document(e));
  EXPECT_TRUE(fs::exists(home / ".local/state/kestrove/registry.json"));

  // Both records were added by the reads.
  const Outcome list = ToolTest::RunKestrove({"record", "list"}, env, m_scratch.path());
  EXPECT_EQ(list.out, std::string(kWatermarkRecord) + " 1\n" + kTokenRecord + " 1\n") << list.err;

  const Outcome second = ToolTest::RunKestrove({"request"}, env, m_scratch.path());
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(second.out, first.out);
  EXPECT_EQ(ToolTest::LogEntries((home / ".local/state/kestrove/logs/NALog.log").string()),
            (std::vector<std::string>{ToolTest::TokenEntry("0"), ToolTest::TokenEntry("0")}));
}

// Values stored with `record set` reach the document as the adapter converts and escapes them.
TEST_F(KestroveCommand, StoredValuesReachTheDocument) {
  struct Case {
    std::vector<std::string> token;      // `record set` arguments after the property name
    std::vector<std::string> watermark;  // likewise
    const char* expectToken;
    const char* expectWatermark;
  };
  const Case cases[] = {
      {{"tok-1"}, {"-17", "--type", "i4"}, "tok-1", "-17"},
      {{"981", "--type", "i4"}, {"--type", "empty"}, "981", "0"},
      {{"", "--type", "text"}, {"R&D \"Q1\""}, "0", "R&amp;D &quot;Q1&quot;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("token ") + c.expectToken + ", watermark " + c.expectWatermark);
    fs::remove(Company());
    Ok({"company", "create", Company(), "--uid", kUid});
    std::vector<std::string> setToken = {"record", "set", kTokenRecord, "1", "token"};
    setToken.insert(setToken.end(), c.token.begin(), c.token.end());
    Ok(setToken);
    std::vector<std::string> setWatermark = {"record", "set", kWatermarkRecord, "1", "Watermark"};
    setWatermark.insert(setWatermark.end(), c.watermark.begin(), c.watermark.end());
    Ok(setWatermark);

    const Outcome run = Kestrove({"request"});
    ASSERT_EQ(run.status, 0) << run.err;
    Expected e;
    e.uid = kUid;
    e.token = c.expectToken;
    e.watermark = c.expectWatermark;
    EXPECT_EQ(run.out, Document(e));
  }
}

// --rtype, --indent, --json and --params as a script uses them.
TEST_F(KestroveCommand, RequestOptionsAndParameters) {
  Ok({"company", "create", Company(), "--uid", kUid});
  Expected e;
  e.uid = kUid;

  const Outcome json = Kestrove({"request", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json parsed = nlohmann::json::parse(json.out);
  EXPECT_EQ(parsed["document"], Document(e));
  EXPECT_EQ(parsed["URL"], "https://kes.example.com/recon/upload");
  EXPECT_EQ(parsed["ContentType"], "application/x-zrn");
  EXPECT_EQ(parsed["DTD_ID"], "BVMAIN");
  EXPECT_EQ(parsed["DTD_Version"], "1.0");
  EXPECT_EQ(parsed["ServiceID"], "1002");
  EXPECT_EQ(parsed["LoginType"], 0);
  EXPECT_TRUE(parsed["XMLDocType"].is_string());
  EXPECT_EQ(parsed.size(), 8u) << json.out;

  // Another item only: the outer aggregate alone and a null service identifier.
  const Outcome other = Kestrove({"request", "--json", "--rtype", "OtherSyncItem"});
  ASSERT_EQ(other.status, 0) << other.err;
  const nlohmann::json otherParsed = nlohmann::json::parse(other.out);
  Expected outer = e;
  outer.funding = false;
  EXPECT_EQ(otherParsed["document"], Document(outer));
  EXPECT_TRUE(otherParsed["ServiceID"].is_null()) << other.out;

  const Outcome params = Kestrove({"request", "--params", "--indent", "2"});
  ASSERT_EQ(params.status, 0) << params.err;
  Expected indented = e;
  indented.level = 2;
  EXPECT_EQ(params.out, Document(indented));
  const std::string expectedParams =
      "URL: https://kes.example.com/recon/upload\nContentType: application/x-zrn\nXMLDocType: " +
      parsed["XMLDocType"].get<std::string>() + "\nDTD_ID: BVMAIN\nDTD_Version: 1.0\nServiceID: 1002\nLoginType: 0\n";
  EXPECT_EQ(params.err, expectedParams);
}

// Catches one checkout's command running another checkout's component: registered modules
// that are not the command's own (one of them gone since) are said, replaced and run; the next
// run is silent.
TEST_F(KestroveCommand, RegisteredModulesAreTheOnesShippedWithTheCommand) {
  Ok({"company", "create", Company(), "--uid", kUid});
  fs::create_directories(m_scratch.path() / "other");
  kt::SetEnvironment(kt::kRegistryVariable, m_env[kt::kRegistryVariable]);
  for (const char* module : {"Kestrove.so", "Pellmark.so"}) {
    const std::string copy = m_scratch / (std::string("other/") + module);
    fs::copy_file(kt::ShippedModuleFolder() + "/" + module, copy);
    std::string why;
    EXPECT_EQ(kt::RunModuleRegistration(copy, true, &why), S_OK) << why;
  }
  ::unsetenv(kt::kRegistryVariable);
  fs::remove(m_scratch / "other/Pellmark.so");

  const Outcome first = Kestrove({"request"});
  ASSERT_EQ(first.status, 0) << first.err;
  Expected e;
  e.uid = kUid;
  EXPECT_EQ(first.out, Document(e));
  EXPECT_EQ(first.err, "kestrove: the registry named " + (m_scratch / "other/Kestrove.so") +
                           " for Kestrove.so, not the one shipped with this command\n"
                           "kestrove: the registry named " +
                           (m_scratch / "other/Pellmark.so") +
                           " for Pellmark.so, not the one shipped with this command\n"
                           "kestrove: registered Kestrove.so, Pellmark.so from " +
                           kt::ShippedModuleFolder() + " in " + m_env[kt::kRegistryVariable] + "\n");
  const Outcome second = Kestrove({"request"});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.err, "");
}

// Catches a failed request said in pieces or on the wrong stream (here a stored company
// identifier the component cannot hold): one line on standard error with the failing member,
// the cause and the result, nothing on standard output, the component's entries in the log.
TEST_F(KestroveCommand, FailedRequestIsOneLine) {
  Ok({"company", "create", Company(), "--uid", kUid});
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(Company().c_str(), &db), SQLITE_OK);
  const std::string huge = "{" + std::string(40000, 'A') + "}";
  sqlite3_stmt* update = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE company SET unique_id = ?", -1, &update, nullptr), SQLITE_OK);
  sqlite3_bind_text(update, 1, huge.c_str(), static_cast<int>(huge.size()), SQLITE_TRANSIENT);
  EXPECT_EQ(sqlite3_step(update), SQLITE_DONE);
  sqlite3_finalize(update);
  sqlite3_close(db);

  const Outcome run = Kestrove({"request"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err.substr(run.err.rfind("kestrove: ")),
            "kestrove: BuildXML failed: the company identifier has 40002 characters, over the component's limit of "
            "32,766: HRESULT=0x8007000e\n");
  const std::vector<std::string> entries = ToolTest::LogEntries(LogFile());
  ASSERT_FALSE(entries.empty());
  EXPECT_NE(entries.back().find("Failed to build XML for BVMS Recon Sync request."), std::string::npos);
}

// A stored token or watermark longer than the component's texts hold fails the request (instead of
// being sent empty), and the one error line names the value and the limit rather than a bare
// out-of-memory; the log has the component's two failure entries.
TEST_F(KestroveCommand, StoredValueOverTheLimitIsNamed) {
  Ok({"company", "create", Company(), "--uid", kUid});
  Ok({"register"});
  const struct {
    const char* record;
    const char* property;
    const char* named;
  } cases[] = {
      {kTokenRecord, "token",
       "the stored token (property \"token\" of record Velmor:NetworkAdapter:RecvPaymentSyncRs 1) has 32767 "
       "characters, over the component's limit of 32,766"},
      {kWatermarkRecord, "Watermark",
       "the stored watermark (property \"Watermark\" of record Velmor:BVMS:Recon:Funding 1) has 32767 characters, "
       "over the component's limit of 32,766"},
  };
  const std::u16string longText(32767, u'7');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.property);
    {
      std::string why;
      const auto company = HostApp::CompanyFile::Open(Company(), "", &why);
      ASSERT_TRUE(company) << why;
      VARIANT value;
      VariantInit(&value);
      value.vt = VT_BSTR;
      value.bstrVal = SysAllocStringLen(longText.data(), static_cast<UINT>(longText.size()));
      VARIANT none;
      VariantInit(&none);
      ASSERT_EQ(company->SaveRecord(kTokenRecord, 1, nullptr, {HostApp::StoredProperty("token", none)},
                                    {GetCurrentProcessId(), company->NewHolderToken()}),
                S_OK);
      ASSERT_EQ(company->SaveRecord(c.record, 1, nullptr, {HostApp::StoredProperty(c.property, value)},
                                    {GetCurrentProcessId(), company->NewHolderToken()}),
                S_OK);
      VariantClear(&value);
    }
    fs::remove(LogFile());
    const Outcome run = Kestrove({"request"});
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string("kestrove: BuildXML failed: ") + c.named + ": HRESULT=0x8007000e\n");
    const std::vector<std::string> entries = ToolTest::LogEntries(LogFile());
    ASSERT_GE(entries.size(), 2u) << ToolTest::ReadFile(LogFile());
    EXPECT_NE(entries[entries.size() - 2].find("Failed to build XML for BVMS Recon Funding sync."), std::string::npos);
    EXPECT_NE(entries.back().find("Failed to build XML for BVMS Recon Sync request."), std::string::npos);
  }
}

// --rtype as a host writes it: empty, another item only, mixed case, among commas.
TEST_F(KestroveCommand, ResponseTypeList) {
  Ok({"company", "create", Company(), "--uid", kUid});
  struct Case {
    const char* rType;
    bool funding;
  };
  for (const Case& c : {Case{"OtherSyncItem", false}, Case{"", true}, Case{"reconFUNDINGsyncITEM", true},
                        Case{",,ReconFundingSyncItem,", true}}) {
    SCOPED_TRACE(std::string("--rtype '") + c.rType + "'");
    const Outcome run = Kestrove({"request", "--rtype", c.rType});
    ASSERT_EQ(run.status, 0) << run.err;
    Expected e;
    e.uid = kUid;
    e.funding = c.funding;
    EXPECT_EQ(run.out, Document(e));
  }
}

// Wrong options and arguments: a usage line and status 2, nothing done.
TEST_F(KestroveCommand, WrongArgumentsGiveUsage) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"request", "--bogus"},
      {"request", "--indent", "two"},
      {"request", "--indent", "40000"},
      {"request", "--params", "--json"},
      {"request", "extra"},
      {"company"},
      {"company", "create"},
      {"record", "get", "Name"},
      {"record", "get", "Name", "one"},
      {"record", "set", "Name", "1", "p", "v", "--type", "blob"},
      {"record", "set", "Name", "1", "p", "--type", "i4"},
      {"record", "set", "Name", "1", "p", "12x", "--type", "i4"},
      {"record", "set", "Name", "1", "p", "2147483648", "--type", "i4"},
      {"record", "set", "Name", "1", "p", "v", "--type", "empty"},
      {"record", "set", "Name", "1", "p", "maybe", "--type", "bool"},
      {"record", "delete", "Name", "1", "extra", "more"},
  };
  for (const auto& args : cases) {
    std::string line;
    for (const std::string& a : args) line += a + " ";
    SCOPED_TRACE("kestrove " + line);
    const Outcome run = Kestrove(args);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("usage: kestrove"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  EXPECT_FALSE(fs::exists(Company())) << "a refused command created the company file";
}

// --help on every command prints its help and succeeds.
TEST_F(KestroveCommand, HelpOnEveryCommand) {
  const std::vector<std::vector<std::string>> cases = {
      {"--help"},
      {"request", "--help"},
      {"company", "create", "--help"},
      {"company", "check", "--help"},
      {"record", "--help"},
      {"record", "set", "--help"},
      {"record", "list", "--help"},
      {"register", "--help"},
      {"unregister", "--help"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args[1] : ""));
    const Outcome run = Kestrove(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Usage"), std::string::npos) << run.out;
  }
}

// `company create` prints the identifier, keeps a given one and refuses to replace a file.
TEST_F(KestroveCommand, CompanyCreate) {
  const Outcome given = Kestrove({"company", "create", Company(), "--uid", kUid});
  EXPECT_EQ(given.status, 0) << given.err;
  EXPECT_EQ(given.out, std::string(kUid) + "\n");

  const Outcome again = Kestrove({"company", "create", Company()});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("exists"), std::string::npos) << again.err;

  const Outcome fresh = Kestrove({"company", "create", m_scratch / "fresh.kco"});
  EXPECT_EQ(fresh.status, 0) << fresh.err;
  ASSERT_EQ(fresh.out.size(), 39u) << fresh.out;
  EXPECT_EQ(fresh.out.front(), '{');
  EXPECT_NE(fresh.out, given.out);
}

// Records written, listed, read and deleted through the command, each type as it is stored.
TEST_F(KestroveCommand, RecordRoundTrip) {
  Ok({"company", "create", Company(), "--uid", kUid});
  Ok({"record", "set", "Acme:Sync", "7", "a", "hi there \"you\""});
  Ok({"record", "set", "Acme:Sync", "7", "b", "-5", "--type", "i4"});
  Ok({"record", "set", "Acme:Sync", "7", "c", "2.5", "--type", "r8"});
  Ok({"record", "set", "Acme:Sync", "7", "d", "yes", "--type", "bool"});
  Ok({"record", "set", "Acme:Sync", "7", "e", "--type", "empty"});
  Ok({"record", "set", "Acme:Other", "-1", "x", "1"});

  const Outcome list = Kestrove({"record", "list"});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.out,
            "Acme:Other -1 x:text=\"1\"\n"
            "Acme:Sync 7 a:text=\"hi there \\\"you\\\"\" b:i4=-5 c:r8=2.5 d:bool=true e:empty\n");

  struct Case {
    const char* property;
    const char* out;
  };
  for (const Case& c : {Case{"b", "i4 -5\n"}, Case{"a", "text hi there \"you\"\n"}, Case{"e", "empty\n"}}) {
    const Outcome get = Kestrove({"record", "get", "Acme:Sync", "7", c.property});
    EXPECT_EQ(get.status, 0) << get.err;
    EXPECT_EQ(get.out, c.out);
  }
  const Outcome whole = Kestrove({"record", "get", "Acme:Other", "-1"});
  EXPECT_EQ(whole.out, "Acme:Other -1 x:text=\"1\"\n");

  Ok({"record", "delete", "Acme:Sync", "7"});
  EXPECT_EQ(Kestrove({"record", "list"}).out, "Acme:Other -1 x:text=\"1\"\n");
  EXPECT_EQ(Kestrove({"record", "get", "Acme:Sync", "7"}).status, 1);
}

// A write while another live holder keeps the lock gives the storage's -9997 and its log entry.
TEST_F(KestroveCommand, RecordSetWhileLocked) {
  Ok({"company", "create", Company(), "--uid", kUid});
  std::string why;
  const auto company = HostApp::CompanyFile::Open(Company(), "", &why);
  ASSERT_TRUE(company) << why;
  ASSERT_EQ(company->AddRecord("Acme:Sync", 1), S_OK);
  HostApp::LockHolder holder{GetCurrentProcessId(), "test-holder"};
  bool granted = false;
  ASSERT_EQ(company->AcquireLock("Acme:Sync", 1, holder, &granted), S_OK);
  ASSERT_TRUE(granted);

  const Outcome run = Kestrove({"record", "set", "Acme:Sync", "1", "p", "v"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("-9997 (the record's lock is held by process " + std::to_string(GetCurrentProcessId()) + ")"),
            std::string::npos)
      << run.err;
  const std::vector<std::string> entries = ToolTest::LogEntries(LogFile());
  ASSERT_FALSE(entries.empty());
  EXPECT_NE(entries.back().find("Could not acquire data file record lock in BV."), std::string::npos) << entries.back();
}

// Catches a company file that a user who may only read cannot use: listing, reading and the
// request failed ("attempt to write a readonly database"). The request still sends the stored
// token and, for the record it cannot add, the default with the failure logged; a write fails
// with the cause.
TEST_F(KestroveCommand, UserWhoMayOnlyReadTheCompanyFile) {
  Ok({"company", "create", Company(), "--uid", kUid});
  Ok({"record", "set", kTokenRecord, "1", "token", "tok-1"});
  // The reader's own folder: its log and the command's output.
  const fs::path own = m_scratch.path() / "reader";
  fs::create_directories(own);
  fs::permissions(own, fs::perms(0777));
  std::map<std::string, std::string> env = m_env;
  env["HOME"] = own.string();
  // The reader's own registry (a registry trusts only its owner's file), made by its request.
  env[kt::kRegistryVariable] = (own / "registry.json").string();
  std::ofstream(Settings()) << kt::DefaultSettingsText(own.string() + "/");

  const std::string report = AsReadOnlyUser({m_scratch.path()}, [&] {
    std::string failures;
    const auto run = [&](const std::vector<std::string>& args) { return ToolTest::RunKestrove(args, env, own); };
    const Outcome list = run({"record", "list"});
    if (list.status != 0 || list.out != std::string(kTokenRecord) + " 1 token:text=\"tok-1\"\n")
      failures += "list: " + list.err + list.out + "; ";
    const Outcome get = run({"record", "get", kTokenRecord, "1", "token"});
    if (get.status != 0 || get.out != "text tok-1\n") failures += "get: " + get.err + "; ";
    const Outcome request = run({"request"});
    if (request.status != 0 || request.out.find("token=\"tok-1\"") == std::string::npos ||
        request.out.find("<WatermarkToUse>0</WatermarkToUse>") == std::string::npos)
      failures += "request: " + request.err + request.out + "; ";
    const std::string log = ToolTest::ReadFile((own / "NALog.log").string());
    if (log.find("Failed to add from data file records in BV.  HRESULT=0x80040206") == std::string::npos)
      failures += "log: " + log + "; ";
    const Outcome set = run({"record", "set", kTokenRecord, "1", "token", "tok-2"});
    if (set.status != 1 || set.err != "kestrove: the company file " + Company() +
                                          " is read-only; nothing was written: HRESULT=0x80040206\n")
      failures += "set: " + set.err + "; ";
    return failures;
  });
  EXPECT_EQ(report, "");
  EXPECT_EQ(Kestrove({"record", "get", kTokenRecord, "1", "token"}).out, "text tok-1\n");
}

// Catches damage that goes unnoticed: `company check` passing a damaged file (or failing a sound
// one), and `record set` or `record delete` writing into a damaged file.
TEST_F(KestroveCommand, DamagedCompanyFileIsFoundAndNotWritten) {
  Ok({"company", "create", Company(), "--uid", kUid});
  Ok({"record", "set", kTokenRecord, "1", "token", "tok-1"});
  const Outcome sound = Kestrove({"company", "check", Company()});
  EXPECT_EQ(sound.status, 0) << sound.err;
  EXPECT_EQ(sound.out, Company() + ": no damage found (PRAGMA quick_check)\n");

  ASSERT_TRUE(DamageCompanyFile(Company()));
  const auto bytes = [&] {
    std::ifstream in(Company(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string damaged = bytes();
  const Outcome check = Kestrove({"company", "check", Company()});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out, "");
  EXPECT_EQ(check.err.rfind("kestrove: the company file " + Company() + " is damaged (PRAGMA quick_check: ", 0), 0u)
      << check.err;
  EXPECT_NE(check.err.find("HRESULT=0x80040208"), std::string::npos) << check.err;
  for (const std::vector<std::string>& change :
       {std::vector<std::string>{"record", "set", kTokenRecord, "1", "token", "tok-2"},
        std::vector<std::string>{"record", "delete", kTokenRecord, "1"}}) {
    const Outcome run = Kestrove(change);
    EXPECT_EQ(run.status, 1) << change[1];
    EXPECT_NE(run.err.find("is damaged, nothing was written (PRAGMA quick_check: "), std::string::npos) << run.err;
  }
  EXPECT_EQ(bytes(), damaged) << "nothing was written into the damaged file";
}

// A company file named by option or environment is never created behind the user's back.
TEST_F(KestroveCommand, NamedCompanyFileMustExist) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"request"}, std::vector<std::string>{"record", "list"},
        std::vector<std::string>{"request", "--company", m_scratch / "x.kco"}}) {
    SCOPED_TRACE(args.back());
    const Outcome run = Kestrove(args);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("no company file"), std::string::npos) << run.err;
  }
  EXPECT_FALSE(fs::exists(Company()));
  EXPECT_FALSE(fs::exists(m_scratch / "x.kco"));
}

// register/unregister write and remove both classes; the CLSID key itself stays.
TEST_F(KestroveCommand, RegisterAndUnregister) {
  auto server = [&](const char* clsid) {
    kt::SetEnvironment(kt::kRegistryVariable, m_env[kt::kRegistryVariable]);
    std::string path;
    const HRESULT hr = RegistryGetString(std::string("CLSID\\") + clsid + "\\InprocServer32", "", &path);
    ::unsetenv(kt::kRegistryVariable);
    return SUCCEEDED(hr) ? path : std::string("(none)");
  };
  const char* kAdapter = "{828E5386-74CF-4019-B356-C857CD028A7D}";
  const char* kAuth = "{AF5E0A13-CEAB-47CE-991D-77E82CD1BF3F}";
  Ok({"register"});
  EXPECT_EQ(fs::path(server(kAdapter)).filename(), "Kestrove.so");
  EXPECT_EQ(fs::path(server(kAuth)).filename(), "Pellmark.so");
  Ok({"unregister"});
  EXPECT_EQ(server(kAdapter), "(none)");
  EXPECT_EQ(server(kAuth), "(none)");
  EXPECT_NE(ToolTest::ReadFile(m_env[kt::kRegistryVariable]).find("\"CLSID\""), std::string::npos);
}

}  // namespace

namespace {

// --settings and --registry win over the environment: here the switch off gives no indentation
// and the modules are registered in the named registry.
TEST_F(KestroveCommand, OptionsOverrideEnvironment) {
  Ok({"company", "create", Company(), "--uid", kUid});
  const std::string flat = m_scratch / "flat.ini";
  std::ofstream(flat) << "[Host]\nLogFolder = " << (m_scratch.path() / "logs").string()
                      << "/\n[ZRSSettings]\nNetworkAdapter.IndentXML = off\n";
  const std::string registry = m_scratch / "other-registry.json";
  const Outcome run = Kestrove({"request", "--settings", flat, "--registry", registry});
  ASSERT_EQ(run.status, 0) << run.err;
  Expected e;
  e.uid = kUid;
  e.indent = false;
  EXPECT_EQ(run.out, Document(e));
  EXPECT_NE(run.err.find(registry), std::string::npos) << run.err;
  EXPECT_TRUE(fs::exists(registry));
  EXPECT_FALSE(fs::exists(m_env[kt::kRegistryVariable]));
}

// Catches a batch that stops at a failing company, mixes up the order or the company of each
// document, reads the list file wrongly (CR LF, blank lines), exits 0 after a failure, or
// creates a named file that is missing.
TEST_F(KestroveCommand, BatchRequestOnePerCompanyInOrder) {
  const std::string a = m_scratch / "a.kco";
  const std::string b = m_scratch / "b.kco";
  const std::string missing = m_scratch / "missing.kco";
  const char* const uidB = "{0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9}";
  Ok({"register"});
  Ok({"company", "create", a, "--uid", kUid});
  Ok({"company", "create", b, "--uid", uidB});
  Ok({"record", "set", "--company", b, kTokenRecord, "1", "token", "tok-b"});
  std::ofstream(m_scratch / "list.txt") << b << "\r\n\n" << missing << "\n" << a;
  Expected ea;
  ea.uid = kUid;
  Expected eb;
  eb.uid = uidB;
  eb.token = "tok-b";

  const Outcome plain = Kestrove({"request", "--company", a, "--companies-from", m_scratch / "list.txt"});
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(plain.out, Document(ea) + Document(eb) + Document(ea));
  EXPECT_EQ(plain.err,
            "kestrove: no company file " + missing + "; create one with: kestrove company create " + missing + "\n");
  EXPECT_FALSE(fs::exists(missing));

  const Outcome json = Kestrove({"request", "--json", "--company", b, "--company", a});
  ASSERT_EQ(json.status, 0) << json.err;
  std::istringstream lines(json.out);
  std::string line;
  std::vector<std::pair<std::string, std::string>> seen;
  while (std::getline(lines, line)) {
    const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(line);
    EXPECT_EQ(parsed.begin().key(), "company");
    EXPECT_EQ(parsed.size(), 9u) << line;
    seen.emplace_back(parsed["company"], parsed["document"]);
  }
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{{b, Document(eb)}, {a, Document(ea)}}));
  EXPECT_EQ(ToolTest::LogEntries(LogFile()).size(), 5u) << "one token entry per request";

  const Outcome twice = Kestrove({"record", "list", "--company", a, "--company", b});
  EXPECT_EQ(twice.status, 2);
  EXPECT_EQ(twice.err.rfind("kestrove: 'kestrove record list' takes one --company\n", 0), 0u) << twice.err;

  // A company the batch cannot open is said in the words a single request uses.
  const std::string empty = m_scratch / "empty.kco";
  std::ofstream(empty).flush();
  const Outcome single = Kestrove({"request", "--company", empty});
  const Outcome batch = Kestrove({"request", "--company", a, "--company", empty});
  EXPECT_EQ(batch.status, 1);
  EXPECT_NE(batch.err.find(single.err), std::string::npos) << batch.err << "\nnot\n" << single.err;

  const Outcome unreadable = Kestrove({"request", "--companies-from", m_scratch / "none.txt"});
  EXPECT_EQ(unreadable.status, 1);
  EXPECT_EQ(unreadable.err,
            "kestrove: cannot read the company list " + (m_scratch / "none.txt") + ": No such file or directory\n");
  EXPECT_EQ(unreadable.out, "");
}

}  // namespace
