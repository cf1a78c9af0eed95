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

// The XDG base folder `variable`, else `homeRelative` below $HOME; a relative XDG value is
// ignored, as the base-directory rules ask.
std::string XdgFolder(const char* variable, const char* homeRelative) {
  const std::string xdg = EnvOrEmpty(variable);
  if (!xdg.empty() && xdg[0] == '/') return xdg + "/kestrove";
  std::string home = EnvOrEmpty("HOME");
  if (home.empty()) home = ".";
  return home + "/" + homeRelative + "/kestrove";
}

}  // namespace

std::string StateFolder() { return XdgFolder("XDG_STATE_HOME", ".local/state"); }
std::string DataFolder() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }
std::string DefaultSettingsPath() { return StateFolder() + "/settings.ini"; }
std::string DefaultCompanyPath() { return DataFolder() + "/company.kco"; }

std::string ShippedModuleFolder() {
  char path[4096] = {};
  const DWORD n = GetModuleFileNameA(nullptr, path, static_cast<DWORD>(sizeof path));
  const fs::path self = (n == 0 || n >= sizeof path) ? fs::path(".") : fs::path(std::string(path, n)).parent_path();
  return (self / KESTROVE_MODULE_RELDIR).lexically_normal().string();
}

ChosenFile ChooseFile(const std::string& option, const char* variable, const std::string& fallback) {
  if (!option.empty()) return ChosenFile{option, false};
  const std::string fromEnvironment = EnvOrEmpty(variable);
  if (!fromEnvironment.empty()) return ChosenFile{fromEnvironment, false};
  return ChosenFile{fallback, true};
}

void SetEnvironment(const char* name, const std::string& value) { CrtSetEnv(name, value.c_str()); }

}  // namespace KestroveTool
