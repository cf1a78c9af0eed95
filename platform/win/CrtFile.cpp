// Windows: the C runtime's own file calls; paths are the platform's already, so nothing is
// mapped (CrtNativePath gives the path as it stands and the drive-root seam is the stand-in's).

#include "platform/CrtFile.h"

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/Crt.h"

void CrtSetDriveRoot(const char* /*root*/) {}

std::string CrtNativePath(const char* windowsPath) { return windowsPath != nullptr ? windowsPath : ""; }

namespace {

// The C library's number for the platform's reason a file would not open.
int ErrnoFor(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      return EINVAL;
  }
}

// "a" and "ab" through a handle that may only append. The C runtime's own append seeks to the end
// and then writes, so two processes appending at once (writers of one log) could write over each
// other's lines; the platform has a write through a handle without the right to write elsewhere
// land at the end in one step. (Wine 8 does not: there such writes can still meet.) Its sharing
// also lets the file be renamed while others hold it open, so the log is moved aside under its
// writers as on other platforms; the runtime's own open refused that, and a busy log stayed put.
FILE* OpenForAppending(const char* path, const char* mode) {
  const HANDLE handle = CreateFileA(path, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = ErrnoFor(GetLastError());
    return nullptr;
  }
  const int text = std::strchr(mode, 'b') != nullptr ? _O_BINARY : _O_TEXT;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_APPEND | text);
  if (fd == -1) {
    CloseHandle(handle);
    return nullptr;
  }
  FILE* file = _fdopen(fd, mode);
  if (file == nullptr) _close(fd);
  return file;
}

}  // namespace

FILE* CrtFopen(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr || path[0] == '\0') return nullptr;
  // Appending that also reads ("a+") needs a handle that may read: the C runtime's own.
  if (mode[0] == 'a' && std::strchr(mode, '+') == nullptr) return OpenForAppending(path, mode);
  return std::fopen(path, mode);
}

int CrtStat(const char* path, CrtStatInfo* out) {
  if (path == nullptr || path[0] == '\0' || out == nullptr) return -1;
  struct _stat64 st {};
  if (_stat64(path, &st) != 0) return -1;
  out->size = static_cast<std::int64_t>(st.st_size);
  out->isDirectory = (st.st_mode & _S_IFDIR) != 0;
  out->modifyTime = static_cast<std::int64_t>(st.st_mtime);
  return 0;
}

int CrtRemove(const char* path) { return path != nullptr && std::remove(path) == 0 ? 0 : -1; }

int CrtRename(const char* from, const char* to) {
  return from != nullptr && to != nullptr && std::rename(from, to) == 0 ? 0 : -1;
}

int CrtReplaceFile(const char* from, const char* to) {
  if (from == nullptr || to == nullptr) return -1;
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) ? 0 : -1;
}

std::int64_t CrtFileSize(FILE* file) {
  if (file == nullptr || _fseeki64(file, 0, SEEK_END) != 0) return -1;
  return static_cast<std::int64_t>(_ftelli64(file));
}

int CrtMakeTempFolder(const char* pattern, std::string* made) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  if (pattern == nullptr || made == nullptr) return -1;
  std::string path = pattern;
  if (path.size() < 6 || path.compare(path.size() - 6, 6, "XXXXXX") != 0) return -1;
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    if (!CrtRandomBytes(random, sizeof random)) return -1;
    for (int i = 0; i < 6; ++i) path[path.size() - 6 + i] = kLetters[random[i] % (sizeof kLetters - 1)];
    if (_mkdir(path.c_str()) == 0) {
      *made = path;
      return 0;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

int CrtOpenFileLimit() { return _getmaxstdio(); }

int CrtMkdir(const char* path) { return path != nullptr && path[0] != '\0' && _mkdir(path) == 0 ? 0 : -1; }

namespace {

void Fill(const struct __finddata64_t& found, CrtFindData* out) {
  std::memset(out, 0, sizeof *out);
  out->attrib = found.attrib & (CRT_A_SUBDIR | CRT_A_RDONLY);
  out->timeWrite = static_cast<std::int64_t>(found.time_write);
  out->size = (found.attrib & CRT_A_SUBDIR) != 0 ? 0 : static_cast<std::int64_t>(found.size);
  std::snprintf(out->name, sizeof out->name, "%s", found.name);
}

}  // namespace

std::intptr_t CrtFindFirst(const char* pattern, CrtFindData* out) {
  if (pattern == nullptr || out == nullptr || pattern[0] == '\0') return -1;
  struct __finddata64_t found {};
  const std::intptr_t handle = _findfirst64(pattern, &found);
  if (handle == -1) return -1;
  Fill(found, out);
  return handle;
}

int CrtFindNext(std::intptr_t handle, CrtFindData* out) {
  if (out == nullptr) return -1;
  struct __finddata64_t found {};
  if (_findnext64(handle, &found) != 0) return -1;
  Fill(found, out);
  return 0;
}

int CrtFindClose(std::intptr_t handle) { return _findclose(handle) == 0 ? 0 : -1; }
