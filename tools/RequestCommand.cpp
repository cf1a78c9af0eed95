// kestrove request: the host's steps for one funding sync request, and its output.

#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/com/ComRuntime.h"
#include "tools/AdapterRequest.h"
#include "tools/CommandSetup.h"
#include "tools/Commands.h"

namespace KestroveTool {

namespace {

struct RequestArgs {
  std::string adapter = kDefaultAdapter;
  std::string rType;
  CLI::Option* rTypeOption = nullptr;
  std::string indent = "0";
  bool params = false;
  bool json = false;
};

std::string ParameterText(const std::optional<std::string>& value) { return value ? *value : "(null)"; }

nlohmann::ordered_json JsonText(const std::optional<std::string>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

void PrintJson(const RequestResult& result) {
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
}

void PrintParameters(const RequestResult& result) {
  std::cerr << "URL: " << ParameterText(result.url) << "\n"
            << "ContentType: " << ParameterText(result.contentType) << "\n"
            << "XMLDocType: " << ParameterText(result.xmlDocType) << "\n"
            << "DTD_ID: " << ParameterText(result.dtdId) << "\n"
            << "DTD_Version: " << ParameterText(result.dtdVersion) << "\n"
            << "ServiceID: " << ParameterText(result.serviceId) << "\n"
            << "LoginType: " << result.loginType << "\n";
}

int RunRequest(const FileOptions& files, const RequestArgs& args) {
  RequestOptions options;
  options.indentLevel = static_cast<SHORT>(ParseInteger(args.indent, -32768, 32767, "--indent"));
  if (args.rTypeOption->count() > 0) options.rType = args.rType;
  if (args.adapter != kDefaultAdapter) options.adapter = args.adapter;

  CommandSetup setup(files, CommandSetup::kRegistry | CommandSetup::kSettings | CommandSetup::kCompany);
  int status = setup.Check();
  if (status == kExitDone) status = setup.LoadSettings();
  if (status == kExitDone) status = setup.RegisterOwnModules();
  if (status != kExitDone) return status;
  std::unique_ptr<HostSession> session = setup.OpenCompany(&status, true);
  if (!session) return status;

  RequestResult result;
  HRESULT hr = S_OK;
  {
    WaitNotice notice(setup.Files().company.path);
    hr = BuildRequest(options, &result);
  }
  if (FAILED(hr)) {
    if (result.failedStep == "CLSIDFromProgID") {
      return FailResult("no adapter is registered as " + options.adapter + " (kestrove register MODULE registers one)",
                        hr);
    }
    std::string what = result.failedStep + " failed";
    // The runtime knows why the adapter could not be made (module path, loader message).
    const std::string detail = result.failedStep == "CoCreateInstance" ? ComLastErrorMessage() : "";
    if (!detail.empty()) what += " (" + detail + "; kestrove register may help)";
    // Out of memory is what the component answers for a text it cannot hold; the command can see
    // which one, and names it rather than a bare out-of-memory.
    if (result.failedStep == "BuildXML" && hr == E_OUTOFMEMORY) {
      const std::string cause = TextOverTheComponentLimit(session->Company());
      if (!cause.empty()) what += ": " + cause;
    }
    return FailResult(what, hr);
  }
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
  auto args = std::make_shared<RequestArgs>();
  Command& request = line.Add(nullptr, "request", "Build one funding sync request and print it",
                              "kestrove request [--company FILE] [--adapter PROGID] [--rtype LIST] [--indent N] "
                              "[--params | --json]");
  request.takesCompany = true;
  CLI::App* app = request.app;
  args->rTypeOption = app->add_option("--rtype", args->rType,
                                      "Response types written to rType (comma-separated; ReconFundingSyncItem "
                                      "selects the funding request)");
  app->add_option("--adapter", args->adapter,
                  "Program identifier of the adapter to drive (default Kestrove.NA_Kestrove)");
  app->add_option("--indent", args->indent, "Indentation level passed to BuildXML (-32768 to 32767)");
  CLI::Option* params = app->add_flag("--params", args->params, "Also print the send parameters on standard error");
  CLI::Option* json =
      app->add_flag("--json", args->json, "Print one JSON object with the document and the send parameters");
  params->excludes(json);
  FileOptions& files = line.Globals();
  request.run = [&files, args] { return RunRequest(files, *args); };
}

}  // namespace KestroveTool
