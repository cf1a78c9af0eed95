// The kestrove command's refusals and messages, each through the command as a user meets it:
// the status, the words on standard error, what reached standard output and what was left
// untouched on disk.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include "hostapp/company/CompanyFile.h"
#include "platform/WinBase.h"
#include "tests/tools/ToolTestSupport.h"
#include "tools/KestrovePaths.h"
#include "tools/KestroveSettings.h"

namespace {

namespace kt = KestroveTool;
namespace fs = std::filesystem;
using Outcome = ToolTest::Run;
using ToolTest::CommandText;

constexpr const char* kUid = "{C7A1D2E3-4B5F-4607-8A9B-0C1D2E3F4A5B}";

/// One run and what it must give: the status, a text standard error must hold, and standard
/// output exactly (unless `anyOut`).
struct Case {
  std::vector<std::string> args;
  int status;
  std::string err;
  std::string out = "";
  bool anyOut = false;
};

class KestroveMessages : public ToolTest::CommandTest {
 protected:
  void Check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(CommandText(c.args));
      const Outcome run = Kestrove(c.args);
      EXPECT_EQ(run.status, c.status) << run.err;
      EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
      if (!c.anyOut) {
        EXPECT_EQ(run.out, c.out);
      }
    }
  }
  // The records as `record list --json` gives them, to show that a run changed nothing.
  std::string Listing() { return Kestrove({"record", "list", "--json"}).out; }
};

// Catches output lost without a word: a full disk or a closed standard output fails the run
// with the reason, for every command that prints.
TEST_F(KestroveMessages, WriteErrorsAreSaid) {
  Ok({"company", "create", Company(), "--uid", kUid});
  Ok({"record", "set", "Acme", "1", "p", "v"});
  const std::vector<std::vector<std::string>> printing = {
      {"request"},
      {"request", "--json"},
      {"record", "list"},
      {"record", "list", "--json"},
      {"record", "get", "Acme", "1", "p"},
      {"paths"},
      {"help"},
      {"--version"},
  };
  struct Target {
    ToolTest::Output output;
    const char* reason;
  };
  const Target targets[] = {{{false, "/dev/full"}, "No space left on device"}, {{true, ""}, "Bad file descriptor"}};
  for (const auto& args : printing) {
    for (const Target& target : targets) {
      SCOPED_TRACE(CommandText(args) + (target.output.closed ? " >&-" : " > /dev/full"));
      const Outcome run = Kestrove(args, target.output);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err.substr(run.err.rfind("kestrove: ")),
                std::string("kestrove: write error: ") + target.reason + "\n");
    }
  }
}

// Catches files the command opens taking the number of a closed standard output: the log and
// the company file stay whole, and a command that prints nothing still succeeds.
TEST_F(KestroveMessages, ClosedOutputHarmsNoFile) {
  Ok({"company", "create", Company(), "--uid", kUid});
  const Outcome set = Kestrove({"record", "set", "Acme", "1", "p", "v"}, {true, ""});
  EXPECT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(Kestrove({"request"}, {true, ""}).status, 1);
  EXPECT_EQ(ToolTest::LogEntries(LogFile()).size(), 1u) << ToolTest::ReadFile(LogFile());
  EXPECT_EQ(Kestrove({"record", "get", "Acme", "1", "p"}).out, "text v\n");
}

