#include "platform/com/Registry.h"

#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>
#include <new>
#include <utility>

#include "platform/ComError.h"
#include "platform/FileLock.h"

namespace {

HRESULT Fail(HRESULT hr, const std::string& message) {
  ComSetLastErrorMessage(message.c_str());
  return hr;
}

// What tells one state of the file from another without reading it.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  bool operator==(const FileIdentity& o) const {
    return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec;
  }
};

FileIdentity IdentityOf(const struct stat& st) {
  FileIdentity id;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.size = st.st_size;
  id.modified = st.st_mtim;
  id.changed = st.st_ctim;
  return id;
}

// The registry names the modules that get loaded into every process of the user, so a file
// that someone else owns or may write is not trusted (as the platform's keys carry access rights).
bool Trusted(const struct stat& st) { return st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0; }

HRESULT FailUntrusted(const std::string& path) {
  return Fail(REGDB_E_READREGDB,
              "the registry file " + path + " is owned or writable by another user; refusing to use it");
}

std::int64_t Nanoseconds(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

std::int64_t NowNanoseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return Nanoseconds(now);
}

// File times come from the kernel's coarse clock, which may lag the real-time clock by a tick
// (1-10 ms), and some file systems keep whole seconds only.
constexpr std::int64_t kTickMargin = 50'000'000;
constexpr std::int64_t kWholeSecondMargin = 2'000'000'000;

// True while a further change to the file could leave all its times as they are: then only its
// contents can tell. `readStart` is the real time taken before the file was opened.
bool RecentlyChanged(const FileIdentity& id, std::int64_t readStart) {
  const std::int64_t latest = std::max(Nanoseconds(id.modified), Nanoseconds(id.changed));
  const bool wholeSeconds = id.modified.tv_nsec == 0 && id.changed.tv_nsec == 0;
  return latest + (wholeSeconds ? kWholeSecondMargin : kTickMargin) >= readStart;
}

// Reads the file whole. A missing file is S_OK with `*exists` false (the empty registry).
HRESULT ReadRegistryFile(const std::string& path, std::string* text, FileIdentity* id, bool* exists) {
  *exists = false;
  text->clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return S_OK;
    return Fail(REGDB_E_READREGDB, "cannot open the registry file " + path + ": " + std::strerror(errno));
  }
  // The checks apply to the file actually opened, not to whatever the path names a moment later.
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const std::string why = std::strerror(errno);
    ::close(fd);
    return Fail(REGDB_E_READREGDB, "cannot read the registry file " + path + ": " + why);
  }
  if (!Trusted(st)) {
    ::close(fd);
    return FailUntrusted(path);
  }
  text->resize(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0);
  std::size_t done = 0;
  for (;;) {
    // Someone rewriting the file in place may make it longer than fstat said.
    if (done == text->size()) text->resize(text->size() + 4096);
    const ssize_t n = ::read(fd, &(*text)[done], text->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const std::string why = std::strerror(errno);
      ::close(fd);
      text->clear();
      return Fail(REGDB_E_READREGDB, "cannot read the registry file " + path + ": " + why);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  text->resize(done);
  *id = IdentityOf(st);
  *exists = true;
  return S_OK;
}

// Reads the file into `root` for a change (fresh from the file, never from memory).
HRESULT ReadFile(const std::string& path, RegistryKey* root) {
  *root = RegistryKey{};
  std::string text;
  FileIdentity id;
  bool exists = false;
  const HRESULT hr = ReadRegistryFile(path, &text, &id, &exists);
  if (FAILED(hr) || !exists) return hr;
  std::string error;
  if (!RegistryParse(text, root, &error)) {
    *root = RegistryKey{};
    return Fail(REGDB_E_READREGDB, "the registry file " + path + " is corrupt: " + error);
  }
  return S_OK;
}

// The file as last read by this process. The runtime asks on every lookup of a registry class,
// so an unchanged file costs one stat and no allocation. Never destroyed: COM may be left from
// a static destructor, after this file's statics would be gone.
struct ReaderCache {
  std::mutex mutex;
  std::string scratchPath;        // the path of the current lookup; its capacity is kept
  std::uint64_t generations = 0;  // 0: nothing read yet
  std::string path;
  bool exists = false;
  FileIdentity identity;
  HRESULT result = S_OK;
  std::string message;  // why the file was refused, given again on each lookup
  std::shared_ptr<const RegistrySnapshot> snapshot;
  bool recent = false;  // see RecentlyChanged; `text` is kept only then
  std::string text;
};

ReaderCache& Cache() {
  static ReaderCache* cache = new ReaderCache;
  return *cache;
}

HRESULT Deliver(const ReaderCache& cache, std::shared_ptr<const RegistrySnapshot>* out) {
  if (FAILED(cache.result)) {
    ComSetLastErrorMessage(cache.message.c_str());
    return cache.result;
  }
  *out = cache.snapshot;
  return S_OK;
}

// Makes `text` (or the missing file) the remembered state of `path`. Everything that allocates
// happens before the cache changes, so running out of memory leaves the cache as it was.
void Remember(ReaderCache& cache, const std::string& path, bool exists, const FileIdentity& id, std::string&& text,
              std::int64_t readStart) {
  auto snapshot = std::make_shared<RegistrySnapshot>();
  std::string newPath = path;
  std::string message;
  HRESULT result = S_OK;
  std::string error;
  if (exists && !RegistryParse(text, &snapshot->root, &error)) {
    result = REGDB_E_READREGDB;
    message = "the registry file " + path + " is corrupt: " + error;
    snapshot.reset();
  }
  const bool recent = exists && RecentlyChanged(id, readStart);
  if (snapshot) snapshot->generation = cache.generations + 1;
  ++cache.generations;
  cache.path.swap(newPath);
  cache.exists = exists;
  cache.identity = id;
  cache.result = result;
  cache.message.swap(message);
  cache.snapshot = std::move(snapshot);
  cache.recent = recent;
  if (recent)
    cache.text.swap(text);
  else
    std::string().swap(cache.text);
}

// Creates every missing folder of `dir`.
bool MakeFolders(const std::string& dir) {
  if (dir.empty()) return true;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const std::size_t cut = dir.find_last_of('/');
  if (cut != std::string::npos && cut > 0 && !MakeFolders(dir.substr(0, cut))) return false;
  return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string FolderOf(const std::string& path) {
  const std::size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? std::string{} : path.substr(0, cut);
}

// Writes `text` beside `path` and renames it over `path`: `path` must name the file itself, not
// a link to it, or the link would be replaced by a plain file.
HRESULT WriteFileAtomically(const std::string& path, const std::string& text) {
  const std::string temp = path + ".tmp." + std::to_string(::getpid());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return Fail(REGDB_E_WRITEREGDB, "cannot create " + temp + ": " + std::strerror(errno));
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string why = std::strerror(errno);
      ::close(fd);
      ::unlink(temp.c_str());
      return Fail(REGDB_E_WRITEREGDB, "cannot write " + temp + ": " + why);
    }
    done += static_cast<std::size_t>(n);
  }
  // The data must be on disk before the rename makes it the registry.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    ::unlink(temp.c_str());
    return Fail(REGDB_E_WRITEREGDB, "cannot flush " + temp);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(temp.c_str());
    return Fail(REGDB_E_WRITEREGDB, "cannot replace the registry file " + path + ": " + why);
  }
  return S_OK;
}

