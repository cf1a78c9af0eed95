#include "hostapp/company/CompanyFileCache.h"

#include <filesystem>
#include <system_error>

#include "platform/CrtFile.h"

namespace HostApp {

namespace {

// Descriptors an open company file holds: the database, its write-ahead log and the log's index.
constexpr std::size_t kDescriptorsPerFile = 3;
// Descriptors left for everything else: standard streams, the registry, the log, the modules
// being loaded, SQLite's temporary files.
constexpr std::size_t kDescriptorsKept = 32;

std::size_t Bound(std::size_t wanted) {
  const auto limit = static_cast<std::size_t>(CrtOpenFileLimit());
  const std::size_t room = limit > kDescriptorsKept ? (limit - kDescriptorsKept) / kDescriptorsPerFile : 0;
  std::size_t bound = wanted < CompanyFileCache::kMaxOpen ? wanted : CompanyFileCache::kMaxOpen;
  if (room < bound) bound = room;
  return bound < 1 ? 1 : bound;
}

std::string KeyOf(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return path;
  return absolute.lexically_normal().string();
}

}  // namespace

CompanyFileCache::CompanyFileCache(std::size_t capacity) : capacity_(Bound(capacity)) {}

CompanyFileCache::~CompanyFileCache() { Clear(); }

std::shared_ptr<CompanyFile> CompanyFileCache::Open(const std::string& path, std::string* error, HRESULT* result) {
  // A path given as the cache knows it (absolute and normal, as in most lists) needs no
  // normalising; any other spelling is normalised first.
  auto found = byKey_.find(path);
  const std::string key = found != byKey_.end() ? path : KeyOf(path);
  if (found == byKey_.end()) found = byKey_.find(key);
  if (found != byKey_.end()) {
    order_.splice(order_.begin(), order_, found->second);
    return found->second->file;
  }
  // Room first: the file that goes gives back its descriptors before the new one needs them.
  while (order_.size() >= capacity_) {
    byKey_.erase(order_.back().key);
    order_.pop_back();
  }
  std::shared_ptr<CompanyFile> file = CompanyFile::Open(path, std::string(), error, result);
  if (!file) return nullptr;
  order_.push_front(Entry{key, file});
  byKey_.emplace(key, order_.begin());
  return file;
}

void CompanyFileCache::Clear() {
  byKey_.clear();
  order_.clear();
}

}  // namespace HostApp
