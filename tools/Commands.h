#pragma once
// The kestrove command's commands, one group per file; main() adds them in this order, which
// is the order `kestrove --help` lists them in.

#include "tools/CommandLine.h"

namespace KestroveTool {

/// `request`: one funding sync request, printed.
void AddRequestCommand(CommandLine& line);
/// `company create`.
void AddCompanyCommands(CommandLine& line);
/// `record list|get|set|delete`.
void AddRecordCommands(CommandLine& line);
/// `register`, `unregister`.
void AddRegistrationCommands(CommandLine& line);
/// `paths`: every file of a run and where its name came from.
void AddPathsCommand(CommandLine& line);

}  // namespace KestroveTool
