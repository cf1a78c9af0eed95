// kestrove: plays the accounting host and its network adapter manager for a user or a script.
//
//   kestrove request [--company FILE] [--rtype LIST] [--indent N] [--params | --json]
//   kestrove company create FILE [--uid TEXT]
//   kestrove company check FILE
//   kestrove record list [--company FILE]
//   kestrove record get|set|delete [--company FILE] NAME ID [PROPERTY [VALUE --type T]]
//   kestrove register | unregister
//
// Exit status: 0 done, 1 the operation failed (one line on standard error says why, with the
// HRESULT or the storage's code), 2 a wrong option or argument (with a usage line).

#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "host/CDataFileStorage.h"
#include "host/HostClassIds.h"
#include "logging/CNALogger.h"
#include "platform/CComVariant.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/Registry.h"
#include "tools/AdapterRequest.h"
#include "tools/CommandText.h"
#include "tools/HostSession.h"
#include "tools/KestrovePaths.h"
#include "tools/KestroveSettings.h"
#include "tools/RecordStorage.h"
#include "tools/RecordValues.h"
#include "tools/ShippedModules.h"

namespace kt = KestroveTool;

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

const std::map<std::string, std::string>& Usages() {
  static const std::map<std::string, std::string> usages = {
      {"kestrove",
       "usage: kestrove [--registry FILE] [--settings FILE] "
       "{request|company create|check|record list|get|set|delete|register|unregister} ..."},
      {"request", "usage: kestrove request [--company FILE] [--rtype LIST] [--indent N] [--params | --json]"},
      {"company", "usage: kestrove company {create FILE [--uid TEXT] | check FILE}"},
      {"create", "usage: kestrove company create FILE [--uid TEXT]"},
      {"check", "usage: kestrove company check FILE"},
      {"record", "usage: kestrove record {list|get|set|delete} [--company FILE] ..."},
      {"list", "usage: kestrove record list [--company FILE]"},
      {"get", "usage: kestrove record get [--company FILE] NAME ID [PROPERTY]"},
      {"set", "usage: kestrove record set [--company FILE] NAME ID PROPERTY [VALUE] [--type text|i4|r8|bool|empty]"},
      {"delete", "usage: kestrove record delete [--company FILE] NAME ID"},
      {"register", "usage: kestrove register"},
      {"unregister", "usage: kestrove unregister"},
  };
  return usages;
}

// The deepest subcommand that the command line reached, for its usage line.
std::string DeepestCommand(CLI::App& app) {
  CLI::App* at = &app;
  for (;;) {
    const std::vector<CLI::App*> chosen = at->get_subcommands();
    if (chosen.empty()) break;
    at = chosen.front();
  }
  return at == &app ? std::string("kestrove") : at->get_name();
}

int Fail(const std::string& what) {
  std::cerr << "kestrove: " << what << "\n";
  return kFailed;
}

int FailResult(const std::string& what, HRESULT hr) { return Fail(what + ": HRESULT=" + kt::HexResult(hr)); }

// The storage reports its own codes and the log says which step failed with the host's result;
// the company file says why in SQLite's words.
int FailStorage(const std::string& what, std::int32_t code, const HostApp::CompanyFile& company) {
  std::string text = what + ": " + std::to_string(code);
  const std::string reason = company.LastError();
  if (code == CDataFileStorage::kLockRefused)
    text += " (the record's lock was not granted)";
  else if (code == CDataFileStorage::kStepFailed)
    text += reason.empty() ? " (a step failed)" : " (a step failed: " + reason + ")";
  const std::string log = CNALogger::LogFilePath();
  if (!log.empty()) text += "; see the log " + log;
  return Fail(text);
}

struct Globals {
  std::string registry;
  std::string settings;
};

void ApplyRegistry(const Globals& globals) {
  if (!globals.registry.empty()) kt::SetEnvironment(kt::kRegistryVariable, globals.registry);
}

bool ApplySettings(const Globals& globals, std::string* why) {
  return kt::UseSettings(kt::ChooseFile(globals.settings, kt::kSettingsVariable, kt::DefaultSettingsPath()), why);
}

std::unique_ptr<kt::HostSession> OpenCompany(const std::string& option, int* status) {
  const kt::ChosenFile company = kt::ChooseFile(option, kt::kCompanyVariable, kt::DefaultCompanyPath());
  HRESULT hr = S_OK;
  std::string why;
  // Only the default file is made on first use; a named file that is missing is a mistake.
  std::unique_ptr<kt::HostSession> session = kt::HostSession::Open(company.path, company.isDefault, &hr, &why);
  if (!session) *status = FailResult(why, hr);
  return session;
}

