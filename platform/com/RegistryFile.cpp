#include "platform/com/RegistryFile.h"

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

#include "platform/ComError.h"

namespace {

HRESULT Fail(HRESULT hr, const std::string& message) {
  ComSetLastErrorMessage(message.c_str());
  return hr;
}

RegistryFileIdentity IdentityOf(const struct stat& st) {
  RegistryFileIdentity id;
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

std::int64_t Nanoseconds(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

// File times come from the kernel's coarse clock, which may lag the real-time clock by a tick
// (1-10 ms), and some file systems keep whole seconds only.
constexpr std::int64_t kTickMargin = 50'000'000;
constexpr std::int64_t kWholeSecondMargin = 2'000'000'000;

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

}  // namespace

HRESULT RegistryFileUntrusted(const std::string& path) {
  return Fail(REGDB_E_READREGDB,
              "the registry file " + path + " is owned or writable by another user; refusing to use it");
}

std::int64_t RegistryFileNow() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return Nanoseconds(now);
}

// True while a further change to the file could leave all its times as they are (see the header).
bool RegistryFileRecentlyChanged(const RegistryFileIdentity& id, std::int64_t readStart) {
  const std::int64_t latest = std::max(Nanoseconds(id.modified), Nanoseconds(id.changed));
  const bool wholeSeconds = id.modified.tv_nsec == 0 && id.changed.tv_nsec == 0;
  return latest + (wholeSeconds ? kWholeSecondMargin : kTickMargin) >= readStart;
}

HRESULT RegistryFileRead(const std::string& path, std::string* text, RegistryFileIdentity* id, bool* exists) {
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
    return RegistryFileUntrusted(path);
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

HRESULT RegistryFileTarget(const std::string& path, std::string* target) {
  std::string why;
  if (!ResolveLinks(path, target, &why)) return Fail(REGDB_E_WRITEREGDB, why);
  const std::string folder = FolderOf(*target);
  if (!MakeFolders(folder))
    return Fail(REGDB_E_WRITEREGDB, "cannot create the registry folder " + folder + ": " + std::strerror(errno));
  return S_OK;
}

HRESULT RegistryFileProbe(const std::string& path, RegistryFileIdentity* id, bool* exists, bool* trusted) {
  *exists = false;
  *trusted = false;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return S_OK;
    return Fail(REGDB_E_READREGDB, "cannot open the registry file " + path + ": " + std::strerror(errno));
  }
  *id = IdentityOf(st);
  *exists = true;
  *trusted = Trusted(st);
  return S_OK;
}

HRESULT RegistryFileReplace(const std::string& path, const std::string& text) {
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

void RegistryBuildFilePath(std::string* out) {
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
