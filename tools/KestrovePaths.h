#pragma once
// Where the kestrove command's files live: one home for every default, the choice between
// option, environment and default for each file, and the modules shipped with the command.

#include <optional>
#include <string>
#include <vector>

namespace KestroveTool {

/// Environment variables that override the default files.
inline constexpr const char* kRegistryVariable = "KESTROVE_REGISTRY";
inline constexpr const char* kSettingsVariable = "KESTROVE_SETTINGS";
inline constexpr const char* kCompanyVariable = "KESTROVE_COMPANY";

/// The user's folders (UserFolder) with the command's own, "kestrove", below each; nullopt when
/// the user has none. State: $XDG_STATE_HOME/kestrove, else HOME/.local/state/kestrove (registry,
/// logs); %LOCALAPPDATA%\kestrove on Windows.
std::optional<std::string> StateFolder();
/// $XDG_CONFIG_HOME/kestrove, else HOME/.config/kestrove (settings); %APPDATA%\kestrove on Windows.
std::optional<std::string> ConfigFolder();
/// $XDG_DATA_HOME/kestrove, else HOME/.local/share/kestrove (the default company file);
/// %LOCALAPPDATA%\kestrove on Windows.
std::optional<std::string> DataFolder();
/// The folder that holds the modules shipped with this executable: KESTROVE_MODULE_RELDIR from its
/// own folder, ${libdir}/kestrove when installed and build/lib/kestrove in the build tree.
std::string ShippedModuleFolder();

/// Where a chosen file's name came from.
enum class Origin { Default, Environment, Option };

/// A file chosen by option, environment or default.
struct ChosenFile {
  std::string path;  ///< "" when a default was needed and there is no home
  Origin origin = Origin::Default;
  std::string variable;  ///< the environment variable that can name it ("KESTROVE_COMPANY")
  std::string option;    ///< the option that can name it ("--company")

  bool IsDefault() const { return origin == Origin::Default; }
  /// "default", "environment variable KESTROVE_COMPANY", "option --company".
  std::string OriginText() const;
  /// " (named by the environment variable KESTROVE_COMPANY)", " (named by --company)", "" for a default.
  std::string NamedBy() const;
};

/// `option` when not empty, else the environment variable when set and not empty, else
/// `fallback` (which may be nullopt when there is no home).
ChosenFile ChooseFile(const std::string& option, const std::string& optionName, const char* variable,
                      const std::optional<std::string>& fallback);

/// The names the user gave on the command line; empty when not given.
struct FileOptions {
  std::string registry;
  std::string settings;
  std::string company;
  /// Every --company given, in order (`company` is the first); more than one only for commands
  /// that take several.
  std::vector<std::string> companies;
};

/// Every file of one run, chosen from the options, the environment and one home.
struct Places {
  ChosenFile registry;
  ChosenFile settings;
  ChosenFile company;
  /// Where earlier versions kept the default settings file (StateFolder()/settings.ini).
  std::string oldSettings;
  /// StateFolder()/logs, the log folder when the settings name none ("" without a home).
  std::string defaultLogFolder;
};
Places ChoosePlaces(const FileOptions& options);

/// Empty when `file` has a path; else the refusal: no home, and how to name the file instead.
std::string NoHomeFor(const ChosenFile& file, const char* what);
/// How a refusal for want of the user's folder begins, before it says how to name the file:
/// "no home folder for the default WHAT (HOME is not set to an absolute path): set HOME, or "
/// (on Windows the application-data folder, with the platform's reason).
std::string NoUserFolderFor(const std::string& what);

/// Sets an environment variable of this process (the registry and the settings service read
/// theirs from the environment).
void SetEnvironment(const char* name, const std::string& value);

}  // namespace KestroveTool
