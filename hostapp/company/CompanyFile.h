#pragma once
// The company file: an SQLite database holding the company's unique identifier and its data
// file records (name, identifier, data version, typed properties), shared by every process that
// opens it. The schema is described in the README ("The company file").

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hostapp/company/StoredProperty.h"
#include "platform/OleAuto.h"

struct sqlite3;
struct sqlite3_stmt;

namespace HostApp {

/// Who holds a record's lock: the process and a token unique to one record object.
struct LockHolder {
  DWORD pid = 0;
  std::string token;
};

/// A record as listed: its key, data version, lock holder (pid 0 when free) and properties.
struct RecordInfo {
  std::string name;
  LONG id = 0;
  LONG dataVersion = 0;
  DWORD lockPid = 0;
  std::vector<StoredProperty> properties;
};

/// A record as one read of the file saw it.
struct RecordSnapshot {
  bool exists = false;
  /// Ordered by name (byte order of the UTF-8 text).
  std::vector<StoredProperty> properties;
  /// CompanyFile::Generation() when the read was made.
  std::uint64_t generation = 0;
  /// The stored property `name`, or null.
  const StoredProperty* Find(const std::string& name) const;
};

/// An open company file. Every change is one transaction; values reach SQL only as bound
/// parameters. Safe to use from several threads (one connection, serialised); several processes
/// may open the same file (write-ahead log, busy timeout). Each operation prepares its SQL once
/// per open file and reads in one read transaction.
///
/// Readers never wait for a writer and never write: only creating the file and the changing
/// operations (AddRecord, SaveRecord, DeleteRecord, AcquireLock, ReleaseLock) take the write
/// lock. A file that this user, folder or mount lets only be read is opened read-only: reads
/// work, changes fail with HOST_E_READONLY.
///
/// Texts (record and property names) are UTF-8. Results are HRESULTs: S_OK; the cause of a
/// storage failure, with `LastError()` saying why in SQLite's words: HOST_E_DISKFULL,
/// HOST_E_READONLY, HOST_E_BUSY (another process kept the file longer than kBusyTimeoutMs),
/// HOST_E_CORRUPT (damage found), E_OUTOFMEMORY, else HOST_E_STORAGE; HOST_E_NOTLOCKED (another
/// live holder has the record's lock); DISP_E_BADVARTYPE (a value type that cannot be stored).
///
/// Example:
/// @code
///   std::string why;
///   auto company = HostApp::CompanyFile::Open("/tmp/acme.kco", "", &why);
///   if (!company) { std::fprintf(stderr, "%s\n", why.c_str()); return 1; }
///   bool exists = false;
///   company->RecordExists("Velmor:BVMS:Recon:Funding", 1, &exists);
/// @endcode
class CompanyFile {
 public:
  /// The schema version this build writes and reads (PRAGMA user_version).
  static constexpr int kSchemaVersion = 1;
  /// Tells company files from other SQLite databases (PRAGMA application_id, "KCO1").
  static constexpr int kApplicationId = 0x4B434F31;
  /// How long one statement waits for another process's write to finish (ms).
  static constexpr int kBusyTimeoutMs = 10000;

  /// Opens `path`, creating the file and its schema when missing (whole, in one step). A new file
  /// takes `uniqueId` as the company's unique identifier, or a new
  /// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" when it is empty; an existing file keeps its own and
  /// refuses a different non-empty `uniqueId`. An existing file that may not be written here is
  /// opened read-only (ReadOnly()). Null, with the reason in `error` and the cause in `result`,
  /// when the file cannot be created or opened (the storage results above),
  /// is not a company file (HOST_E_NOTCOMPANYFILE: another kind of file, an empty file, a
  /// database of another program or with no schema version), has a newer schema or the
  /// identifiers differ (HOST_E_STORAGE).
  static std::shared_ptr<CompanyFile> Open(const std::string& path, const std::string& uniqueId, std::string* error,
                                           HRESULT* result = nullptr);
  ~CompanyFile();
  CompanyFile(const CompanyFile&) = delete;
  CompanyFile& operator=(const CompanyFile&) = delete;

  const std::string& Path() const { return path_; }
  const std::string& UniqueId() const { return uniqueId_; }
  /// Whether the file was opened read-only (it may only be read here); changes then fail with
  /// HOST_E_READONLY.
  bool ReadOnly() const { return readOnly_; }
  /// How long each statement waits for another process's write to finish from now on (ms; 0
  /// fails at once with HOST_E_BUSY). Open sets kBusyTimeoutMs.
  void SetBusyTimeout(int ms);

  /// Something to say once when a statement of this process is still waiting for another
  /// process's lock at `due`: `say(context)` runs on the waiting thread, from inside the wait,
  /// at `due` (the wait's pause is cut there and then resumed, so the wait lasts as long as
  /// without it). Only waits for a lock count: work that is slow on its own says nothing.
  struct BusyNotice {
    std::chrono::steady_clock::time_point due;
    void (*say)(void* context) = nullptr;
    void* context = nullptr;
    std::atomic<bool> said{false};
  };
  /// Makes `notice` the one that every company file's waits of this process use, until it is
  /// replaced or null is given. Set and cleared by the thread that does the storage work, around
  /// that work; `notice` must outlive its use.
  static void SetBusyNotice(BusyNotice* notice);
  /// The last storage failure's text ("" when none), for diagnostics.
  std::string LastError() const;
  /// The result of the last storage failure (HOST_E_DISKFULL, HOST_E_READONLY, ...; S_OK when none),
  /// so that a caller that only saw a step fail can name the cause.
  HRESULT LastResult() const;

