#pragma once
// The settings file of the host that the kestrove command plays: the default one written on
// first use, and handing a file to the configuration service.

#include <string>

#include "tools/KestrovePaths.h"

namespace KestroveTool {

/// Makes `settings` the settings of the configuration service. A default file that does not
/// exist yet is written first with the built-in values and a log folder in StateFolder()/logs/
/// (created here), so that a fresh run logs to a known place. False with the reason in `why`
/// when a named file is missing or invalid.
bool UseSettings(const ChosenFile& settings, std::string* why);

/// The text written into a new default settings file, with `logFolder` as the host's log folder.
std::string DefaultSettingsText(const std::string& logFolder);

}  // namespace KestroveTool
