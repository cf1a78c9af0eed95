#include "platform/com/Registry.h"

#include <exception>
#include <mutex>
#include <new>
#include <utility>

#include "platform/ComError.h"
#include "platform/FileLock.h"
#include "platform/com/RegistryFile.h"

namespace {

HRESULT Fail(HRESULT hr, const std::string& message) {
  ComSetLastErrorMessage(message.c_str());
  return hr;
}

// Reads the file into `root` for a change (fresh from the file, never from memory).
HRESULT ReadFile(const std::string& path, RegistryKey* root) {
  *root = RegistryKey{};
  std::string text;
  RegistryFileIdentity id;
  bool exists = false;
  const HRESULT hr = RegistryFileRead(path, &text, &id, &exists);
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
  RegistryFileIdentity identity;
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
void Remember(ReaderCache& cache, const std::string& path, bool exists, const RegistryFileIdentity& id,
              std::string&& text, std::int64_t readStart) {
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
  const bool recent = exists && RegistryFileRecentlyChanged(id, readStart);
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
  RegistryBuildFilePath(&cache.scratchPath);
  const std::string& path = cache.scratchPath;
  const bool samePath = cache.generations != 0 && cache.path == path;
  RegistryFileIdentity now;
  bool present = false;
  bool trusted = false;
  HRESULT hr = RegistryFileProbe(path, &now, &present, &trusted);
  if (FAILED(hr)) return hr;
  if (!present) {
    if (!samePath || cache.exists) Remember(cache, path, false, {}, {}, 0);
    return Deliver(cache, out);
  }
  // An unchanged identity also means an unchanged owner and mode (changing either sets the change
  // time), so the file's trust was settled when it was read.
  if (samePath && cache.exists && !cache.recent && cache.identity == now) return Deliver(cache, out);
  if (!trusted) return RegistryFileUntrusted(path);

  const std::int64_t readStart = RegistryFileNow();
  std::string text;
  RegistryFileIdentity id;
  bool exists = false;
  hr = RegistryFileRead(path, &text, &id, &exists);
  if (FAILED(hr)) return hr;
  if (!exists) {
    if (!samePath || cache.exists) Remember(cache, path, false, {}, {}, 0);
    return Deliver(cache, out);
  }
  if (samePath && cache.exists && cache.recent && cache.identity == id && cache.text == text) {
    // Unchanged; once the file's times are old enough they alone will show the next change.
    cache.recent = RegistryFileRecentlyChanged(id, readStart);
    if (!cache.recent) std::string().swap(cache.text);
    return Deliver(cache, out);
  }
  Remember(cache, path, true, id, std::move(text), readStart);
  return Deliver(cache, out);
}

HRESULT Modify(const std::function<HRESULT(RegistryKey& root)>& change) {
  const std::string named = RegistryFilePath();
  std::string path;
  HRESULT hr = RegistryFileTarget(named, &path);
  if (FAILED(hr)) return hr;
  // Every name of the file takes the same lock: the one beside the file itself.
  FileLock lock(path + ".lock");
  if (!lock.Held()) return Fail(REGDB_E_WRITEREGDB, "cannot lock the registry file " + named + ": " + lock.Error());
  RegistryKey root;
  hr = ReadFile(path, &root);
  if (FAILED(hr)) return hr;
  // The file form tells a change apart at a fraction of the memory a copy of the tree takes.
  const std::string before = RegistrySerialize(root);
  hr = change(root);
  if (FAILED(hr)) return hr;
  std::string why;
  const std::string after = RegistrySerialize(root, &why);
  if (after.empty()) return Fail(REGDB_E_WRITEREGDB, why + " in " + named);
  if (after == before) return hr;
  const HRESULT written = RegistryFileReplace(path, after);
  return FAILED(written) ? written : hr;
}

}  // namespace

std::string RegistryFilePath() {
  std::string path;
  RegistryBuildFilePath(&path);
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
