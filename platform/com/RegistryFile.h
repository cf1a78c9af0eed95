#pragma once
// The registry file on disk, for the registry's reader cache and its changes (Registry.cpp; other
// code uses Registry.h): where the file is, what tells one state of it from another, reading it
// whole, and replacing it in one step. Failures return REGDB_E_READREGDB or REGDB_E_WRITEREGDB
// with a message in ComLastErrorMessage().

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "platform/WinTypes.h"

/// What tells one state of the file from another without reading it.
struct RegistryFileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  bool operator==(const RegistryFileIdentity& o) const {
    return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec;
  }
};

/// The path in use (see Registry.h), written into `out` (whose capacity is kept).
void RegistryBuildFilePath(std::string* out);

/// One stat of `path`: `*exists` false when there is no file; `*trusted` when this user owns it
/// and no one else may write it (the registry names the modules every process of the user loads).
HRESULT RegistryFileProbe(const std::string& path, RegistryFileIdentity* id, bool* exists, bool* trusted);
/// REGDB_E_READREGDB with the message for a file owned or writable by another user.
HRESULT RegistryFileUntrusted(const std::string& path);
/// Reads the file whole, the checks applying to the file actually opened. A missing file is S_OK
/// with `*exists` false (the empty registry).
HRESULT RegistryFileRead(const std::string& path, std::string* text, RegistryFileIdentity* id, bool* exists);

/// The real time now, and whether a further change could still leave all the file's times as they
/// are (within a tick of the file system's clock, or the same second where it keeps whole seconds)
/// for a file read from `readStart` on: then only its contents can tell.
std::int64_t RegistryFileNow();
bool RegistryFileRecentlyChanged(const RegistryFileIdentity& id, std::int64_t readStart);

/// The file a change of `path` must replace: `path` itself, or the file its chain of symbolic
/// links ends at, so that the link stays; its folders are created when missing.
HRESULT RegistryFileTarget(const std::string& path, std::string* target);
/// Replaces the file `target` (never a link) by `text`: written beside it, flushed, renamed over it.
HRESULT RegistryFileReplace(const std::string& target, const std::string& text);
