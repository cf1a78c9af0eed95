#include "platform/com/Registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "platform/ComError.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kFormat = "kestrove-registry";
constexpr int kVersion = 1;

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Splits the first part off a backslash path, skipping empty parts.
std::string_view NextPart(std::string_view& path) {
  while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  const std::size_t cut = path.find('\\');
  std::string_view part = path.substr(0, cut);
  path = cut == std::string_view::npos ? std::string_view{} : path.substr(cut);
  return part;
}

Json KeyToJson(const RegistryKey& key) {
  Json values = Json::object();
  for (const auto& [name, value] : key.values) {
    if (value.type == RegistryValue::Type::String)
      values[name] = value.text;
    else
      values[name] = value.number;
  }
  Json keys = Json::object();
  for (const RegistryKey& sub : key.subkeys) keys[sub.name] = KeyToJson(sub);
  Json out = Json::object();
  out["values"] = std::move(values);
  out["keys"] = std::move(keys);
  return out;
}

// Builds the tree straight from the parser's events: no document in between (a change by
// another process costs one pass over the file), no recursion (a corrupt file nested a million
// deep cannot exhaust the stack) and no exceptions. Structure errors are remembered and the
// rest of the text is still checked, so that text which is not JSON at all, or not a registry,
// is named as such first.
// Deeper keys than the platform's registry allows are neither read nor written, which also
// bounds every recursive walk of a tree.
constexpr std::size_t kMaxDepth = 512;

// True when no key lies more than `limit` levels below `key` (recursion bounded by `limit`).
bool WithinDepth(const RegistryKey& key, std::size_t limit) {
  for (const RegistryKey& sub : key.subkeys)
    if (limit == 0 || !WithinDepth(sub, limit - 1)) return false;
  return true;
}

class RegistryReader {
 public:
  using Integer = Json::number_integer_t;
  using Unsigned = Json::number_unsigned_t;
  using Float = Json::number_float_t;
  using Binary = Json::binary_t;

  explicit RegistryReader(RegistryKey* root) : m_root(root) {}

  bool null() { return Scalar(Kind::Other); }
  bool boolean(bool) { return Scalar(Kind::Other); }
  bool number_integer(Integer n) { return Scalar(Kind::Other, n == kVersion); }
  bool number_unsigned(Unsigned n) {
    m_number = n;
    return Scalar(Kind::Unsigned, n == static_cast<Unsigned>(kVersion));
  }
  bool number_float(Float, const std::string&) { return Scalar(Kind::Other); }
  bool binary(Binary&) { return Scalar(Kind::Other); }
  bool string(std::string& text) {
    m_text = &text;
    return Scalar(Kind::String);
  }
  bool start_object(std::size_t) { return Open(true); }
  bool start_array(std::size_t) { return Open(false); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  bool key(std::string& name);
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    m_notJson = true;
    return false;
  }

  // The verdict once the parser has finished: false with the reason in `error`.
  bool Verdict(bool parsed, std::string* error) const {
    if (!parsed || m_notJson) {
      *error = "not valid JSON";
    } else if (!m_topIsObject || !m_formatOk) {
      *error = "not a registry file (no \"format\": \"kestrove-registry\")";
    } else if (!m_versionOk) {
      *error = "unsupported registry version";
    } else if (!m_sawHive) {
      *error = "no HKCR hive";
    } else if (!m_error.empty()) {
      *error = m_error;
    } else {
      return true;
    }
    return false;
  }

 private:
  enum class Frame { Document, Key, Values, Keys, Skip };
  enum class Next { Nothing, Format, Version, Hive, Values, Keys, Value, Subkey, Skip };
  enum class Kind { String, Unsigned, Other };
  struct Level {
    Frame frame;
    RegistryKey* key;  // the key this level describes or fills
  };

  std::string Where() const {
    std::string where = "HKCR";
    for (const Level& level : m_levels)
      if (level.frame == Frame::Key && level.key != m_root) where.append("\\").append(level.key->name);
    return where;
  }
  void Refuse(std::string why) {
    if (m_error.empty()) m_error = std::move(why);
  }
  RegistryKey* Current() const { return m_levels.back().key; }

