#pragma once
// The folders where a program keeps its files for the user who runs it: on Linux the XDG base
// folders below the home, on Windows the platform's application-data folders.

#include <optional>
#include <string>

/// The kinds of per-user file a program keeps.
enum class UserFolderKind {
  State,   ///< logs and what a run leaves for the next (Linux $XDG_STATE_HOME, Windows local application data)
  Config,  ///< settings the user edits (Linux $XDG_CONFIG_HOME, Windows roaming application data)
  Data,    ///< the user's data files (Linux $XDG_DATA_HOME, Windows local application data)
};

/// The base folder of `kind`, without a program's own folder below it; nullopt when the user has
/// none. Linux: the XDG variable when it is an absolute path (a relative one is ignored, as the
/// base-directory rules ask), else HOME/.local/state, HOME/.config or HOME/.local/share when HOME
/// is absolute. Windows: %LOCALAPPDATA% (State, Data) or %APPDATA% (Config) when absolute, else
/// the folder the platform knows for it.
std::optional<std::string> UserFolder(UserFolderKind kind);

/// What a message says when UserFolder has none: the thing missing ("home folder"), why
/// ("HOME is not set to an absolute path") and what the user can do before naming the file
/// ("set HOME, or "; may be empty).
struct UserFolderAbsence {
  const char* missing;
  const char* reason;
  const char* remedy;
};
const UserFolderAbsence& UserFolderAbsenceText();

/// The separator a path joined for the user shows: '/' on Linux, '\\' on Windows.
constexpr char kUserPathSeparator =
#ifdef _WIN32
    '\\';
#else
    '/';
#endif