// The file a change must replace: `path` itself, or the file its chain of symbolic links ends
// at, so that the temporary file is renamed within the target's folder and the link stays.
// False with the reason for a chain that loops or cannot be read.
bool ResolveLinks(const std::string& path, std::string* target, std::string* why) {
  std::string at = path;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *target = at;
      return true;
    }
    std::string link(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : PATH_MAX, '\0');
    const ssize_t n = ::readlink(at.c_str(), &link[0], link.size());
    if (n < 0 || static_cast<std::size_t>(n) >= link.size()) {
      *why = "cannot read the symbolic link " + at + (n < 0 ? std::string(": ") + std::strerror(errno) : "");
      return false;
    }
    link.resize(static_cast<std::size_t>(n));
    at = link.front() == '/' ? link : FolderOf(at) + (FolderOf(at).empty() ? "" : "/") + link;
  }
  *why = "the symbolic links from " + path + " form a loop";
  return false;
}

void BuildFilePath(std::string* out) {
  if (const char* explicitPath = std::getenv("KESTROVE_REGISTRY"); explicitPath && *explicitPath) {
    out->assign(explicitPath);
    return;
  }
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg && xdg[0] == '/') {
    out->assign(xdg);
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    out->assign(home).append("/.local/state");
  } else if (const passwd* user = ::getpwuid(::geteuid()); user && user->pw_dir && *user->pw_dir) {
    out->assign(user->pw_dir).append("/.local/state");
  } else {
    // Never a shared folder such as /tmp: anyone could plant modules for us to load there.
    out->assign(".");
  }
  out->append("/kestrove/registry.json");
}

// Runs `body`, turning anything it throws into a failure result with a message: the registry is
// called from COM members and noexcept functions, which must let nothing out.
template <class Body>
HRESULT Guarded(HRESULT onError, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    ComSetLastErrorMessage("out of memory while using the registry");
    return E_OUTOFMEMORY;
  } catch (const std::exception& e) {
    ComSetLastErrorMessage((std::string("the registry failed: ") + e.what()).c_str());
    return onError;
  } catch (...) {
    ComSetLastErrorMessage("the registry failed");
    return onError;
  }
}

