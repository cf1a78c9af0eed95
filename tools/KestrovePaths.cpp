#include "tools/KestrovePaths.h"

#include <cstdlib>
#include <filesystem>

#include "platform/Crt.h"
#include "platform/WinBase.h"

namespace fs = std::filesystem;

namespace KestroveTool {

namespace {

std::string EnvOrEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

// The XDG base folder `variable`, else `homeRelative` below the home; a relative XDG value is
// ignored, as the base-directory rules ask.
std::optional<std::string> XdgFolder(const char* variable, const char* homeRelative) {
  const std::string xdg = EnvOrEmpty(variable);
  if (!xdg.empty() && xdg[0] == '/') return xdg + "/kestrove";
  const std::optional<std::string> home = UserHome();
  if (!home) return std::nullopt;
  return *home + "/" + homeRelative + "/kestrove";
}

}  // namespace

std::optional<std::string> UserHome() {
  const std::string home = EnvOrEmpty("HOME");
  if (home.empty() || home[0] != '/') return std::nullopt;
  return home;
}

std::optional<std::string> StateFolder() { return XdgFolder("XDG_STATE_HOME", ".local/state"); }
std::optional<std::string> ConfigFolder() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }
std::optional<std::string> DataFolder() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }

std::string ShippedModuleFolder() {
  char path[4096] = {};
  const DWORD n = GetModuleFileNameA(nullptr, path, static_cast<DWORD>(sizeof path));
  const fs::path self = (n == 0 || n >= sizeof path) ? fs::path(".") : fs::path(std::string(path, n)).parent_path();
  return (self / KESTROVE_MODULE_RELDIR).lexically_normal().string();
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
    file.path = fallback.value_or(std::string());
  }
  return file;
}

Places ChoosePlaces(const FileOptions& options) {
  const std::optional<std::string> state = StateFolder();
  const std::optional<std::string> config = ConfigFolder();
  const std::optional<std::string> data = DataFolder();
  auto below = [](const std::optional<std::string>& folder, const char* name) -> std::optional<std::string> {
    if (!folder) return std::nullopt;
    return *folder + "/" + name;
  };
  Places places;
  places.registry = ChooseFile(options.registry, "--registry", kRegistryVariable, below(state, "registry.json"));
  places.settings = ChooseFile(options.settings, "--settings", kSettingsVariable, below(config, "settings.ini"));
  places.company = ChooseFile(options.company, "--company", kCompanyVariable, below(data, "company.kco"));
  places.oldSettings = below(state, "settings.ini").value_or(std::string());
  places.defaultLogFolder = below(state, "logs").value_or(std::string());
  return places;
}

std::string NoHomeFor(const ChosenFile& file, const char* what) {
  if (!file.path.empty()) return std::string();
  return std::string("no home folder for the default ") + what + " (HOME is not set to an absolute path): set HOME, " +
         "or name the " + what + " with " + file.option + " or " + file.variable;
}

void SetEnvironment(const char* name, const std::string& value) { CrtSetEnv(name, value.c_str()); }

}  // namespace KestroveTool
