#pragma once
// The kestrove command line: the options every command takes, the table of commands with their
// usage lines, and one run from parsing to the exit status. A new command is one Add() call in
// the file of its group (see Commands.h); everything else here is shared.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "tools/CommandReport.h"
#include "tools/KestrovePaths.h"

namespace KestroveTool {

/// A wrong option or argument found by a command itself: its message, the command's usage line,
/// status 2. Thrown before the command touches any file.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// One command: its place on the line ("record set"), its usage line and what runs it.
struct Command {
  std::string name;
  std::string usage;
  CLI::App* app = nullptr;
  std::function<int()> run;
  bool takesCompany = false;    ///< whether --company means anything to it
  bool takesCompanies = false;  ///< whether --company may be given more than once
};

/// `text` as a whole decimal integer within [min, max]; UsageError "'x' is not an integer", or
/// "'40000' is out of range for --indent (-32768 to 32767)" naming `what`.
std::int64_t ParseInteger(const std::string& text, std::int64_t min, std::int64_t max, const std::string& what);

class CommandLine {
 public:
  CommandLine();
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  /// The options every command takes, before or after its name.
  FileOptions& Globals() { return m_globals; }
  /// A group of commands ("record"), which needs one of its commands.
  CLI::App* AddGroup(const std::string& name, const std::string& description, const std::string& usage);
  /// A command below `group` (null: at the top), with its usage line ("usage: " is added).
  Command& Add(CLI::App* group, const std::string& name, const std::string& description, const std::string& usage);

  /// `kestrove help [COMMAND...]` and `kestrove version`; call after every other Add().
  void AddHelpAndVersion();

  /// Parses the line, runs the chosen command and returns the exit status.
  int Run(int argc, char** argv);

 private:
  std::string UsageOf(const CLI::App* app) const;
  int UsageFailure(const std::string& message, const CLI::App* at) const;

  CLI::App m_root;
  FileOptions m_globals;
  std::deque<Command> m_commands;  // references handed out stay valid
  std::map<const CLI::App*, std::string> m_usages;
};

}  // namespace KestroveTool
