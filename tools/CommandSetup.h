#pragma once
// The steps that prepare one run of a kestrove command, in the order they must come: the files
// chosen from one home (refused before anything is touched when a default has none), the
// registry, the settings, the shipped modules, the company file. Each step says on standard
// error what went wrong and gives the exit status; 0 means go on.

#include <memory>
#include <string>

#include "tools/HostSession.h"
#include "tools/KestrovePaths.h"
#include "tools/KestroveSettings.h"

namespace KestroveTool {

class CommandSetup {
 public:
  /// What a command uses, so that only the defaults it needs must have a home.
  enum Needs : unsigned { kRegistry = 1, kSettings = 2, kCompany = 4 };

  CommandSetup(const FileOptions& options, unsigned needs);

  const Places& Files() const { return m_places; }

  /// Refuses a needed default without a home, and a named registry in a folder that does not
  /// exist; then points the registry at its file. Call first.
  int Check();
  /// Loads the settings (writing or moving the default file first), prints their notes and warnings.
  int LoadSettings();
  /// Registers the modules shipped with the command where the registry names none or others.
  int RegisterOwnModules();
  /// Opens the company file as the host's current company. A missing file is refused, except
  /// the default one when `makeDefault` (the first request): it is made, and its folder.
  std::unique_ptr<HostSession> OpenCompany(int* status, bool makeDefault);

 private:
  Places m_places;
  unsigned m_needs;
};

}  // namespace KestroveTool
