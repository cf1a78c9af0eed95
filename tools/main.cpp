// kestrove: plays the accounting host and its network adapter manager for a user or a script.
// Data goes to standard output, messages to standard error. Exit status: 0 done, 1 the
// operation failed (one line on standard error says why), 2 a wrong option or argument (with
// a usage line). `kestrove help` lists the commands.

#include <iostream>
#include <new>
#include <string>

#include "tools/Commands.h"
#include "tools/StandardOutput.h"

namespace kt = KestroveTool;

int main(int argc, char** argv) {
  kt::StandardOutput output;
  int status = kt::kExitFailed;
  try {
    kt::CommandLine line;
    kt::AddRequestCommand(line);
    kt::AddCompanyCommands(line);
    kt::AddRecordCommands(line);
    kt::AddRegistrationCommands(line);
    kt::AddPathsCommand(line);
    line.AddHelpAndVersion();
    status = line.Run(argc, argv);
  } catch (const std::bad_alloc&) {
    status = kt::Fail("out of memory");
  } catch (const std::exception& e) {
    status = kt::Fail(e.what());
  }
  std::string reason;
  if (!output.Finish(&reason)) {
    std::cerr << "kestrove: write error: " << reason << "\n";
    return status == kt::kExitDone ? kt::kExitFailed : status;
  }
  return status;
}
