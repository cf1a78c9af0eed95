/*
 * Works out the path of each file a run uses and remembers how it was chosen. ChoosePlaces fetches
 * the user's folders once, builds a default below each and lets ChooseFile pick between option,
 * environment and default. A missing user folder travels as nullopt until ChooseFile turns it into
 * an empty path, which NoHomeFor in turn makes into the text of a refusal. The module folder is
 * separate: it is derived from where the executable lies.
 */
#include "tools/KestrovePaths.h"

#include <cstdlib>
#include <filesystem>

#include "platform/Crt.h"
#include "platform/UserFolders.h"
#include "platform/WinBase.h"
#include "platform/com/UserRegistry.h"

namespace fs = std::filesystem;

namespace KestroveTool {

namespace {

// getenv gives null for an unset variable, and a std::string must not be built from null. Unset
// and set-but-empty therefore look the same to ChooseFile.
std::string EnvOrEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

// The platform's folder of that kind for the user, with the command's own folder below it.
std::optional<std::string> OwnFolder(UserFolderKind kind) {
  const std::optional<std::string> base = UserFolder(kind);
  if (!base) return std::nullopt;
  return *base + kUserPathSeparator + "kestrove";
}

}  // namespace

std::optional<std::string> StateFolder() { return OwnFolder(UserFolderKind::State); }
std::optional<std::string> ConfigFolder() { return OwnFolder(UserFolderKind::Config); }
std::optional<std::string> DataFolder() { return OwnFolder(UserFolderKind::Data); }

std::string ShippedModuleFolder() {
  char path[4096] = {};
  const DWORD n = GetModuleFileNameA(nullptr, path, static_cast<DWORD>(sizeof path));
  // A return of 0 is failure, and a return equal to the buffer size means the path was cut off.
  // Both fall back to the current folder rather than use a wrong path.
  const fs::path self = (n == 0 || n >= sizeof path) ? fs::path(".") : fs::path(std::string(path, n)).parent_path();
  fs::path folder = (self / KESTROVE_MODULE_RELDIR).lexically_normal();
  // "bin/." normalises to "bin/": the folder without its trailing separator.
  if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
  return folder.string();
}

std::string ChosenFile::OriginText() const {
  switch (origin) {
    case Origin::Default:
      return "default";
    case Origin::Environment:
      return "environment variable " + variable;
    case Origin::Option:
      return "option " + option;
  }
  return std::string();
}

std::string ChosenFile::NamedBy() const {
  switch (origin) {
    case Origin::Default:
      return std::string();
    case Origin::Environment:
      return " (named by the environment variable " + variable + ")";
    case Origin::Option:
      return " (named by " + option + ")";
  }
  return std::string();
}

ChosenFile ChooseFile(const std::string& option, const std::string& optionName, const char* variable,
                      const std::optional<std::string>& fallback) {
  ChosenFile file;
  // Both names are filled in whichever source wins, because NoHomeFor offers them to the user when
  // the default has no path.
  file.variable = variable;
  file.option = optionName;
  const std::string fromEnvironment = EnvOrEmpty(variable);
  if (!option.empty()) {
    file.path = option;
    file.origin = Origin::Option;
  } else if (!fromEnvironment.empty()) {
    file.path = fromEnvironment;
    file.origin = Origin::Environment;
  } else {
    // The origin stays at its initial Default. An empty path can only arise in this branch, since
    // the other two require a non-empty name.
    file.path = fallback.value_or(std::string());
  }
  return file;
}

Places ChoosePlaces(const FileOptions& options) {
  const std::optional<std::string> state = StateFolder();
  const std::optional<std::string> config = ConfigFolder();
  const std::optional<std::string> data = DataFolder();
  // Passes a missing folder on as nullopt, so that no path such as "/settings.ini" is built from
  // an empty base.
  auto below = [](const std::optional<std::string>& folder, const char* name) -> std::optional<std::string> {
    if (!folder) return std::nullopt;
    return *folder + kUserPathSeparator + name;
  };
  Places places;
  // Where the registry is the platform's own, its place stands in for the file.
  places.registry =
      ChooseFile(options.registry, "--registry", kRegistryVariable,
                 RegistryIsFile() ? below(state, "registry.json")
                                  : std::optional<std::string>(RegistrationPlace(RegistrationTarget::User)));
  places.settings = ChooseFile(options.settings, "--settings", kSettingsVariable, below(config, "settings.ini"));
  places.company = ChooseFile(options.company, "--company", kCompanyVariable, below(data, "company.kco"));
  // Empty without a state folder; MakeDefaultSettings tests for that before it looks for an old
  // file.
  places.oldSettings = below(state, "settings.ini").value_or(std::string());
  places.defaultLogFolder = below(state, "logs").value_or(std::string());
  return places;
}

std::string NoHomeFor(const ChosenFile& file, const char* what) {
  if (!file.path.empty()) return std::string();
  return NoUserFolderFor(what) + "name the " + what + " with " + file.option + " or " + file.variable;
}

std::string NoUserFolderFor(const std::string& what) {
  const UserFolderAbsence& absent = UserFolderAbsenceText();
  return std::string("no ") + absent.missing + " for the default " + what + " (" + absent.reason +
         "): " + absent.remedy;
}

void SetEnvironment(const char* name, const std::string& value) { CrtSetEnv(name, value.c_str()); }

}  // namespace KestroveTool
