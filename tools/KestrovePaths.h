#pragma once
// Where the kestrove command's files live: the user's folders, the defaults below them, the
// choice between option, environment and default, and the modules shipped beside the command.

#include <string>

namespace KestroveTool {

/// Environment variables that override the default files.
inline constexpr const char* kRegistryVariable = "KESTROVE_REGISTRY";
inline constexpr const char* kSettingsVariable = "KESTROVE_SETTINGS";
inline constexpr const char* kCompanyVariable = "KESTROVE_COMPANY";

/// $XDG_STATE_HOME/kestrove, else ~/.local/state/kestrove (registry, settings, logs).
std::string StateFolder();
/// $XDG_DATA_HOME/kestrove, else ~/.local/share/kestrove (the default company file).
std::string DataFolder();
/// StateFolder()/settings.ini.
std::string DefaultSettingsPath();
/// DataFolder()/company.kco.
std::string DefaultCompanyPath();
/// The folder that holds the modules shipped with this executable: KESTROVE_MODULE_RELDIR from its
/// own folder, ${libdir}/kestrove when installed and build/lib/kestrove in the build tree.
std::string ShippedModuleFolder();

/// A file chosen by option, environment or default.
struct ChosenFile {
  std::string path;
  bool isDefault = false;  ///< neither an option nor the environment named it
};
/// `option` when not empty, else the environment variable when set and not empty, else `fallback`.
ChosenFile ChooseFile(const std::string& option, const char* variable, const std::string& fallback);

/// Sets an environment variable of this process (the registry and the settings service read
/// theirs from the environment).
void SetEnvironment(const char* name, const std::string& value);

}  // namespace KestroveTool
