// kestrove register | unregister: the shipped modules in the registry.

#include <string>

#include "platform/com/Registry.h"
#include "tools/CommandSetup.h"
#include "tools/Commands.h"
#include "tools/ShippedModules.h"

namespace KestroveTool {

namespace {

int RunRegistration(const FileOptions& files, bool doRegister) {
  CommandSetup setup(files, CommandSetup::kRegistry);
  const int status = setup.Check();
  if (status != kExitDone) return status;
  const std::string folder = ShippedModuleFolder();
  std::string why;
  const HRESULT hr = RegisterShippedModules(folder, doRegister, &why);
  if (FAILED(hr)) return FailResult(why, hr);
  Say(std::string(doRegister ? "registered" : "unregistered") + " Kestrove.so, Pellmark.so from " + folder +
      (doRegister ? " in " : " from ") + RegistryFilePath());
  return kExitDone;
}

}  // namespace

void AddRegistrationCommands(CommandLine& line) {
  FileOptions& files = line.Globals();
  Command& reg =
      line.Add(nullptr, "register", "Register the shipped modules (Kestrove.so, Pellmark.so)", "kestrove register");
  reg.run = [&files] { return RunRegistration(files, true); };
  Command& unreg = line.Add(nullptr, "unregister", "Unregister the shipped modules", "kestrove unregister");
  unreg.run = [&files] { return RunRegistration(files, false); };
}

}  // namespace KestroveTool