HRESULT Current(std::shared_ptr<const RegistrySnapshot>* out) {
  out->reset();
  ReaderCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  BuildFilePath(&cache.scratchPath);
  const std::string& path = cache.scratchPath;
  const bool samePath = cache.generations != 0 && cache.path == path;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT)
      return Fail(REGDB_E_READREGDB, "cannot open the registry file " + path + ": " + std::strerror(errno));
    if (!samePath || cache.exists) Remember(cache, path, false, {}, {}, 0);
    return Deliver(cache, out);
  }
  // An unchanged identity also means an unchanged owner and mode (changing either sets the change
  // time), so the file's trust was settled when it was read.
  if (samePath && cache.exists && !cache.recent && cache.identity == IdentityOf(st)) return Deliver(cache, out);
  if (!Trusted(st)) return FailUntrusted(path);

  const std::int64_t readStart = NowNanoseconds();
  std::string text;
  FileIdentity id;
  bool exists = false;
  const HRESULT hr = ReadRegistryFile(path, &text, &id, &exists);
  if (FAILED(hr)) return hr;
  if (!exists) {
    if (!samePath || cache.exists) Remember(cache, path, false, {}, {}, 0);
    return Deliver(cache, out);
  }
  if (samePath && cache.exists && cache.recent && cache.identity == id && cache.text == text) {
    // Unchanged; once the file's times are old enough they alone will show the next change.
    cache.recent = RecentlyChanged(id, readStart);
    if (!cache.recent) std::string().swap(cache.text);
    return Deliver(cache, out);
  }
  Remember(cache, path, true, id, std::move(text), readStart);
  return Deliver(cache, out);
}

HRESULT Modify(const std::function<HRESULT(RegistryKey& root)>& change) {
  const std::string named = RegistryFilePath();
  std::string path;
  std::string why;
  if (!ResolveLinks(named, &path, &why)) return Fail(REGDB_E_WRITEREGDB, why);
  const std::string folder = FolderOf(path);
  if (!MakeFolders(folder))
    return Fail(REGDB_E_WRITEREGDB, "cannot create the registry folder " + folder + ": " + std::strerror(errno));
  // Every name of the file takes the same lock: the one beside the file itself.
  FileLock lock(path + ".lock");
  if (!lock.Held()) return Fail(REGDB_E_WRITEREGDB, "cannot lock the registry file " + named + ": " + lock.Error());
  RegistryKey root;
  HRESULT hr = ReadFile(path, &root);
  if (FAILED(hr)) return hr;
  // The file form tells a change apart at a fraction of the memory a copy of the tree takes.
  const std::string before = RegistrySerialize(root);
  hr = change(root);
  if (FAILED(hr)) return hr;
  const std::string after = RegistrySerialize(root, &why);
  if (after.empty()) return Fail(REGDB_E_WRITEREGDB, why + " in " + named);
  if (after == before) return hr;
  const HRESULT written = WriteFileAtomically(path, after);
  return FAILED(written) ? written : hr;
}

}  // namespace

std::string RegistryFilePath() {
  std::string path;
  BuildFilePath(&path);
  return path;
}

HRESULT RegistryCurrent(std::shared_ptr<const RegistrySnapshot>* out) {
  return Guarded(REGDB_E_READREGDB, [&] { return Current(out); });
}

HRESULT RegistryRead(RegistryKey* root) {
  return Guarded(REGDB_E_READREGDB, [&] {
    *root = RegistryKey{};
    std::shared_ptr<const RegistrySnapshot> snapshot;
    const HRESULT hr = Current(&snapshot);
    if (SUCCEEDED(hr)) *root = snapshot->root;
    return hr;
  });
}

HRESULT RegistryModify(const std::function<HRESULT(RegistryKey& root)>& change) {
  return Guarded(REGDB_E_WRITEREGDB, [&] { return Modify(change); });
}

HRESULT RegistryGetString(std::string_view path, std::string_view valueName, std::string* out) {
  return Guarded(REGDB_E_READREGDB, [&] {
    std::shared_ptr<const RegistrySnapshot> snapshot;
    const HRESULT hr = Current(&snapshot);
    if (FAILED(hr)) return hr;
    const RegistryKey* key = snapshot->root.Find(path);
    const RegistryValue* value = key ? key->Value(valueName) : nullptr;
    if (value == nullptr) return HRESULT_ERROR_FILE_NOT_FOUND;
    if (value->type != RegistryValue::Type::String) return REGDB_E_INVALIDVALUE;
    *out = value->text;
    return S_OK;
  });
}
