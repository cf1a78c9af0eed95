#pragma once
// Company files kept open between requests of one process: a host that syncs many companies
// makes each current in turn, and opening a file costs far more than a request on it.

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "hostapp/company/CompanyFile.h"

namespace HostApp {

/// A bounded set of open company files, the least recently used closed first when a new one
/// needs room. An open company file holds three descriptors (database, write-ahead log and its
/// index), so the bound also stays well inside the process's descriptor limit. Files are known
/// by their absolute, normalised path, so two spellings of one file share one connection.
/// Closing happens when the file's last user lets go: a file evicted while it is still the
/// current company stays open until that ends. Not thread-safe: one caller at a time.
///
/// Example:
/// @code
///   HostApp::CompanyFileCache cache;
///   std::string why;
///   if (auto company = cache.Open("/srv/acme.kco", &why)) HostApp::SetCurrentCompany(company);
/// @endcode
class CompanyFileCache {
 public:
  /// The most files kept open, whatever the descriptor limit allows.
  static constexpr std::size_t kMaxOpen = 64;

  /// Keeps at most `capacity` files open (at least 1), and no more than the descriptor limit
  /// leaves room for beside the process's other files.
  explicit CompanyFileCache(std::size_t capacity = kMaxOpen);
  /// Closes every file it keeps (those still in use elsewhere close when that use ends).
  ~CompanyFileCache();
  CompanyFileCache(const CompanyFileCache&) = delete;
  CompanyFileCache& operator=(const CompanyFileCache&) = delete;

  /// The open company file at `path`, opened now (CompanyFile::Open, which may create it) when
  /// it is not kept; null with the reason in `error` and the cause in `result` (as CompanyFile::Open
  /// gives them) when it cannot be opened.
  std::shared_ptr<CompanyFile> Open(const std::string& path, std::string* error, HRESULT* result = nullptr);
  /// Closes every kept file.
  void Clear();

  std::size_t Capacity() const { return capacity_; }
  std::size_t Size() const { return order_.size(); }

 private:
  struct Entry {
    std::string key;
    std::shared_ptr<CompanyFile> file;
  };
  std::size_t capacity_;
  std::list<Entry> order_;  // most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> byKey_;
};

}  // namespace HostApp