  bool Scalar(Kind kind, bool isVersion = false) {
    const Next next = std::exchange(m_next, Next::Nothing);
    switch (next) {
      case Next::Format:
        m_formatOk = kind == Kind::String && *m_text == kFormat;
        break;
      case Next::Version:
        m_versionOk = isVersion;
        break;
      case Next::Hive:
        m_sawHive = true;
        Refuse("key HKCR is not an object");
        break;
      case Next::Values:
        Refuse("values of key " + Where() + " are not an object");
        break;
      case Next::Keys:
        Refuse("subkeys of key " + Where() + " are not an object");
        break;
      case Next::Subkey:
        Refuse("key " + Where() + "\\" + m_name + " is not an object");
        break;
      case Next::Value:
        if (kind == Kind::String) {
          Current()->values.emplace_back(std::move(m_name), RegistryValue::String(std::move(*m_text)));
        } else if (kind == Kind::Unsigned && m_number <= 0xFFFFFFFFu) {
          Current()->values.emplace_back(std::move(m_name), RegistryValue::Dword(static_cast<DWORD>(m_number)));
        } else {
          Refuse("value \"" + m_name + "\" of key " + Where() + " is neither text nor a 32-bit number");
        }
        break;
      case Next::Nothing:
      case Next::Skip:
        break;
    }
    return true;
  }

  bool Open(bool isObject) {
    const Next next = std::exchange(m_next, Next::Nothing);
    if (m_levels.empty()) {
      m_topIsObject = isObject;
      m_levels.push_back({isObject ? Frame::Document : Frame::Skip, nullptr});
      return true;
    }
    Frame frame = Frame::Skip;
    RegistryKey* key = nullptr;
    const bool building = m_error.empty();
    switch (next) {
      case Next::Format:
        m_formatOk = false;
        break;
      case Next::Version:
        m_versionOk = false;
        break;
      case Next::Hive:
        if (m_sawHive) {
          Refuse("the HKCR hive appears twice");
        } else if (!isObject) {
          Refuse("key HKCR is not an object");
        } else if (building) {
          frame = Frame::Key;
          key = m_root;
        }
        m_sawHive = true;
        break;
      case Next::Values:
      case Next::Keys:
        if (!isObject) {
          Refuse((next == Next::Values ? "values of key " : "subkeys of key ") + Where() + " are not an object");
        } else if (building) {
          frame = next == Next::Values ? Frame::Values : Frame::Keys;
          key = Current();
        }
        break;
      case Next::Subkey:
        if (!isObject) {
          Refuse("key " + Where() + "\\" + m_name + " is not an object");
        } else if (m_depth >= kMaxDepth) {
          Refuse("keys are nested deeper than " + std::to_string(kMaxDepth) + " levels");
        } else if (building) {
          ++m_depth;
          RegistryKey* parent = Current();
          parent->subkeys.push_back(RegistryKey{std::move(m_name), {}, {}});
          frame = Frame::Key;
          key = &parent->subkeys.back();
        }
        break;
      case Next::Value:
        Refuse("value \"" + m_name + "\" of key " + Where() + " is neither text nor a 32-bit number");
        break;
      case Next::Nothing:
      case Next::Skip:
        break;
    }
    m_levels.push_back({frame, key});
    return true;
  }

  bool Close() {
    if (m_levels.back().frame == Frame::Key && m_levels.back().key != m_root) --m_depth;
    m_levels.pop_back();
    m_next = Next::Nothing;
    return true;
  }

  RegistryKey* m_root;
  std::vector<Level> m_levels;
  std::size_t m_depth = 0;
  Next m_next = Next::Nothing;
  std::string m_name;  // the value or subkey whose contents come next
  std::string* m_text = nullptr;
  Unsigned m_number = 0;
  std::string m_error;
  bool m_notJson = false;
  bool m_topIsObject = false;
  bool m_formatOk = false;
  bool m_versionOk = false;
  bool m_sawHive = false;
};