std::string ParameterText(const std::optional<std::string>& value) { return value ? *value : "(null)"; }

nlohmann::ordered_json JsonText(const std::optional<std::string>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

struct RequestArgs {
  std::string company;
  std::string rType;
  int indent = 0;
  CLI::Option* rTypeOption = nullptr;
  bool params = false;
  bool json = false;
};

int RunRequest(const Globals& globals, const RequestArgs& args) {
  ApplyRegistry(globals);
  std::string why;
  if (!ApplySettings(globals, &why)) return Fail(why);

  const std::string moduleFolder = kt::ShippedModuleFolder();
  std::vector<std::string> registered;
  HRESULT hr = kt::EnsureShippedModulesRegistered(moduleFolder, &registered, &why);
  if (FAILED(hr)) return FailResult(why, hr);
  if (!registered.empty()) {
    std::string names;
    for (const std::string& name : registered) names += (names.empty() ? "" : ", ") + name;
    std::cerr << "kestrove: registered " << names << " from " << moduleFolder << " in " << RegistryFilePath() << "\n";
  }

  int status = 0;
  std::unique_ptr<kt::HostSession> session = OpenCompany(args.company, &status);
  if (!session) return status;

  kt::RequestOptions options;
  if (args.rTypeOption->count() > 0) options.rType = args.rType;
  options.indentLevel = static_cast<SHORT>(args.indent);
  kt::RequestResult result;
  hr = kt::BuildRequest(options, &result);
  if (FAILED(hr)) {
    std::string what = result.failedStep + " failed";
    // The runtime knows why the adapter could not be made (module path, loader message).
    const std::string detail = result.failedStep == "CoCreateInstance" ? ComLastErrorMessage() : "";
    if (!detail.empty()) what += " (" + detail + "; kestrove register may help)";
    // Out of memory is what the component answers for a text it cannot hold; the command can see
    // which one, and names it rather than a bare out-of-memory.
    if (result.failedStep == "BuildXML" && hr == E_OUTOFMEMORY) {
      const std::string cause = kt::TextOverTheComponentLimit(session->Company());
      if (!cause.empty()) what += ": " + cause;
    }
    return FailResult(what, hr);
  }

  if (args.json) {
    nlohmann::ordered_json out;
    out["document"] = JsonText(result.document);
    out["URL"] = JsonText(result.url);
    out["ContentType"] = JsonText(result.contentType);
    out["XMLDocType"] = JsonText(result.xmlDocType);
    out["DTD_ID"] = JsonText(result.dtdId);
    out["DTD_Version"] = JsonText(result.dtdVersion);
    out["ServiceID"] = JsonText(result.serviceId);
    out["LoginType"] = result.loginType;
    std::cout << out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    return 0;
  }
  if (result.document) std::cout.write(result.document->data(), static_cast<std::streamsize>(result.document->size()));
  std::cout.flush();
  if (args.params) {
    std::cerr << "URL: " << ParameterText(result.url) << "\n"
              << "ContentType: " << ParameterText(result.contentType) << "\n"
              << "XMLDocType: " << ParameterText(result.xmlDocType) << "\n"
              << "DTD_ID: " << ParameterText(result.dtdId) << "\n"
              << "DTD_Version: " << ParameterText(result.dtdVersion) << "\n"
              << "ServiceID: " << ParameterText(result.serviceId) << "\n"
              << "LoginType: " << result.loginType << "\n";
  }
  return 0;
}

int RunCompanyCreate(const std::string& file, const std::string& uid) {
  std::string created;
  std::string why;
  const HRESULT hr = kt::CreateCompanyFile(file, uid, &created, &why);
  if (FAILED(hr)) return FailResult(why, hr);
  std::cout << created << "\n";
  return 0;
}

// Looks for damage before a change is written into the file (a change on a damaged file spreads
// the damage); the request never pays for this read of the whole file. 0 when none is found.
int RefuseDamaged(HostApp::CompanyFile& company) {
  const HRESULT hr = company.QuickCheck();
  if (hr == HOST_E_CORRUPT)
    return FailResult(
        "the company file " + company.Path() + " is damaged, nothing was written (" + company.LastError() + ")", hr);
  if (FAILED(hr)) return FailResult("cannot check the company file " + company.Path() + ": " + company.LastError(), hr);
  return 0;
}

int RunCompanyCheck(const std::string& file) {
  HRESULT hr = S_OK;
  std::string why;
  std::unique_ptr<kt::HostSession> session = kt::HostSession::Open(file, false, &hr, &why);
  if (!session) return FailResult(why, hr);
  hr = session->Company().QuickCheck();
  if (hr == HOST_E_CORRUPT)
    return FailResult("the company file " + file + " is damaged (" + session->Company().LastError() + ")", hr);
  if (FAILED(hr))
    return FailResult("cannot check the company file " + file + ": " + session->Company().LastError(), hr);
  std::cout << file << ": no damage found (PRAGMA quick_check)\n";
  return 0;
}

struct RecordArgs {
  std::string company;
  std::string name;
  LONG id = 0;
  std::string property;
  std::string value;
  std::string type = "text";
  CLI::Option* valueOption = nullptr;
};

int RunRecordList(const Globals& globals, const RecordArgs& args) {
  std::string why;
  if (!ApplySettings(globals, &why)) return Fail(why);
  int status = 0;
  std::unique_ptr<kt::HostSession> session = OpenCompany(args.company, &status);
  if (!session) return status;
  std::vector<HostApp::RecordInfo> records;
  const HRESULT hr = session->Company().ListRecords(&records);
  if (FAILED(hr)) return FailResult("cannot list the records: " + session->Company().LastError(), hr);
  for (const HostApp::RecordInfo& record : records) std::cout << kt::RecordLine(record) << "\n";
  return 0;
}

int RunRecordGet(const Globals& globals, const RecordArgs& args) {
  std::string why;
  if (!ApplySettings(globals, &why)) return Fail(why);
  int status = 0;
  std::unique_ptr<kt::HostSession> session = OpenCompany(args.company, &status);
  if (!session) return status;
  if (args.property.empty()) {
    // The whole record, as listed; the storage has no way to enumerate properties.
    std::vector<HostApp::RecordInfo> records;
    const HRESULT hr = session->Company().ListRecords(&records);
    if (FAILED(hr)) return FailResult("cannot list the records: " + session->Company().LastError(), hr);
    for (const HostApp::RecordInfo& record : records) {
      if (record.name == args.name && record.id == args.id) {
        std::cout << kt::RecordLine(record) << "\n";
        return 0;
      }
    }
    return FailResult("no record " + args.name + " " + std::to_string(args.id), HOST_E_NORECORD);
  }
  CComVariant value;
  const std::int32_t code = kt::ReadRecordProperty(args.name, args.id, args.property, &value);
  if (code != 0) return FailStorage("record get failed", code, session->Company());
  std::cout << kt::TypeName(value.vt);
  if (value.vt != VT_EMPTY) std::cout << " " << kt::ValueText(value);
  std::cout << "\n";
  return 0;
}

int RunRecordSet(const Globals& globals, const RecordArgs& args) {
  kt::ValueType type = kt::ValueType::Text;
  kt::ParseValueType(args.type, &type);  // the option's check admits only known words
  const bool haveValue = args.valueOption->count() > 0;
  if (type == kt::ValueType::Empty && haveValue) throw CLI::ValidationError("VALUE", "an empty value takes no VALUE");
  if (type != kt::ValueType::Empty && !haveValue) throw CLI::RequiredError("VALUE (needed unless --type empty)");
  CComVariant value;
  std::string why;
  if (!kt::MakeValue(type, args.value, &value, &why)) throw CLI::ValidationError("VALUE", why);

  if (!ApplySettings(globals, &why)) return Fail(why);
  int status = 0;
  std::unique_ptr<kt::HostSession> session = OpenCompany(args.company, &status);
  if (!session) return status;
  if (const int damaged = RefuseDamaged(session->Company()); damaged != 0) return damaged;
  const std::int32_t code = kt::WriteRecordProperty(args.name, args.id, args.property, value);
  if (code != 0) return FailStorage("record set failed", code, session->Company());
  return 0;
}

int RunRecordDelete(const Globals& globals, const RecordArgs& args) {
  std::string why;
  if (!ApplySettings(globals, &why)) return Fail(why);
  int status = 0;
  std::unique_ptr<kt::HostSession> session = OpenCompany(args.company, &status);
  if (!session) return status;
  if (const int damaged = RefuseDamaged(session->Company()); damaged != 0) return damaged;
  const std::int32_t code = kt::DeleteRecord(args.name, args.id);
  if (code != 0) return FailStorage("record delete failed", code, session->Company());
  return 0;
}

int RunRegistration(const Globals& globals, bool doRegister) {
  ApplyRegistry(globals);
  const std::string folder = kt::ShippedModuleFolder();
  std::string why;
  const HRESULT hr = kt::RegisterShippedModules(folder, doRegister, &why);
  if (FAILED(hr)) return FailResult(why, hr);
  std::cerr << "kestrove: " << (doRegister ? "registered" : "unregistered") << " Kestrove.so, Pellmark.so from "
            << folder << (doRegister ? " in " : " from ") << RegistryFilePath() << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Plays the accounting host and its network adapter manager: builds the funding sync request, "
      "works on company files and their records, registers the shipped modules.",
      "kestrove"};
  app.require_subcommand(1);
  app.fallthrough();
  Globals globals;
  app.add_option("--registry", globals.registry, "Registry file (default: $KESTROVE_REGISTRY, else the state folder)");
  app.add_option("--settings", globals.settings,
                 "Settings file (default: $KESTROVE_SETTINGS, else settings.ini in the state folder)");

  RequestArgs requestArgs;
  CLI::App* request = app.add_subcommand("request", "Build one funding sync request and print it");
  request->add_option("--company", requestArgs.company,
                      "Company file (default: $KESTROVE_COMPANY, else company.kco in the data folder)");
  requestArgs.rTypeOption =
      request->add_option("--rtype", requestArgs.rType, "Response types written to rType (comma-separated)");
  request->add_option("--indent", requestArgs.indent, "Indentation level passed to BuildXML")
      ->check(CLI::Range(-32768, 32767));
  CLI::Option* params =
      request->add_flag("--params", requestArgs.params, "Also print the send parameters on standard error");
  CLI::Option* json =
      request->add_flag("--json", requestArgs.json, "Print one JSON object with the document and the send parameters");
  params->excludes(json);

  CLI::App* company = app.add_subcommand("company", "Company files");
  company->require_subcommand(1);
  std::string createFile;
  std::string createUid;
  CLI::App* create = company->add_subcommand("create", "Create a company file and print its unique identifier");
  create->add_option("FILE", createFile, "The new company file")->required();
  create->add_option("--uid", createUid, "Unique identifier (default: a fresh one)");
  std::string checkFile;
  CLI::App* check = company->add_subcommand("check", "Look for damage in a company file (PRAGMA quick_check)");
  check->add_option("FILE", checkFile, "The company file")->required();

  RecordArgs recordArgs;
  CLI::App* record = app.add_subcommand("record", "Data file records of a company file");
  record->require_subcommand(1);
  CLI::App* list = record->add_subcommand("list", "Every record with its properties, one line each");
  CLI::App* get = record->add_subcommand("get", "One property (type and value), or the whole record");
  CLI::App* set = record->add_subcommand("set", "Write one property (under the record's lock)");
  CLI::App* remove = record->add_subcommand("delete", "Delete a record");
  for (CLI::App* command : {list, get, set, remove})
    command->add_option("--company", recordArgs.company,
                        "Company file (default: $KESTROVE_COMPANY, else company.kco in the data folder)");
  for (CLI::App* command : {get, set, remove}) {
    command->add_option("NAME", recordArgs.name, "Record name")->required();
    command->add_option("ID", recordArgs.id, "Record identifier (32-bit)")->required();
  }
  get->add_option("PROPERTY", recordArgs.property, "Property name");
  set->add_option("PROPERTY", recordArgs.property, "Property name")->required();
  recordArgs.valueOption = set->add_option("VALUE", recordArgs.value, "The value (none for --type empty)");
  set->add_option("--type", recordArgs.type, "Value type")->check(CLI::IsMember({"text", "i4", "r8", "bool", "empty"}));

  CLI::App* registerCommand = app.add_subcommand("register", "Register the shipped modules (Kestrove.so, Pellmark.so)");
  CLI::App* unregisterCommand = app.add_subcommand("unregister", "Unregister the shipped modules");

  try {
    app.parse(argc, argv);
    if (*request) return RunRequest(globals, requestArgs);
    if (*create) return RunCompanyCreate(createFile, createUid);
    if (*check) return RunCompanyCheck(checkFile);
    if (*list) return RunRecordList(globals, recordArgs);
    if (*get) return RunRecordGet(globals, recordArgs);
    if (*set) return RunRecordSet(globals, recordArgs);
    if (*remove) return RunRecordDelete(globals, recordArgs);
    if (*registerCommand) return RunRegistration(globals, true);
    if (*unregisterCommand) return RunRegistration(globals, false);
    return kFailed;
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help
    const auto usage = Usages().find(DeepestCommand(app));
    std::cerr << "kestrove: " << e.what() << "\n"
              << (usage != Usages().end() ? usage->second : Usages().at("kestrove")) << "\n";
    return kUsage;
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}