// Catches reads that write: a record or property that is not there is said with status 1 and
// added nowhere, a stored empty value stays distinct from a missing one, and deleting a
// missing record is refused.
TEST_F(KestroveMessages, ReadsChangeNothing) {
  Ok({"company", "create", Company(), "--uid", kUid});
  Ok({"record", "set", "Acme", "1", "p", "x"});
  Ok({"record", "set", "Acme", "1", "e", "--type", "empty"});
  const std::string before = Listing();
  Check({
      {{"record", "get", "Acme", "1", "p"}, 0, "", "text x\n"},
      {{"record", "get", "Acme", "1", "e"}, 0, "", "empty\n"},
      {{"record", "get", "Acme", "1", "q"}, 1, "kestrove: the record Acme 1 has no property q\n"},
      {{"record", "get", "Acme", "2", "p"}, 1, "kestrove: no record Acme 2 in " + Company() + "\n"},
      {{"record", "get", "Other", "1"}, 1, "kestrove: no record Other 1 in " + Company() + "\n"},
      {{"record", "delete", "Other", "1"}, 1, "kestrove: no record Other 1 in " + Company() + "\n"},
  });
  EXPECT_EQ(Listing(), before);
}

// Catches company files made by accident: in a folder that does not exist, over a file that
// is there, from a name that is missing, or of a folder; and registries made in new folders.
TEST_F(KestroveMessages, CompanyFilesOnlyWhereAsked) {
  Ok({"company", "create", Company(), "--uid", kUid});
  const std::string nowhere = m_scratch / "no/such/folder/x.kco";
  const std::string missing = m_scratch / "missing.kco";
  std::ofstream(m_scratch / "empty.kco").flush();
  Check({
      {{"company", "create", nowhere}, 1, "no folder " + (m_scratch / "no/such/folder") + " for the company file"},
      {{"company", "create", Company()}, 1, "a file " + Company() + " exists already"},
      {{"--company", missing, "record", "list"}, 1, "no company file " + missing + " (named by --company)"},
      {{"--company", m_scratch / "logs", "record", "list"}, 1, "not a company file: " + (m_scratch / "logs")},
      {{"--company", Settings(), "record", "list"},
       1,
       "kestrove: not a company file: " + Settings() + ": file is not a database"},
      {{"--company", m_scratch / "empty.kco", "request"},
       1,
       "kestrove: not a company file: " + (m_scratch / "empty.kco")},
      {{"--registry", m_scratch / "no/such/r.json", "register"},
       1,
       "no folder " + (m_scratch / "no/such") + " for the registry file " + (m_scratch / "no/such/r.json") +
           " (named by --registry)"},
  });
  m_env[kt::kCompanyVariable] = missing;
  Check({{{"request"}, 1, "named by the environment variable KESTROVE_COMPANY"}});
  // Reading commands make no default company file either; the first request does.
  const std::map<std::string, std::string> fresh = {{"HOME", m_scratch / "home"}};
  const Outcome list = ToolTest::RunKestrove({"record", "list"}, fresh, m_scratch.path());
  EXPECT_EQ(list.status, 1);
  EXPECT_NE(list.err.find(" yet; the first kestrove request makes it"), std::string::npos) << list.err;
  EXPECT_FALSE(fs::exists(m_scratch / "home/.local/share/kestrove/company.kco"));

  struct ToolCase {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const ToolCase toolCases[] = {
      {{"list", missing}, 1, "kestrove-company: no company file " + missing},
      {{"create", Company()}, 1, "kestrove-company: a file " + Company() + " exists already"},
      {{"create", nowhere}, 1, "kestrove-company: no folder"},
      {{"create", missing, "not-a-guid"}, 2, "'not-a-guid' is not a unique identifier"},
  };
  for (const ToolCase& c : toolCases) {
    SCOPED_TRACE("kestrove-company " + c.args.front() + " " + c.args.back());
    const Outcome run = CompanyTool(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
  }
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_FALSE(fs::exists(m_scratch / "no"));
  EXPECT_EQ(CompanyTool({"list", Company()}).status, 0);
}

// Catches another adapter that cannot be registered or driven by name: a module that is no
// file, a program identifier nobody registered; a module named by path is registered where it
// is, and the adapter named by its program identifier answers as the default one does.
TEST_F(KestroveMessages, NamedModulesAndAdapters) {
  Ok({"company", "create", Company(), "--uid", kUid});
  const std::string missing = m_scratch / "no-such.so";
  const std::string shipped = kt::ShippedModuleFolder() + "/Kestrove.so";
  ToolTest::Expected e;
  e.uid = kUid;
  Check({
      {{"register", missing}, 1, "kestrove: no module file " + missing},
      {{"unregister", missing}, 1, "kestrove: no module file " + missing},
      {{"request", "--adapter", "No.Such"},
       1,
       "kestrove: no adapter is registered as No.Such (kestrove register MODULE registers one)"},
      {{"request", "--adapter", ""},
       2,
       "kestrove: --adapter needs a program identifier (such as Kestrove.NA_Kestrove)\nusage: kestrove request"},
      {{"register", shipped}, 0, "kestrove: registered " + shipped + " in "},
      {{"request", "--adapter", "Kestrove.NA_Kestrove"}, 0, "", ToolTest::Document(e)},
  });
}

// Catches unique identifiers the request would send as given: only the braced form with hex
// digits, in either case, is taken.
TEST_F(KestroveMessages, UniqueIdentifierForm) {
  const char* accepted[] = {"{c7a1d2e3-4b5f-4607-8a9b-0c1d2e3f4a5b}", kUid};
  for (const char* uid : accepted) {
    const std::string file = m_scratch / (std::string(uid).substr(1, 8) + ".kco");
    Check({{{"company", "create", file, "--uid", uid}, 0, "", std::string(uid) + "\n"}});
  }
  const char* refused[] = {
      "not-a-guid",
      "C7A1D2E3-4B5F-4607-8A9B-0C1D2E3F4A5B",
      "{C7A1D2E3-4B5F-4607-8A9B-0C1D2E3F4A5G}",
      "{C7A1D2E3-4B5F-4607-8A9B-0C1D2E3F4A5}",
      "{C7A1D2E3-4B5F-4607-8A9B-0C1D2E3F4A5B} ",
      "{C7A1D2E34-B5F-4607-8A9B-0C1D2E3F4A5B}",
  };
  for (const char* uid : refused) {
    Check({{{"company", "create", Company(), "--uid", uid},
            2,
            std::string("kestrove: '") + uid +
                "' is not a unique identifier: its form is {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}, with hexadecimal "
                "digits\nusage: kestrove company create"}});
  }
  EXPECT_FALSE(fs::exists(Company()));
}

// Catches names and values the storage would change or cut: over 32,766 characters, not
// UTF-8, or (names) a character Windows-1252 lacks, which would make "Name-Ω" and "Name-Ψ"
// one record. Each is refused before anything is written.
TEST_F(KestroveMessages, NamesAndValuesTheStorageCannotHold) {
  Ok({"company", "create", Company(), "--uid", kUid});
  const std::string longest(32766, 'x');
  const std::string tooLong(32767, 'x');
  Check({
      {{"record", "set", "Acme", "1", "p", longest}, 0, ""},
      {{"record", "set", "Na\xc3\xafve", "1", "p", "caf\xc3\xa9 \xf0\x9f\x98\x80"}, 0, ""},
  });
  const std::string before = Listing();
  Check({
      {{"record", "set", "Acme", "1", "p", tooLong},
       2,
       "kestrove: the value is 32767 characters long, over the component's limit of 32,766\nusage: kestrove record "
       "set"},
      {{"record", "set", "Acme", "1", "p", "\xff"}, 2, "kestrove: the value is not valid UTF-8 text"},
      {{"record", "set", "Name-\xce\xa9", "1", "p", "v"},
       2,
       "kestrove: the record name holds '\xce\xa9' (U+03A9) at character 6, which the ANSI code page (Windows-1252) "
       "lacks: the component would store it as '?'"},
      {{"record", "set", "Acme", "1", "Name-\xce\xa8", "v"}, 2, "the property name holds '\xce\xa8' (U+03A8)"},
      {{"record", "set", "Acme", "1", "\xf0\x9f\x98\x80", "v"}, 2, "holds '\xf0\x9f\x98\x80' (U+1F600) at character 1"},
      {{"record", "set", tooLong, "1", "p", "v"}, 2, "the record name is 32767 characters long"},
      {{"record", "set", "Acme\xc3", "1", "p", "v"}, 2, "the record name is not valid UTF-8 text"},
      {{"record", "get", "Name-\xce\xa9", "1"}, 2, "(U+03A9)"},
      {{"record", "delete", "Name-\xce\xa9", "1"}, 2, "(U+03A9)"},
  });
  EXPECT_EQ(Listing(), before);
}

// Catches a wait without a word: while another process holds a write transaction, a write
// says after a second that it is waiting, then succeeds once the other is done.
TEST_F(KestroveMessages, WaitingForAnotherProcessIsSaid) {
  Ok({"company", "create", Company(), "--uid", kUid});
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(Company().c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::thread other([db] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1800));
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  });
  const Outcome run = Kestrove({"record", "set", "Acme", "1", "p", "v"});
  other.join();
  sqlite3_close(db);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "kestrove: waiting for another process using " + Company() + "\n");
  EXPECT_EQ(Kestrove({"record", "get", "Acme", "1", "p"}).out, "text v\n");
}

