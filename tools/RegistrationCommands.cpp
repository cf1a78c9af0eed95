// kestrove register | unregister [MODULE...]: the shipped modules, or the modules named, in the
// registry.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/UserRegistry.h"
#include "tools/CommandSetup.h"
#include "tools/Commands.h"
#include "tools/ShippedModules.h"

namespace KestroveTool {

namespace {

// Stops at the first module that fails, and those handled before it stay registered or
// unregistered. Each success is reported at once, so the output shows how far the run came.
int RunRegistration(const FileOptions& files, const std::vector<std::string>& modules, bool doRegister) {
  CommandSetup setup(files, CommandSetup::kRegistry);
  const int status = setup.Check();
  if (status != kExitDone) return status;
  const char* done = doRegister ? "registered " : "unregistered ";
  const char* where = doRegister ? " in " : " from ";
  std::string why;
  if (modules.empty()) {
    const std::string folder = ShippedModuleFolder();
    const HRESULT hr = RegisterShippedModules(folder, doRegister, &why);
    if (FAILED(hr)) return FailResult(why, hr);
    Say(done + ShippedModuleNames() + " from " + folder + where + RegistrationPlace(RegistrationTarget::User));
    return kExitDone;
  }
  // Any module that serves classes: another adapter, built on the SDK. The registry keeps the
  // path the module is given as, so it is made absolute first.
  for (const std::string& module : modules) {
    std::error_code ec;
    // Normalising works on the text alone: "build/../My.so" given in /work becomes /work/My.so.
    // The error_code form keeps a failure from throwing.
    const std::string path = std::filesystem::absolute(module, ec).lexically_normal().string();
    // The error from absolute() is tested first because is_regular_file overwrites ec. The message
    // repeats the name as typed, not the derived path.
    if (ec || !std::filesystem::is_regular_file(path, ec)) return FailResult("no module file " + module, E_FAIL);
    const HRESULT hr = RunModuleRegistration(path, doRegister, &why);
    if (FAILED(hr)) return FailResult(why, hr);
    Say(done + path + where + RegistrationPlace(RegistrationTarget::User));
  }
  return kExitDone;
}

}  // namespace

void AddRegistrationCommands(CommandLine& line) {
  FileOptions& files = line.Globals();
  // The parser fills this vector after this function has returned, and the run handler reads it
  // later still, so both need shared storage. The handler holds the file options by reference, so
  // the command line object must outlive it.
  auto registerModules = std::make_shared<std::vector<std::string>>();
  Command& reg =
      line.Add(nullptr, "register", "Register the shipped modules (" + ShippedModuleNames() + "), or the modules named",
               "kestrove register [MODULE...]");
  reg.app->add_option("module", *registerModules, "A module to register instead of the shipped ones");
  reg.run = [&files, registerModules] { return RunRegistration(files, *registerModules, true); };
  // A separate vector, so each subcommand reads only its own arguments.
  auto unregisterModules = std::make_shared<std::vector<std::string>>();
  Command& unreg = line.Add(nullptr, "unregister", "Unregister the shipped modules, or the modules named",
                            "kestrove unregister [MODULE...]");
  unreg.app->add_option("module", *unregisterModules, "A module to unregister instead of the shipped ones");
  unreg.run = [&files, unregisterModules] { return RunRegistration(files, *unregisterModules, false); };
}

}  // namespace KestroveTool
