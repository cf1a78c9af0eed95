#pragma once
// The settings file of the host that the kestrove command plays: the default one written on
// first use (or moved from where earlier versions kept it), handed to the configuration
// service, checked for entries nobody reads, and the log folder it names or implies.

#include <string>
#include <vector>

#include "tools/KestrovePaths.h"

namespace KestroveTool {

/// What using the settings did or found beside loading them, for the user to hear.
struct SettingsUse {
  std::vector<std::string> notes;      ///< "moved the settings file OLD to NEW"
  std::vector<std::string> warnings;   ///< "FILE:4: unknown key 'IndentXLM' in [ZRSSettings]"
  std::string logFolder;               ///< the log folder in effect
  bool logFolderFromSettings = false;  ///< named by [Host] LogFolder (else the default)
};

/// Makes `places.settings` the settings of the configuration service. A default file that does
/// not exist yet is moved from `places.oldSettings` when that exists, else written with the
/// built-in values. Without a [Host] LogFolder the log goes to `places.defaultLogFolder`
/// (created here). False with the reason in `why` when a named file is missing or a file is
/// invalid ("FILE:LINE: ..."); nothing is created then.
bool UseSettings(const Places& places, SettingsUse* use, std::string* why);

/// The text written into a new default settings file, with `logFolder` as the host's log folder.
std::string DefaultSettingsText(const std::string& logFolder);

}  // namespace KestroveTool