// Catches the conventions users expect: the version, help on any command, an unknown command
// named with its nearest match, integers said to be integers, options of the top on either
// side of the command, and values that start with '-'.
TEST_F(KestroveMessages, CommandLineConventions) {
  Ok({"company", "create", Company(), "--uid", kUid});
  const std::string version = Kestrove({"--version"}).out;
  EXPECT_EQ(version.rfind("kestrove ", 0), 0u) << version;
  Check({
      {{"version"}, 0, "", version},
      {{"help"}, 0, "", "", true},
      {{"help", "record", "set"}, 0, "", "", true},
      {{"help", "reqest"}, 2, "kestrove: unknown command 'reqest'; did you mean 'request'?\nusage: kestrove help"},
      {{"reqest"}, 2, "kestrove: unknown command 'reqest'; did you mean 'request'?\nusage: kestrove "},
      {{"record", "lst"}, 2, "kestrove: unknown command 'record lst'; did you mean 'record list'?"},
      {{"frobnicate"}, 2, "kestrove: unknown command 'frobnicate' (commands: request, company, record,"},
      {{}, 2, "kestrove: a command is needed (kestrove help lists them)\nusage: kestrove "},
      {{"record"}, 2, "kestrove: 'kestrove record' needs one of its commands: list, get, set, delete\n"},
      {{"request", "--indent", "x"}, 2, "kestrove: 'x' is not an integer\nusage: kestrove request"},
      {{"request", "--indent", "40000"}, 2, "kestrove: '40000' is out of range for --indent (-32768 to 32767)"},
      {{"record", "get", "Acme", "one"}, 2, "kestrove: 'one' is not an integer"},
      {{"record", "set", "Acme", "1", "p", "-abc"},
       2,
       "kestrove: '-abc' is not an option of 'kestrove record set'; a value that starts with '-' goes after --, as in: "
       "kestrove record set ... -- -abc"},
      {{"record", "set", "Acme", "1", "p", "--", "-abc"}, 0, ""},
      {{"--company", Company(), "record", "get", "Acme", "1", "p"}, 0, "", "text -abc\n"},
      {{"record", "get", "--company", Company(), "Acme", "1", "p"}, 0, "", "text -abc\n"},
      // The integer spellings the command has always read: a sign, blanks, 0x and 0 prefixes.
      {{"record", "get", "Acme", "0x1", "p"}, 0, "", "text -abc\n"},
      {{"record", "get", "Acme", "+1", "p"}, 0, "", "text -abc\n"},
      {{"record", "get", "Acme", " 01", "p"}, 0, "", "text -abc\n"},
      {{"request", "--indent", "+1"}, 0, "", "", true},
      {{"request", "--indent", "0x8000"}, 2, "kestrove: '0x8000' is out of range for --indent (-32768 to 32767)"},
      {{"register", "--company", Company()}, 2, "kestrove: 'kestrove register' takes no --company"},
  });
  EXPECT_NE(Kestrove({"help"}).out.find("request"), std::string::npos);
  EXPECT_NE(Kestrove({"help", "record", "set"}).out.find("Usage: kestrove record set"), std::string::npos);
}

