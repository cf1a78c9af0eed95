// kestrove paths: every file a run would use and where its name came from, touching none.

#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "hostapp/varnel/VarnelSettings.h"
#include "platform/UserFolders.h"
#include "tools/Commands.h"
#include "tools/KestrovePaths.h"
#include "tools/ShippedModules.h"

namespace fs = std::filesystem;

namespace KestroveTool {

namespace {

// An empty path prints as "(none: REASON)" with the platform's reason, so callers can pass a place
// without a home as it is.
void PrintPlace(const char* what, const std::string& path, const std::string& origin) {
  std::cout << what << ": " << (path.empty() ? std::string("(none: ") + UserFolderAbsenceText().reason + ")" : path)
            << " (" << origin << ")\n";
}

// The log folder as a run would take it, from the settings file when it names one.
void PrintLogFolder(const Places& places) {
  std::error_code ec;
  std::string settings = places.settings.path;
  // A run would move the old file to the new place first, so its content is what counts; here it
  // is read where it lies.
  if (places.settings.IsDefault() && !fs::exists(settings, ec) && fs::exists(places.oldSettings, ec))
    settings = places.oldSettings;
  if (!settings.empty() && fs::exists(settings, ec)) {
    Varnel::SettingsFileReport report;
    if (!Varnel::VarnelSettings::LoadFile(settings.c_str(), &report)) {
      // The message takes the place of the path, and the command carries on with the modules line
      // instead of failing.
      PrintPlace("log folder", "(the settings file " + settings + " is not valid)", "settings");
      return;
    }
    for (const Varnel::SettingsFileReport::Entry& entry : report.entries) {
      if (entry.key == "LogFolder" && entry.section == "Host") {
        const std::string folder = Varnel::VarnelSettings::LogFolder();
        // An empty folder is put into words here, since PrintPlace would otherwise report it as a
        // missing home.
        PrintPlace("log folder", folder.empty() ? std::string("(the current folder)") : folder,
                   "[Host] LogFolder in " + settings);
        return;
      }
    }
  }
  // Reached when there is no settings file or it names no log folder.
  PrintPlace("log folder", places.defaultLogFolder, "default");
}

int RunPaths(const FileOptions& files) {
  const Places places = ChoosePlaces(files);
  PrintPlace("registry", places.registry.path, places.registry.OriginText());
  std::string settingsOrigin = places.settings.OriginText();
  std::error_code ec;
  // The same conditions under which a run moves the old file, so the listing announces the move
  // without making it.
  if (places.settings.IsDefault() && !places.settings.path.empty() && !fs::exists(places.settings.path, ec) &&
      fs::exists(places.oldSettings, ec))
    settingsOrigin += "; the next run moves " + places.oldSettings + " there";
  PrintPlace("settings", places.settings.path, settingsOrigin);
  PrintPlace("company", places.company.path, places.company.OriginText());
  PrintLogFolder(places);
  PrintPlace("modules", ShippedModuleFolder(), "shipped with the command");
  return kExitDone;
}

}  // namespace

void AddPathsCommand(CommandLine& line) {
  // The run function keeps a reference to these options and reads them when it is called, so they
  // may be filled after this registration but must outlive the command.
  FileOptions& files = line.Globals();
  Command& paths = line.Add(nullptr, "paths", "Print each file a run uses and where its name came from",
                            "kestrove paths [--registry FILE] [--settings FILE] [--company FILE]");
  paths.takesCompany = true;
  paths.run = [&files] { return RunPaths(files); };
}

}  // namespace KestroveTool