bool RegistryReader::key(std::string& name) {
  const Level& level = m_levels.back();
  switch (level.frame) {
    case Frame::Document:
      m_next = name == "format"    ? Next::Format
               : name == "version" ? Next::Version
               : name == "HKCR"    ? Next::Hive
                                   : Next::Skip;
      break;
    case Frame::Key:
      if (name == "values") {
        m_next = Next::Values;
      } else if (name == "keys") {
        m_next = Next::Keys;
      } else {
        Refuse("key " + Where() + " has an unknown member \"" + name + "\"");
        m_next = Next::Skip;
      }
      break;
    case Frame::Values:
      if (level.key->Value(name) != nullptr) {
        Refuse("key " + Where() + " has the value \"" + name + "\" twice");
        m_next = Next::Skip;
      } else {
        m_name = std::move(name);
        m_next = Next::Value;
      }
      break;
    case Frame::Keys:
      if (name.empty() || name.find('\\') != std::string::npos) {
        Refuse("key " + Where() + " has a subkey with an invalid name \"" + name + "\"");
        m_next = Next::Skip;
      } else if (level.key->Child(name) != nullptr) {
        Refuse("key " + Where() + " has the subkey \"" + name + "\" twice");
        m_next = Next::Skip;
      } else {
        m_name = std::move(name);
        m_next = Next::Subkey;
      }
      break;
    case Frame::Skip:
      m_next = Next::Skip;
      break;
  }
  return true;
}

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