// Catches listings that read back more than one way, and JSON numbers that lose digits.
TEST_F(KestroveMessages, ListingsReadBackOneWay) {
  Ok({"company", "create", Company(), "--uid", kUid});
  {
    std::string why;
    const auto company = HostApp::CompanyFile::Open(Company(), "", &why);
    ASSERT_TRUE(company) << why;
    auto value = [](VARTYPE vt, auto set) {
      VARIANT v;
      VariantInit(&v);
      v.vt = vt;
      set(v);
      return v;
    };
    const VARIANT values[] = {
        value(VT_I8, [](VARIANT& v) { v.llVal = (std::int64_t{1} << 53) + 1; }),
        value(VT_I8, [](VARIANT& v) { v.llVal = -(std::int64_t{1} << 53); }),
        value(VT_R8, [](VARIANT& v) { v.dblVal = 0.1; }),
        value(VT_R8, [](VARIANT& v) { v.dblVal = HUGE_VAL; }),
        value(VT_CY, [](VARIANT& v) { v.cyVal.int64 = 12345; }),
        value(VT_BOOL, [](VARIANT& v) { v.boolVal = VARIANT_TRUE; }),
        value(VT_EMPTY, [](VARIANT&) {}),
        value(VT_NULL, [](VARIANT&) {}),
    };
    const char* names[] = {"big", "small", "tenth", "inf", "cy", "yes", "none", "gone"};
    std::vector<HostApp::StoredProperty> properties;
    for (std::size_t i = 0; i < std::size(names); ++i) properties.emplace_back(names[i], values[i]);
    const LONG version = 3;
    ASSERT_EQ(company->SaveRecord("Acme", 1, &version, properties, {GetCurrentProcessId(), "t"}), S_OK);
    ASSERT_EQ(company->SaveRecord("two words", 2, nullptr, {HostApp::StoredProperty("a:b", values[5])},
                                  {GetCurrentProcessId(), "t"}),
              S_OK);
    ASSERT_EQ(company->SaveRecord("line\nbreak \"q\"", 3, nullptr, {}, {GetCurrentProcessId(), "t"}), S_OK);
  }
  const Outcome json = Kestrove({"record", "list", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json list = nlohmann::json::parse(json.out);
  ASSERT_EQ(list.size(), 3u) << json.out;
  const nlohmann::json& acme = list[0];
  EXPECT_EQ(acme["name"], "Acme");
  EXPECT_EQ(acme["id"], 1);
  EXPECT_EQ(acme["dataVersion"], 3);
  std::map<std::string, nlohmann::json> byName;
  for (const nlohmann::json& p : acme["properties"]) byName[p["name"]] = p;
  EXPECT_EQ(byName["big"]["value"], "9007199254740993") << "beyond 2^53: text";
  EXPECT_EQ(byName["big"]["type"], "i8");
  EXPECT_EQ(byName["small"]["value"], -(std::int64_t{1} << 53));
  EXPECT_EQ(byName["tenth"]["value"], 0.1);
  EXPECT_EQ(byName["inf"]["value"], "inf");
  EXPECT_TRUE(byName["cy"]["value"].is_string()) << byName["cy"];
  EXPECT_EQ(byName["yes"]["value"], true);
  EXPECT_TRUE(byName["none"]["value"].is_null());

  const Outcome plain = Kestrove({"record", "list"});
  EXPECT_NE(plain.out.find("\n\"line\\nbreak \\\"q\\\"\" 3\n"), std::string::npos) << plain.out;
  EXPECT_NE(plain.out.find("\"two words\" 2 \"a:b\":bool=true\n"), std::string::npos) << plain.out;
  // A null value is listed as it always was: its type, then the (empty) value text.
  EXPECT_NE(plain.out.find(" gone:null="), std::string::npos) << plain.out;
  EXPECT_EQ(Kestrove({"record", "get", "Acme", "1", "gone"}).out, "null \n");
}

// Catches files chosen behind the user's back: each file with where its name came from, and
// nothing made by asking.
TEST_F(KestroveMessages, PathsSayWhereEachFileComesFrom) {
  const std::string home = m_scratch / "home";
  const std::map<std::string, std::string> fresh = {{"HOME", home}};
  const Outcome defaults = ToolTest::RunKestrove({"paths"}, fresh, m_scratch.path());
  EXPECT_EQ(defaults.status, 0) << defaults.err;
  EXPECT_EQ(defaults.out, "registry: " + home + "/.local/state/kestrove/registry.json (default)\n" +
                              "settings: " + home + "/.config/kestrove/settings.ini (default)\n" + "company: " + home +
                              "/.local/share/kestrove/company.kco (default)\n" + "log folder: " + home +
                              "/.local/state/kestrove/logs (default)\n" + "modules: " + kt::ShippedModuleFolder() +
                              " (shipped with the command)\n");
  EXPECT_TRUE(fs::is_empty(home)) << "paths made files";

  const Outcome named = Kestrove({"paths", "--company", m_scratch / "other.kco"});
  EXPECT_NE(named.out.find("registry: " + (m_scratch / "registry.json") + " (environment variable KESTROVE_REGISTRY)"),
            std::string::npos)
      << named.out;
  EXPECT_NE(named.out.find("company: " + (m_scratch / "other.kco") + " (option --company)"), std::string::npos);
  EXPECT_NE(named.out.find("log folder: " + (m_scratch / "logs/") + " ([Host] LogFolder in " + Settings() + ")"),
            std::string::npos)
      << named.out;
}

// Catches files made in the current folder when there is no home: every command that needs a
// default refuses before touching anything; one that has every file named works.
TEST_F(KestroveMessages, NoHomeNoDefaults) {
  for (const char* home : {"", "relative"}) {
    SCOPED_TRACE(std::string("HOME='") + home + "'");
    const std::map<std::string, std::string> env = {{"HOME", home}};
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"request"}, {"record", "list"}, {"register"}}) {
      const Outcome run = ToolTest::RunKestrove(args, env, m_scratch.path());
      EXPECT_EQ(run.status, 1) << CommandText(args);
      EXPECT_NE(run.err.find("no home folder for the default"), std::string::npos) << run.err;
    }
  }
  Ok({"company", "create", Company(), "--uid", kUid});
  std::map<std::string, std::string> named = m_env;
  named.erase("HOME");
  const Outcome run = ToolTest::RunKestrove({"request"}, named, m_scratch.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(fs::exists(m_scratch / ".local")) << "a default made in the current folder";
  EXPECT_EQ(ToolTest::LogEntries(LogFile()).size(), 1u);
}

