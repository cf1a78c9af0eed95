#pragma once
// HKEY_CLASSES_ROOT, kept in one file shared by every process of the user.
//
// Location: $KESTROVE_REGISTRY when set, else $XDG_STATE_HOME/kestrove/registry.json, else
// ~/.local/state/kestrove/registry.json (the home folder from the user database when HOME is
// unset). A missing file is an empty registry. The registry decides which modules get loaded,
// so a file owned by another user, or writable by its group or others, is refused (checked each
// time the file is read; a change of owner or mode is a change of the file, see below; a process
// that changes its own effective user is judged as the user it was when the file was read).
//
// The file's text is described in RegistryFileFormat.h, the keys in RegistryKey.h.
//
// Every change is one read-modify-write under an exclusive lock on "<file>.lock", written to a
// temporary file in the same folder and renamed over the old one, so a reader or an interrupted
// writer never sees a half-written registry. When the path is a symbolic link, "<file>" is the
// file the link leads to: the change is written there (renamed within that file's folder) and
// the link stays. A file that cannot be read or parsed gives REGDB_E_READREGDB with a message in
// ComLastErrorMessage() and is never overwritten. No exception leaves these functions: running
// out of memory is E_OUTOFMEMORY, any other fault a failure result, each with a message.
//
// Readers take no lock (a replaced file is seen either old or new, whole) and keep the parsed
// registry in memory: each lookup costs one stat of the file, and the file is read again when
// its identity (device, inode, size, modification and change times to the nanosecond) differs.
// A file changed too recently for its times to tell a later change apart (within one tick of
// the file system's clock, or the same second where the file system keeps whole seconds) is
// re-read and compared on each lookup until that window has passed, so a same-size rewrite in
// place is seen as well.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/WinTypes.h"
#include "platform/com/RegistryFileFormat.h"
#include "platform/com/RegistryKey.h"

constexpr HRESULT HRESULT_ERROR_FILE_NOT_FOUND = MakeHResult(0x80070002u);

/// Full path of the registry file in use (see above).
std::string RegistryFilePath();

/// One state of HKCR as read from the file; never changed once made.
struct RegistrySnapshot {
  RegistryKey root;
  /// Differs between any two states this process has read (a new file, a new path, a change),
  /// so a caller may key what it derived from `root` on it. Never 0.
  std::uint64_t generation = 0;
};

/// The registry as the file holds it now (an empty tree when the file does not exist), served
/// from memory while the file is unchanged. REGDB_E_READREGDB (with a message) for an unreadable,
/// corrupt or untrusted file; `*out` is then null.
HRESULT RegistryCurrent(std::shared_ptr<const RegistrySnapshot>* out);

/// Reads HKCR into `root` (empty when the file does not exist). REGDB_E_READREGDB for an
/// unreadable or corrupt file; `root` is then left empty.
HRESULT RegistryRead(RegistryKey* root);

/// Runs `change` on the current HKCR and writes the result when `change` succeeds and changed
/// something. Nothing is written when `change` fails (its result is returned), when the file
/// is corrupt (REGDB_E_READREGDB) or when writing fails (REGDB_E_WRITEREGDB; the old file stays).
HRESULT RegistryModify(const std::function<HRESULT(RegistryKey& root)>& change);

/// The text value `valueName` of the key at `path`. HRESULT_ERROR_FILE_NOT_FOUND when the key or
/// value is missing, REGDB_E_INVALIDVALUE when it is a number, REGDB_E_READREGDB as above.
HRESULT RegistryGetString(std::string_view path, std::string_view valueName, std::string* out);