  HRESULT RecordExists(const std::string& name, LONG id, bool* exists);
  /// Adds the record (data version 0, no properties) unless it is there already. `added`, when
  /// given, receives the record as it stands after the change, read in the same transaction (so a
  /// record that another process added first comes with its properties).
  HRESULT AddRecord(const std::string& name, LONG id, RecordSnapshot* added = nullptr);
  /// The record with all its properties, in one read. `record->exists` false (S_OK) when the
  /// record is not there.
  HRESULT ReadRecord(const std::string& name, LONG id, RecordSnapshot* record);
  /// Counts the changes (records added, saved or deleted) committed through this object; a
  /// snapshot taken at an older count may be out of date. Changes by other connections or
  /// processes are not counted.
  std::uint64_t Generation() const { return generation_.load(std::memory_order_acquire); }
  /// The stored value of the property, VT_EMPTY when the record or property is missing.
  /// `value` is cleared first.
  HRESULT ReadProperty(const std::string& name, LONG id, const std::string& property, VARIANT* value);
  /// In one transaction: creates the record when missing, writes `properties` (other stored
  /// properties stay) and, when `dataVersion` is not null, the data version. Refused with
  /// HOST_E_NOTLOCKED when another live holder has the lock.
  HRESULT SaveRecord(const std::string& name, LONG id, const LONG* dataVersion,
                     const std::vector<StoredProperty>& properties, const LockHolder& holder);
  /// Removes the record and its properties in one transaction; HOST_E_NOTLOCKED as SaveRecord.
  HRESULT DeleteRecord(const std::string& name, LONG id, const LockHolder& holder);
  /// Grants the lock when it is free, held by `holder` already, or held by a process that has
  /// ended. *granted false (S_OK) when another live holder has it.
  HRESULT AcquireLock(const std::string& name, LONG id, const LockHolder& holder, bool* granted);
  /// Gives the lock back when `holder` has it; *released says whether it had.
  HRESULT ReleaseLock(const std::string& name, LONG id, const LockHolder& holder, bool* released);
  /// Every record with its properties, ordered by name and identifier.
  HRESULT ListRecords(std::vector<RecordInfo>* records);
  /// Looks for damage with SQLite's `PRAGMA quick_check` (every page and record well formed,
  /// without comparing indexes with their tables) in one read transaction. S_OK when none;
  /// HOST_E_CORRUPT with the check's first findings in LastError(); another storage result when
  /// the file could not be read. Costs one read of the whole file: the command runs it before a
  /// change and on request, never the request.
  HRESULT QuickCheck();
  /// A token that no other record object of any process shares: the process, a count and a
  /// random part drawn once per open file.
  std::string NewHolderToken();

  /// Whether a value of type `vt` can be stored.
  static bool IsStorableType(VARTYPE vt);

 private:
  static constexpr int kCachedStatements = 14;

  CompanyFile() = default;
  // Opens the connection and checks the schema (Open). On failure `failedCode` is SQLite's
  // result of the failed call.
  HRESULT Connect(const std::string& path, bool readOnly, const std::string& uniqueId, std::string* error,
                  int* failedCode);
  // Records SQLite's reason for the failure of `what` and returns its cause.
  HRESULT Fail(const char* what);
  // `what` refused because the file is open read-only.
  HRESULT RefuseWrite(const char* what);
  // SQLite's busy handler: pauses as SQLite's own timeout handler does (its schedule, up to
  // busyTimeoutMs_ in all), telling the BusyNotice in force when a pause reaches its due time.
  static int BusyWait(void* self, int count);
  // The prepared statement `which` (see CompanyFile.cpp), prepared on first use; null when it
  // cannot be prepared (the reason is then in sqlite3_errmsg).
  sqlite3_stmt* Cached(int which);
  // Inside a transaction: whether another live holder has the lock.
  bool LockedByOther(const std::string& name, LONG id, const LockHolder& holder, bool* byOther);
  // Inside a read or write transaction: the record's rows into `record`.
  HRESULT LoadRecord(const std::string& name, LONG id, RecordSnapshot* record);
  void Changed() { generation_.fetch_add(1, std::memory_order_acq_rel); }

  mutable std::recursive_mutex mutex_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* statements_[kCachedStatements] = {};
  std::string path_;
  std::string uniqueId_;
  bool readOnly_ = false;
  int busyTimeoutMs_ = kBusyTimeoutMs;
  std::string lastError_;
  HRESULT lastResult_ = S_OK;
  std::string tokenRandom_;
  std::uint64_t tokenCounter_ = 0;
  std::atomic<std::uint64_t> generation_{0};
};

}  // namespace HostApp