// Catches settings problems said vaguely or not at all: the line and key of a fault, entries
// nobody reads, a missing file with the name's source, the log folder without a LogFolder.
TEST_F(KestroveMessages, SettingsFileMessages) {
  Ok({"company", "create", Company(), "--uid", kUid});
  struct SettingsCase {
    const char* text;
    int status;
    std::string err;
  };
  const SettingsCase cases[] = {
      {"[ZRSSettings]\n; fine\nNetworkAdapter.IndentXML = perhaps\n", 1,
       "kestrove: the settings file is not valid: " + Settings() +
           ":3: 'perhaps' is not a switch value (on/off, true/false, yes/no, 1/0) for NetworkAdapter.IndentXML in "
           "[ZRSSettings]\n"},
      {"[Host]\ngarbage\n", 1,
       "kestrove: the settings file is not valid: " + Settings() +
           ":2: not a 'key = value' line or a [section] heading\n"},
      {"Stray = 1\n[Host]\n", 1,
       "kestrove: the settings file is not valid: " + Settings() + ":1: 'Stray' stands before any [section]\n"},
      {"[Hots]\nLogFolder = on\n[ZRSSettings]\nNetworkAdapter.IndentXLM = on\n", 0,
       "kestrove: warning: " + Settings() + ":2: unknown section [Hots]\nkestrove: warning: " + Settings() +
           ":4: unknown key 'NetworkAdapter.IndentXLM' in [ZRSSettings]\n"},
  };
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::ofstream(Settings()) << c.text;
    const Outcome run = Kestrove({"record", "set", "Acme", "1", "p", "v"});
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err) << run.err;
  }
  // No [Host] LogFolder: the default log folder, not the current one.
  const std::string home = m_scratch / "home";
  const Outcome logged = Kestrove({"request"});
  EXPECT_EQ(logged.status, 0) << logged.err;
  EXPECT_EQ(ToolTest::LogEntries(home + "/.local/state/kestrove/logs/NALog.log").size(), 1u);
  EXPECT_FALSE(fs::exists(m_scratch / "NALog.log"));

  fs::remove(Settings());
  Check({{{"request"},
          1,
          "kestrove: no settings file " + Settings() + " (named by the environment variable KESTROVE_SETTINGS)\n"},
         {{"--settings", m_scratch / "none.ini", "request"}, 1, "(named by --settings)"}});
}

