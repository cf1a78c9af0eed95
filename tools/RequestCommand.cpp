// kestrove request: the host's steps for one funding sync request, and its output.

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "hostapp/company/CompanyFileCache.h"
#include "tools/AdapterRequest.h"
#include "tools/CommandSetup.h"
#include "tools/Commands.h"
#include "tools/KestroveBatch.h"

namespace KestroveTool {

namespace {

// Targets the option parser writes into; the initial values apply when an option is not given. The
// indent stays text until RunRequest checks its range.
struct RequestArgs {
  std::string adapter = kDefaultAdapter;
  std::string companiesFrom;
  std::string rType;
  // Kept for its count, which tells an empty --rtype from an absent one.
  CLI::Option* rTypeOption = nullptr;
  std::string indent = "0";
  bool params = false;
  bool json = false;
};

// Keeps a missing value apart from an empty one, which prints as nothing after the colon.
std::string ParameterText(const std::optional<std::string>& value) { return value ? *value : "(null)"; }

nlohmann::ordered_json JsonText(const std::optional<std::string>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

// The document and the send parameters as one JSON object; a batch puts the company file first.
void PrintJson(const RequestResult& result, const std::string* company = nullptr) {
  nlohmann::ordered_json out;
  if (company != nullptr) out["company"] = *company;
  out["document"] = JsonText(result.document);
  out["URL"] = JsonText(result.url);
  out["ContentType"] = JsonText(result.contentType);
  out["XMLDocType"] = JsonText(result.xmlDocType);
  out["DTD_ID"] = JsonText(result.dtdId);
  out["DTD_Version"] = JsonText(result.dtdVersion);
  out["ServiceID"] = JsonText(result.serviceId);
  out["LoginType"] = result.loginType;
  // The -1 indent keeps each object on one line, so batch output can be read line by line. Invalid
  // UTF-8 is replaced rather than thrown on.
  std::cout << out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
}

// Goes to standard error so that a redirected standard output holds the document alone.
void PrintParameters(const RequestResult& result) {
  std::cerr << "URL: " << ParameterText(result.url) << "\n"
            << "ContentType: " << ParameterText(result.contentType) << "\n"
            << "XMLDocType: " << ParameterText(result.xmlDocType) << "\n"
            << "DTD_ID: " << ParameterText(result.dtdId) << "\n"
            << "DTD_Version: " << ParameterText(result.dtdVersion) << "\n"
            << "ServiceID: " << ParameterText(result.serviceId) << "\n"
            << "LoginType: " << result.loginType << "\n";
}

// One request per company file, in one process: each document (or JSON line) on standard
// output in order, each failing company's line on standard error; exit 1 when any failed.
int RunBatchRequest(const FileOptions& files, const RequestArgs& args, const RequestOptions& options) {
  // Files named by --company come first, then those of the list, each in the order given;
  // duplicates are kept and requested again.
  std::vector<std::string> companies = files.companies;
  if (!args.companiesFrom.empty()) {
    std::vector<std::string> listed;
    std::string why;
    // An unreadable list ends the command before any setup or request.
    if (!ReadCompanyList(args.companiesFrom, &listed, &why)) return Fail(why);
    companies.insert(companies.end(), listed.begin(), listed.end());
  }
  // The company files are named, so no default one is needed (nor made).
  CommandSetup setup(files, CommandSetup::kRegistry | CommandSetup::kSettings);
  // Each step runs only while the status is still good, so the first failure is the one returned.
  // Settings and modules have to be in place before the host starts below.
  int status = setup.Check();
  if (status == kExitDone) status = setup.LoadSettings();
  if (status == kExitDone) status = setup.RegisterOwnModules();
  if (status != kExitDone) return status;
  HRESULT hr = S_OK;
  std::string why;
  const std::unique_ptr<BatchHost> host = BatchHost::Start(&hr, &why);
  if (!host) return FailResult(why, hr);
  HostApp::CompanyFileCache cache;
  const std::size_t failed = RunBatch(companies, options, cache, [&args](const BatchItem& item) {
    if (!item.failure.empty()) {
      // Pushes out the documents buffered so far, so that the failure line follows them when both
      // streams share a terminal.
      std::cout.flush();
      Fail(item.failure);
      return;
    }
    if (args.json) {
      PrintJson(item.result, &item.company);
    } else if (item.result.document) {
      // Written with its exact length and no line end added, so successive documents follow each
      // other directly. A result without a document prints nothing here.
      std::cout.write(item.result.document->data(), static_cast<std::streamsize>(item.result.document->size()));
    }
    if (args.params) {
      std::cout.flush();
      PrintParameters(item.result);
    }
  });
  // One failed company is enough for the failure status, even when the others were printed.
  return failed == 0 ? kExitDone : kExitFailed;
}

int RunRequest(const FileOptions& files, const RequestArgs& args) {
  RequestOptions options;
  // The bounds are the limits of SHORT, so a number within them keeps its value through the cast.
  options.indentLevel = static_cast<SHORT>(ParseInteger(args.indent, -32768, 32767, "--indent"));
  // Set only when the option was given: --rtype "" passes an empty text on, while leaving the
  // option out keeps the default of RequestOptions.
  if (args.rTypeOption->count() > 0) options.rType = args.rType;
  // Catches --adapter "" before either path below does any setup.
  if (args.adapter.empty())
    throw UsageError("--adapter needs a program identifier (such as " + std::string(kDefaultAdapter) + ")");
  if (args.adapter != kDefaultAdapter) options.adapter = args.adapter;
  // One --company without a list takes the single path below. Two of them, or any list even with
  // one entry, take the batch path, whose JSON also names the company file.
  if (files.companies.size() > 1 || !args.companiesFrom.empty()) return RunBatchRequest(files, args, options);

  CommandSetup setup(files, CommandSetup::kRegistry | CommandSetup::kSettings | CommandSetup::kCompany);
  int status = setup.Check();
  if (status == kExitDone) status = setup.LoadSettings();
  if (status == kExitDone) status = setup.RegisterOwnModules();
  if (status != kExitDone) return status;
  // A null session means that status holds the exit code. The session must stay open through the
  // request and the failure text, which reads its company.
  std::unique_ptr<HostSession> session = setup.OpenCompany(&status, true);
  if (!session) return status;

  RequestResult result;
  HRESULT hr = S_OK;
  {
    // The block ends the notice as soon as the request is built, before anything is printed.
    WaitNotice notice(setup.Files().company.path);
    hr = BuildRequest(options, &result);
  }
  if (FAILED(hr)) {
    // An unknown program identifier fails at this step, and the user can mend that, so the message
    // names the command to run instead of the general failure text.
    if (result.failedStep == "CLSIDFromProgID") {
      return FailResult("no adapter is registered as " + options.adapter + " (kestrove register MODULE registers one)",
                        hr);
    }
    return FailResult(RequestFailureText(result, hr, session->Company()), hr);
  }
  // The object already holds the send parameters, so nothing goes to standard error.
  if (args.json) {
    PrintJson(result);
    return kExitDone;
  }
  if (result.document) std::cout.write(result.document->data(), static_cast<std::streamsize>(result.document->size()));
  // The document before the parameters, when both go to one terminal.
  std::cout.flush();
  if (args.params) PrintParameters(result);
  return kExitDone;
}

}  // namespace

void AddRequestCommand(CommandLine& line) {
  // The options are bound to these fields now but filled during parsing, after this function
  // returns; the handler's copy of the pointer keeps them alive.
  auto args = std::make_shared<RequestArgs>();
  Command& request =
      line.Add(nullptr, "request", "Build the funding sync request and print it (one per company file given)",
               "kestrove request [--company FILE]... [--companies-from FILE] [--adapter PROGID] [--rtype LIST] "
               "[--indent N] [--params | --json]");
  request.takesCompany = true;
  request.takesCompanies = true;
  CLI::App* app = request.app;
  app->add_option("--companies-from", args->companiesFrom,
                  "Also one request per company file named in FILE, one path a line (- reads standard input)");
  args->rTypeOption = app->add_option("--rtype", args->rType,
                                      "Response types written to rType (comma-separated; ReconFundingSyncItem "
                                      "selects the funding request)");
  app->add_option("--adapter", args->adapter,
                  "Program identifier of the adapter to drive (default Kestrove.NA_Kestrove)");
  app->add_option("--indent", args->indent, "Indentation level passed to BuildXML (-32768 to 32767)")->type_name("N");
  CLI::Option* params = app->add_flag("--params", args->params, "Also print the send parameters on standard error");
  CLI::Option* json =
      app->add_flag("--json", args->json, "Print one JSON object with the document and the send parameters");
  // Giving both is a usage error at parsing, so RunRequest never sees the two flags together.
  params->excludes(json);
  FileOptions& files = line.Globals();
  request.run = [&files, args] { return RunRequest(files, *args); };
}

}  // namespace KestroveTool
