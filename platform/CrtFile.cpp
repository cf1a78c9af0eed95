#include "platform/CrtFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

std::mutex gRootMutex;
std::string gDriveRoot;  // "" is the file system root

std::string DriveRoot() {
  std::lock_guard<std::mutex> lock(gRootMutex);
  return gDriveRoot;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool HasDrive(const char* p) { return std::isalpha(static_cast<unsigned char>(p[0])) != 0 && p[1] == ':'; }

// ---- text mode ----

// A text-mode stream over the binary file: "\n" goes out as "\r\n", "\r\n" comes in as "\n".
// Positions (fseek/ftell) are those of the underlying bytes. The platform's text mode also ends
// input at a Ctrl-Z byte; the stand-in reads such a byte as data.
//
// The stream's own buffer is the only one: the translation works on the file descriptor, so an
// append costs the open, the write and the close, and the size of the file one seek.
struct TextFile {
  explicit TextFile(int descriptor) : fd(descriptor) {}
  int fd;
  static constexpr std::size_t kAheadBytes = 4096;
  // Bytes read from the file that the stream has not taken yet (at most what one read gave,
  // plus the byte after a '\r' at its end); made at the first read, so that a stream that only
  // writes (the log) costs no such area.
  std::unique_ptr<char[]> ahead;
  std::size_t start = 0;
  std::size_t end = 0;
  // Where the descriptor stands, as the last seek found it; -1 once a read or write moved it.
  // Asking the position right after a seek (the file's size: seek to the end, then tell) then
  // costs no second seek.
  off_t known = -1;
};

// Makes at least `count` bytes wait in `ahead`, unless the file ends first; false on a read error.
bool ReadAhead(TextFile* t, std::size_t count) {
  if (!t->ahead) {
    t->ahead.reset(new (std::nothrow) char[TextFile::kAheadBytes]);
    if (!t->ahead) {
      errno = ENOMEM;
      return false;
    }
  }
  while (t->end - t->start < count) {
    if (t->start > 0) {
      std::memmove(t->ahead.get(), t->ahead.get() + t->start, t->end - t->start);
      t->end -= t->start;
      t->start = 0;
    }
    t->known = -1;
    const ssize_t got = ::read(t->fd, t->ahead.get() + t->end, TextFile::kAheadBytes - t->end);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    t->end += static_cast<std::size_t>(got);
  }
  return true;
}

// Gives back what was read ahead, so that the descriptor stands where the stream does.
bool DropReadAhead(TextFile* t) {
  const std::size_t waiting = t->end - t->start;
  t->start = t->end = 0;
  if (waiting == 0) return true;
  t->known = ::lseek(t->fd, -static_cast<off_t>(waiting), SEEK_CUR);
  return t->known >= 0;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t done = ::write(fd, data, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    data += done;
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

ssize_t TextRead(void* cookie, char* buf, size_t size) {
  auto* t = static_cast<TextFile*>(cookie);
  size_t n = 0;
  while (n < size) {
    if (t->start == t->end) {
      if (n > 0) break;  // the next call reads on
      if (!ReadAhead(t, 1)) return -1;
      if (t->start == t->end) break;  // the end of the file
    }
    const char c = t->ahead[t->start];
    if (c == '\r') {
      // The byte after it decides; at the end of the file (or a failed read) the '\r' stays.
      ReadAhead(t, 2);
      if (t->end - t->start >= 2 && t->ahead[t->start + 1] == '\n') {
        t->start += 2;
        buf[n++] = '\n';
        continue;
      }
    }
    ++t->start;
    buf[n++] = c;
  }
  return static_cast<ssize_t>(n);
}

ssize_t TextWrite(void* cookie, const char* buf, size_t size) {
  auto* t = static_cast<TextFile*>(cookie);
  if (!DropReadAhead(t)) return -1;
  t->known = -1;
  // What the stream hands over at once (its buffer) goes out in one write where it fits.
  char out[8192];
  std::size_t used = 0;
  for (size_t i = 0; i < size; ++i) {
    if (used + 2 > sizeof out) {
      if (!WriteAll(t->fd, out, used)) return -1;
      used = 0;
    }
    if (buf[i] == '\n') out[used++] = '\r';
    out[used++] = buf[i];
  }
  if (used > 0 && !WriteAll(t->fd, out, used)) return -1;
  return static_cast<ssize_t>(size);
}

int TextSeek(void* cookie, off64_t* offset, int whence) {
  auto* t = static_cast<TextFile*>(cookie);
  // From the current position: the stream's position, which is behind the descriptor's by what
  // was read ahead.
  off_t distance = static_cast<off_t>(*offset);
  if (whence == SEEK_CUR) distance -= static_cast<off_t>(t->end - t->start);
  t->start = t->end = 0;
  if (whence == SEEK_CUR && distance == 0 && t->known >= 0) {
    *offset = static_cast<off64_t>(t->known);
    return 0;
  }
  t->known = ::lseek(t->fd, distance, whence);
  if (t->known < 0) return -1;
  *offset = static_cast<off64_t>(t->known);
  return 0;
}

int TextClose(void* cookie) {
  auto* t = static_cast<TextFile*>(cookie);
  const int r = ::close(t->fd);
  delete t;
  return r == 0 ? 0 : -1;
}

// The open(2) flags of an fopen mode ("r", "w", "a", each with or without "+").
int OpenFlags(char kind, bool plus) {
  const int access = plus ? O_RDWR : (kind == 'r' ? O_RDONLY : O_WRONLY);
  if (kind == 'w') return access | O_CREAT | O_TRUNC;
  if (kind == 'a') return access | O_CREAT | O_APPEND;
  return access;
}

// ---- folder search ----

// The names that matched, in the platform's order; each is looked at (its size, kind, time) only
// when it is handed out, so a search that asks for the first entry alone costs one look.
struct Search {
  std::string folder;
  std::vector<std::string> names;
  std::size_t next = 0;
};

std::mutex gSearchMutex;
std::map<std::intptr_t, Search>& Searches() {
  static std::map<std::intptr_t, Search> searches;
  return searches;
}
std::intptr_t gNextHandle = 1;

bool Fill(const std::string& folder, const char* name, CrtFindData* out) {
  struct stat st {};
  const std::string full = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + name;
  if (stat(full.c_str(), &st) != 0) return false;
  std::memset(out, 0, sizeof *out);
  out->attrib = S_ISDIR(st.st_mode) ? CRT_A_SUBDIR : CRT_A_NORMAL;
  if ((st.st_mode & S_IWUSR) == 0) out->attrib |= CRT_A_RDONLY;
  out->size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::int64_t>(st.st_size);
  out->timeWrite = static_cast<std::int64_t>(st.st_mtime);
  std::snprintf(out->name, sizeof out->name, "%s", name);
  return true;
}

bool LessNoCase(const std::string& a, const std::string& b) {
  // "." and ".." come first, as the platform lists them.
  const bool da = a == "." || a == "..";
  const bool db = b == "." || b == "..";
  if (da != db) return da;
  return strcasecmp(a.c_str(), b.c_str()) < 0;
}

// The next entry of `search` that can still be looked at (one removed since is passed over).
bool TakeNext(Search& search, CrtFindData* out) {
  while (search.next < search.names.size()) {
    if (Fill(search.folder, search.names[search.next++].c_str(), out)) return true;
  }
  return false;
}

}  // namespace

void CrtSetDriveRoot(const char* root) {
  std::string r = root != nullptr ? root : "";
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  if (r == "/") r.clear();
  std::lock_guard<std::mutex> lock(gRootMutex);
  gDriveRoot = r;
}

std::string CrtNativePath(const char* windowsPath) {
  if (windowsPath == nullptr) return std::string();
  std::string p(windowsPath);
  std::replace(p.begin(), p.end(), '\\', '/');
  const std::string root = DriveRoot();
  if (HasDrive(windowsPath)) {
    // "C:" and "C:\x" name the drive root; the drive-relative "C:x" is taken from the root too.
    std::string rest = p.substr(2);
    if (rest.empty() || rest[0] != '/') rest.insert(0, "/");
    return root + rest;
  }
  if (p.size() >= 2 && p[0] == '/' && p[1] == '/') return root + p.substr(1);  // \\server\share
  if (!p.empty() && p[0] == '/' && !root.empty()) return root + p;
  return p;
}

FILE* CrtFopen(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr || path[0] == '\0') {
    errno = EINVAL;
    return nullptr;
  }
  const char kind = mode[0];
  if (kind != 'r' && kind != 'w' && kind != 'a') {
    errno = EINVAL;
    return nullptr;
  }
  bool plus = false, binary = false;
  for (const char* m = mode + 1; *m != '\0'; ++m) {
    if (*m == '+')
      plus = true;
    else if (*m == 'b')
      binary = true;
    else if (*m == 't')
      binary = false;
    else if (*m == ',')
      break;  // ",ccs=..." encodings: not offered
    // Platform hints ("c", "n", "S", "R", "T", "D", "N") change nothing here.
  }
  const std::string native = CrtNativePath(path);
  std::string nativeMode(1, kind);
  if (plus) nativeMode += '+';
  if (binary) return std::fopen(native.c_str(), nativeMode.c_str());
  // Created with the permissions fopen gives (0666 less the umask).
  int fd;
  do {
    fd = ::open(native.c_str(), OpenFlags(kind, plus), 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  auto* cookie = new (std::nothrow) TextFile(fd);
  if (cookie == nullptr) {
    ::close(fd);
    errno = ENOMEM;
    return nullptr;
  }
  cookie_io_functions_t io{};
  io.read = &TextRead;
  io.write = &TextWrite;
  io.seek = &TextSeek;
  io.close = &TextClose;
  FILE* text = fopencookie(cookie, nativeMode.c_str(), io);
  if (text == nullptr) {
    const int error = errno;
    ::close(fd);
    delete cookie;
    errno = error;
  }
  return text;
}

int CrtStat(const char* path, CrtStatInfo* out) {
  if (path == nullptr || path[0] == '\0' || out == nullptr) {
    errno = ENOENT;
    return -1;
  }
  struct stat st {};
  if (stat(CrtNativePath(path).c_str(), &st) != 0) return -1;
  out->size = static_cast<std::int64_t>(st.st_size);
  out->isDirectory = S_ISDIR(st.st_mode);
  out->modifyTime = static_cast<std::int64_t>(st.st_mtime);
  return 0;
}

int CrtOpenFileLimit() {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1 << 20;
  if (limit.rlim_cur < 1) return 1;
  return limit.rlim_cur > (1u << 20) ? 1 << 20 : static_cast<int>(limit.rlim_cur);
}

int CrtRemove(const char* path) {
  if (path == nullptr) return -1;
  // The platform's remove deletes files only; POSIX remove would take an empty folder too.
  return unlink(CrtNativePath(path).c_str()) == 0 ? 0 : -1;
}

int CrtRename(const char* from, const char* to) {
  if (from == nullptr || to == nullptr) return -1;
  const std::string a = CrtNativePath(from);
  const std::string b = CrtNativePath(to);
  // The platform refuses to replace an existing file; POSIX rename would replace it.
  if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system without RENAME_NOREPLACE: check first (not atomic, but no worse than that).
  struct stat st {};
  if (lstat(b.c_str(), &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return std::rename(a.c_str(), b.c_str()) == 0 ? 0 : -1;
}

int CrtReplaceFile(const char* from, const char* to) {
  if (from == nullptr || to == nullptr) return -1;
  return std::rename(CrtNativePath(from).c_str(), CrtNativePath(to).c_str()) == 0 ? 0 : -1;
}

std::int64_t CrtFileSize(FILE* file) {
  if (file == nullptr || fseeko(file, 0, SEEK_END) != 0) return -1;
  return static_cast<std::int64_t>(ftello(file));
}

int CrtMakeTempFolder(const char* pattern, std::string* made) {
  if (pattern == nullptr || made == nullptr) return -1;
  std::string path = pattern;
  if (mkdtemp(path.data()) == nullptr) return -1;
  *made = path;
  return 0;
}

int CrtMkdir(const char* path) {
  if (path == nullptr || path[0] == '\0') return -1;
  return mkdir(CrtNativePath(path).c_str(), 0777) == 0 ? 0 : -1;
}

std::intptr_t CrtFindFirst(const char* pattern, CrtFindData* out) {
  if (pattern == nullptr || out == nullptr || pattern[0] == '\0') {
    errno = EINVAL;
    return -1;
  }
  // Folder part (up to the last separator, or the drive) and the name pattern after it.
  const char* last = nullptr;
  for (const char* p = pattern; *p != '\0'; ++p)
    if (IsSeparator(*p)) last = p;
  std::string folder, name;
  if (last != nullptr) {
    folder.assign(pattern, static_cast<std::size_t>(last - pattern + 1));
    name = last + 1;
  } else if (HasDrive(pattern)) {
    folder.assign(pattern, 2);
    name = pattern + 2;
  } else {
    folder = ".";
    name = pattern;
  }
  if (name.empty()) {
    errno = ENOENT;
    return -1;
  }
  // "*.*" matches every name, with or without a dot.
  if (name == "*.*") name = "*";
  const std::string native = CrtNativePath(folder.c_str());
  DIR* dir = opendir(native.empty() ? "/" : native.c_str());
  if (dir == nullptr) {
    errno = ENOENT;
    return -1;
  }
  Search search;
  search.folder = native.empty() ? "/" : native;
  while (dirent* entry = readdir(dir)) {
    // File names on the platform match without regard to letter case.
    if (fnmatch(name.c_str(), entry->d_name, FNM_CASEFOLD) != 0) continue;
    search.names.emplace_back(entry->d_name);
  }
  closedir(dir);
  std::sort(search.names.begin(), search.names.end(), LessNoCase);
  if (!TakeNext(search, out)) {
    errno = ENOENT;
    return -1;
  }
  std::lock_guard<std::mutex> lock(gSearchMutex);
  const std::intptr_t handle = gNextHandle++;
  Searches()[handle] = std::move(search);
  return handle;
}

int CrtFindNext(std::intptr_t handle, CrtFindData* out) {
  std::lock_guard<std::mutex> lock(gSearchMutex);
  const auto it = Searches().find(handle);
  if (it == Searches().end() || out == nullptr) {
    errno = EINVAL;
    return -1;
  }
  if (!TakeNext(it->second, out)) {
    errno = ENOENT;
    return -1;
  }
  return 0;
}

int CrtFindClose(std::intptr_t handle) {
  std::lock_guard<std::mutex> lock(gSearchMutex);
  if (Searches().erase(handle) == 0) {
    errno = ENOENT;
    return -1;
  }
  return 0;
}