// Makes `text` (or the missing file) the remembered state of `path`.
void Remember(ReaderCache& cache, const std::string& path, bool exists, const FileIdentity& id, std::string&& text,
              std::int64_t readStart) {
  auto snapshot = std::make_shared<RegistrySnapshot>();
  cache.path = path;
  cache.exists = exists;
  cache.identity = id;
  cache.result = S_OK;
  cache.message.clear();
  snapshot->generation = ++cache.generations;
  std::string error;
  if (exists && !RegistryParse(text, &snapshot->root, &error)) {
    cache.result = REGDB_E_READREGDB;
    cache.message = "the registry file " + path + " is corrupt: " + error;
    snapshot.reset();
  }
  cache.snapshot = std::move(snapshot);
  cache.recent = exists && RecentlyChanged(id, readStart);
  cache.text = cache.recent ? std::move(text) : std::string();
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

// Holds the exclusive lock of one read-modify-write.
class FileLock {
 public:
  explicit FileLock(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  ~FileLock() {
    if (fd_ >= 0) {
      ::flock(fd_, LOCK_UN);
      ::close(fd_);
    }
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace

bool RegistryNamesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

RegistryKey* RegistryKey::Child(std::string_view child) {
  for (RegistryKey& k : subkeys)
    if (RegistryNamesEqual(k.name, child)) return &k;
  return nullptr;
}
const RegistryKey* RegistryKey::Child(std::string_view child) const {
  return const_cast<RegistryKey*>(this)->Child(child);
}

RegistryKey* RegistryKey::Find(std::string_view path) {
  RegistryKey* at = this;
  for (std::string_view part = NextPart(path); at != nullptr && !part.empty(); part = NextPart(path))
    at = at->Child(part);
  return at;
}
const RegistryKey* RegistryKey::Find(std::string_view path) const { return const_cast<RegistryKey*>(this)->Find(path); }

RegistryKey& RegistryKey::Create(std::string_view path) {
  RegistryKey* at = this;
  for (std::string_view part = NextPart(path); !part.empty(); part = NextPart(path)) {
    RegistryKey* next = at->Child(part);
    if (next == nullptr) {
      at->subkeys.push_back(RegistryKey{std::string(part), {}, {}});
      next = &at->subkeys.back();
    }
    at = next;
  }
  return *at;
}

bool RegistryKey::Remove(std::string_view path) {
  const std::size_t end = path.find_last_not_of('\\');
  if (end == std::string_view::npos) return false;
  path = path.substr(0, end + 1);
  const std::size_t cut = path.find_last_of('\\');
  RegistryKey* parent = cut == std::string_view::npos ? this : Find(path.substr(0, cut));
  const std::string_view leaf = cut == std::string_view::npos ? path : path.substr(cut + 1);
  if (parent == nullptr) return false;
  for (auto it = parent->subkeys.begin(); it != parent->subkeys.end(); ++it) {
    if (RegistryNamesEqual(it->name, leaf)) {
      parent->subkeys.erase(it);
      return true;
    }
  }
  return false;
}

const RegistryValue* RegistryKey::Value(std::string_view valueName) const {
  for (const auto& [name, value] : values)
    if (RegistryNamesEqual(name, valueName)) return &value;
  return nullptr;
}

void RegistryKey::SetValue(std::string_view valueName, RegistryValue value) {
  for (auto& [name, old] : values) {
    if (RegistryNamesEqual(name, valueName)) {
      old = std::move(value);
      return;
    }
  }
  values.emplace_back(std::string(valueName), std::move(value));
}

bool RegistryKey::RemoveValue(std::string_view valueName) {
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (RegistryNamesEqual(it->first, valueName)) {
      values.erase(it);
      return true;
    }
  }
  return false;
}

namespace {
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
}  // namespace

std::string RegistryFilePath() {
  std::string path;
  BuildFilePath(&path);
  return path;
}

std::string RegistrySerialize(const RegistryKey& root) {
  Json doc = Json::object();
  doc["format"] = kFormat;
  doc["version"] = kVersion;
  doc["HKCR"] = KeyToJson(root);
  return doc.dump(2) + "\n";
}

bool RegistryParse(const std::string& text, RegistryKey* root, std::string* error) {
  RegistryKey parsed;
  RegistryReader reader(&parsed);
  const bool complete = Json::sax_parse(text, &reader);
  if (!reader.Verdict(complete, error)) return false;
  *root = std::move(parsed);
  return true;
}

HRESULT RegistryCurrent(std::shared_ptr<const RegistrySnapshot>* out) {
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

HRESULT RegistryRead(RegistryKey* root) {
  std::shared_ptr<const RegistrySnapshot> snapshot;
  const HRESULT hr = RegistryCurrent(&snapshot);
  if (FAILED(hr)) {
    *root = RegistryKey{};
    return hr;
  }
  *root = snapshot->root;
  return S_OK;
}

HRESULT RegistryModify(const std::function<HRESULT(RegistryKey& root)>& change) {
  const std::string path = RegistryFilePath();
  const std::string folder = FolderOf(path);
  if (!MakeFolders(folder))
    return Fail(REGDB_E_WRITEREGDB, "cannot create the registry folder " + folder + ": " + std::strerror(errno));
  FileLock lock(path + ".lock");
  if (!lock.Held()) return Fail(REGDB_E_WRITEREGDB, "cannot lock the registry file " + path + ".lock");
  RegistryKey root;
  HRESULT hr = ReadFile(path, &root);
  if (FAILED(hr)) return hr;
  const RegistryKey before = root;
  hr = change(root);
  if (FAILED(hr)) return hr;
  if (!WithinDepth(root, kMaxDepth))
    return Fail(REGDB_E_WRITEREGDB,
                "keys nested deeper than " + std::to_string(kMaxDepth) + " levels cannot be stored in " + path);
  if (root == before) return hr;
  const HRESULT written = WriteFileAtomically(path, RegistrySerialize(root));
  return FAILED(written) ? written : hr;
}

HRESULT RegistryGetString(std::string_view path, std::string_view valueName, std::string* out) {
  std::shared_ptr<const RegistrySnapshot> snapshot;
  const HRESULT hr = RegistryCurrent(&snapshot);
  if (FAILED(hr)) return hr;
  const RegistryKey* key = snapshot->root.Find(path);
  const RegistryValue* value = key ? key->Value(valueName) : nullptr;
  if (value == nullptr) return HRESULT_ERROR_FILE_NOT_FOUND;
  if (value->type != RegistryValue::Type::String) return REGDB_E_INVALIDVALUE;
  *out = value->text;
  return S_OK;
}