// Catches a settings file the command cannot read back: one written under a long home, a long
// address or comment; and the old place's file moved once, with a word, keeping what it says.
TEST_F(KestroveMessages, SettingsOfAnyLengthAndTheOldPlace) {
  const std::string home = m_scratch / std::string(170, 'h');
  const std::map<std::string, std::string> env = {{"HOME", home}};
  fs::create_directories(home);
  const Outcome first = ToolTest::RunKestrove({"request"}, env, m_scratch.path());
  EXPECT_EQ(first.status, 0) << first.err;

  const std::string url = "https://kes.example.com/" + std::string(600, 'u');
  std::ofstream(Settings()) << "; " << std::string(1000, 'c') << "\n[URLs]\nKES.UploadURL = " << url
                            << "\n[Host]\nLogFolder = " << (m_scratch / "logs/") << "\n";
  Ok({"company", "create", Company(), "--uid", kUid});
  const Outcome json = Kestrove({"request", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(nlohmann::json::parse(json.out)["URL"], url);

  const std::string other = m_scratch / "other-home";
  const std::string old = other + "/.local/state/kestrove/settings.ini";
  fs::create_directories(fs::path(old).parent_path());
  std::ofstream(old) << "[ZRSSettings]\nNetworkAdapter.IndentXML = off\n";
  const std::map<std::string, std::string> otherEnv = {{"HOME", other}};
  const Outcome moved = ToolTest::RunKestrove({"request"}, otherEnv, m_scratch.path());
  EXPECT_EQ(moved.status, 0) << moved.err;
  const std::string now = other + "/.config/kestrove/settings.ini";
  EXPECT_NE(moved.err.find("kestrove: moved the settings file " + old + " to " + now + "\n"), std::string::npos)
      << moved.err;
  EXPECT_EQ(moved.out.find("  "), std::string::npos) << "the moved file's switch was lost";
  EXPECT_FALSE(fs::exists(old));
  const Outcome again = ToolTest::RunKestrove({"request"}, otherEnv, m_scratch.path());
  EXPECT_EQ(again.err, "");
}

}  // namespace
