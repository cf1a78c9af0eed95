// kestrove company create: a new company file, only where nothing is yet.

#include <iostream>
#include <memory>
#include <string>

#include "host/HostClassIds.h"
#include "platform/Guid.h"
#include "tools/Commands.h"
#include "tools/HostSession.h"

namespace KestroveTool {

namespace {

struct CreateArgs {
  std::string file;
  std::string uid;
};

int RunCreate(const CreateArgs& args) {
  GUID parsed{};
  // 38 is 32 hexadecimal digits, 4 hyphens and 2 braces. The length and brace tests hold the text
  // to that one form, whatever else ParseGuid accepts. An empty identifier skips the test and asks
  // for a fresh one.
  if (!args.uid.empty() && !(args.uid.size() == 38 && args.uid.front() == '{' && ParseGuid(args.uid.c_str(), parsed)))
    throw UsageError("'" + args.uid +
                     "' is not a unique identifier: its form is {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}, "
                     "with hexadecimal digits");
  std::string created;
  std::string why;
  const HRESULT hr = CreateCompanyFile(args.file, args.uid, &created, &why);
  if (FAILED(hr)) return FailResult(why, hr);
  // The identifier goes alone to standard output, while failures go to standard error, so a script
  // can capture it directly.
  std::cout << created << "\n";
  return kExitDone;
}

int RunCheck(const std::string& file) {
  HRESULT hr = S_OK;
  std::string why;
  // Passing false keeps a check from creating the file it was asked to examine.
  std::unique_ptr<HostSession> session = HostSession::Open(file, false, &hr, &why);
  if (!session) return FailResult(why, hr);
  hr = session->Company().QuickCheck();
  // Damage found by the check gets its own wording; the next test covers a check that could not be
  // carried out.
  if (hr == HOST_E_CORRUPT)
    return FailResult("the company file " + file + " is damaged (" + session->Company().LastError() + ")", hr);
  if (FAILED(hr))
    return FailResult("cannot check the company file " + file + ": " + session->Company().LastError(), hr);
  std::cout << file << ": no damage found (PRAGMA quick_check)\n";
  return kExitDone;
}

}  // namespace

void AddCompanyCommands(CommandLine& line) {
  CLI::App* group =
      line.AddGroup("company", "Company files", "kestrove company {create FILE [--uid UID] | check FILE}");
  // Parsing happens after this function has returned, and the options write straight into these
  // fields. The shared pointer captured by the run function keeps them alive until then.
  auto args = std::make_shared<CreateArgs>();
  Command& create = line.Add(group, "create", "Create a company file and print its unique identifier",
                             "kestrove company create FILE [--uid UID]");
  create.app->add_option("FILE", args->file, "The new company file (its folder must exist)")->required();
  create.app->add_option("--uid", args->uid,
                         "Unique identifier, {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX} (default: a fresh one)");
  create.run = [args] { return RunCreate(*args); };

  // Held the same way as the arguments of create: the option writes through the pointer, and the
  // captured copy keeps the string alive.
  auto checked = std::make_shared<std::string>();
  Command& check =
      line.Add(group, "check", "Look for damage in a company file (PRAGMA quick_check)", "kestrove company check FILE");
  check.app->add_option("FILE", *checked, "The company file")->required();
  check.run = [checked] { return RunCheck(*checked); };
}

}  // namespace KestroveTool
