/*
 * Finds the per-user base folder from environment variables, with one implementation of UserFolder
 * per platform. A variable counts only when it holds an absolute path; otherwise Windows asks the
 * shell and Linux builds the path below HOME. When neither source gives a folder the result is
 * nullopt, and UserFolderAbsenceText supplies the words for a message about that.
 */
#include "platform/UserFolders.h"

#ifdef _WIN32
#include <shlobj.h>
#include <windows.h>

#include "platform/CodePageText.h"
#include "platform/WinBase.h"
#endif

#include "platform/Crt.h"

namespace {

std::string EnvOrEmpty(const char* name) {
  const char* value = CrtGetEnv(name);
  return value != nullptr ? std::string(value) : std::string();
}

#ifdef _WIN32
// Takes "C:\x" and "\\server\share"; "C:x" and "\x" fail because they depend on the current folder
// or drive.
bool IsAbsolute(const std::string& path) {
  return (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) ||
         (path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/'));
}

// shell32 is loaded only when a variable does not say (it costs every start a dozen modules).
std::optional<std::string> KnownFolder(REFKNOWNFOLDERID id) {
  HMODULE shell = LoadLibraryA("shell32.dll");
  if (shell == nullptr) return std::nullopt;
  using GetKnownFolderFn = HRESULT(WINAPI*)(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR*);
  const auto getKnownFolder = GetModuleEntry<GetKnownFolderFn>(shell, "SHGetKnownFolderPath");
  // Null until the shell call fills it. CoTaskMemFree accepts null, so one cleanup path serves
  // success and failure alike.
  PWSTR wide = nullptr;
  std::optional<std::string> folder;
  std::string text;
  if (getKnownFolder != nullptr && SUCCEEDED(getKnownFolder(id, 0, nullptr, &wide)) && wide != nullptr &&
      SUCCEEDED(CodePageFromOle(CP_ACP, wide, -1, &text)) && !text.empty())
    folder = text;
  CoTaskMemFree(wide);
  FreeLibrary(shell);
  return folder;
}

// The variable when it names an absolute folder, else the platform's known folder.
std::optional<std::string> VariableOrKnown(const char* variable, REFKNOWNFOLDERID id) {
  const std::string value = EnvOrEmpty(variable);
  if (IsAbsolute(value)) return value;
  return KnownFolder(id);
}
#endif

}  // namespace

#ifdef _WIN32

std::optional<std::string> UserFolder(UserFolderKind kind) {
  if (kind == UserFolderKind::Config) return VariableOrKnown("APPDATA", FOLDERID_RoamingAppData);
  // State and Data share the local folder, which does not roam with the user.
  return VariableOrKnown("LOCALAPPDATA", FOLDERID_LocalAppData);
}

const UserFolderAbsence& UserFolderAbsenceText() {
  static const UserFolderAbsence text = {"application-data folder", "the platform names none for this user", ""};
  return text;
}

#else

namespace {

// $HOME when it is an absolute path: a relative or missing home would put the files in whatever
// folder the program runs in.
std::optional<std::string> HomeFolder() {
  const std::string home = EnvOrEmpty("HOME");
  if (home.empty() || home[0] != '/') return std::nullopt;
  return home;
}

}  // namespace

std::optional<std::string> UserFolder(UserFolderKind kind) {
  const char* variable = "XDG_STATE_HOME";
  const char* homeRelative = ".local/state";
  if (kind == UserFolderKind::Config) {
    variable = "XDG_CONFIG_HOME";
    homeRelative = ".config";
  } else if (kind == UserFolderKind::Data) {
    variable = "XDG_DATA_HOME";
    homeRelative = ".local/share";
  }
  const std::string xdg = EnvOrEmpty(variable);
  // Tested before HOME, so an absolute XDG variable works even when HOME is unset.
  if (!xdg.empty() && xdg[0] == '/') return xdg;
  const std::optional<std::string> home = HomeFolder();
  if (!home) return std::nullopt;
  // HOME=/home/user with Config gives /home/user/.config.
  return *home + "/" + homeRelative;
}

const UserFolderAbsence& UserFolderAbsenceText() {
  // The remedy ends in ", or " so that the caller's own advice can finish the sentence.
  static const UserFolderAbsence text = {"home folder", "HOME is not set to an absolute path", "set HOME, or "};
  return text;
}

#endif
