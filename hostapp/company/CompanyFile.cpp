#include "hostapp/company/CompanyFile.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "host/HostClassIds.h"
#include "hostapp/company/CompanyFileCreation.h"
#include "hostapp/company/SqlStatement.h"
#include "hostapp/company/SqlTransaction.h"
#include "hostapp/company/StatementUse.h"
#include "hostapp/company/StorageResult.h"
#include "hostapp/company/VariantColumn.h"
#include "platform/WinBase.h"

namespace HostApp {

namespace {

// The statements of the record operations, prepared once per open file (CompanyFile::Cached).
enum CachedSql {
  kBeginRead,
  kBeginWrite,
  kCommit,
  kRollback,
  kRecordExists,
  kInsertRecord,
  kSetVersion,
  kReadOneProperty,
  kReadRecord,
  kLockHolder,
  kPutProperty,
  kDeleteRecord,
  kTakeLock,
  kReleaseLock,
  kCachedSqlCount
};

const char* const kCachedSqlText[kCachedSqlCount] = {
    "BEGIN",
    // Taken at once, so that concurrent writers wait in the busy handler instead of failing on
    // a read-to-write upgrade.
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
    "SELECT 1 FROM data_file_record WHERE record_name = ?1 AND record_id = ?2",
    "INSERT OR IGNORE INTO data_file_record (record_name, record_id) VALUES (?1, ?2)",
    "UPDATE data_file_record SET data_version = ?3 WHERE record_name = ?1 AND record_id = ?2",
    "SELECT vartype, value FROM data_file_property "
    "WHERE record_name = ?1 AND record_id = ?2 AND property_name = ?3",
    // One row per property, or one row with a null name for a record without properties; no
    // row when the record is missing.
    "SELECT p.property_name, p.vartype, p.value FROM data_file_record r "
    "LEFT JOIN data_file_property p ON p.record_name = r.record_name AND p.record_id = r.record_id "
    "WHERE r.record_name = ?1 AND r.record_id = ?2 ORDER BY p.property_name",
    "SELECT holder_pid, holder_token FROM record_lock WHERE record_name = ?1 AND record_id = ?2",
    "INSERT OR REPLACE INTO data_file_property (record_name, record_id, property_name, vartype, value) "
    "VALUES (?1, ?2, ?3, ?4, ?5)",
    "DELETE FROM data_file_record WHERE record_name = ?1 AND record_id = ?2",
    "INSERT OR REPLACE INTO record_lock (record_name, record_id, holder_pid, holder_token, acquired_at) "
    "VALUES (?1, ?2, ?3, ?4, strftime('%s','now'))",
    "DELETE FROM record_lock WHERE record_name = ?1 AND record_id = ?2 AND holder_token = ?3",
};

}  // namespace

const StoredProperty* RecordSnapshot::Find(const std::string& name) const {
  const auto at = std::lower_bound(properties.begin(), properties.end(), name,
                                   [](const StoredProperty& p, const std::string& n) { return p.Name() < n; });
  return at != properties.end() && at->Name() == name ? &*at : nullptr;
}

bool CompanyFile::IsStorableType(VARTYPE vt) { return IsStorableVarType(vt); }

namespace {

// A failure that the file may still be read in: opened for writing, it could not be read
// because the write-ahead log or its index could not be made or opened for writing here.
bool WorthReadingOnly(int sqliteCode) {
  return (sqliteCode & 0xFF) == SQLITE_CANTOPEN || (sqliteCode & 0xFF) == SQLITE_READONLY;
}

}  // namespace

std::shared_ptr<CompanyFile> CompanyFile::Open(const std::string& path, const std::string& uniqueId, std::string* error,
                                               HRESULT* result) {
  std::string ignoredText;
  HRESULT ignoredResult = S_OK;
  if (error == nullptr) error = &ignoredText;
  if (result == nullptr) result = &ignoredResult;
  *result = S_OK;
  // Only a missing file is created: an existing one, however small, is read as it is.
  if (!CompanyFileExists(path)) {
    std::string why;
    const HRESULT hr = CreateCompanyFile(path, uniqueId, &why);
    if (FAILED(hr)) {
      *result = hr;
      *error = "cannot create company file " + path + ": " + why;
      return nullptr;
    }
  }
  std::shared_ptr<CompanyFile> file(new CompanyFile());
  int failedCode = SQLITE_OK;
  HRESULT hr = file->Connect(path, false, uniqueId, error, &failedCode);
  if (FAILED(hr) && WorthReadingOnly(failedCode)) {
    file.reset(new CompanyFile());
    hr = file->Connect(path, true, uniqueId, error, &failedCode);
  }
  if (FAILED(hr)) {
    *result = hr;
    return nullptr;
  }
  return file;
}

HRESULT CompanyFile::Connect(const std::string& path, bool readOnly, const std::string& uniqueId, std::string* error,
                             int* failedCode) {
  path_ = path;
  const auto fail = [&](HRESULT hr, const std::string& text) {
    *failedCode = db_ != nullptr ? sqlite3_extended_errcode(db_) : SQLITE_NOMEM;
    *error = text;
    return hr;
  };
  // No mutex of SQLite's own: every use of the connection is under mutex_. Opened for writing,
  // SQLite itself falls back to reading when the file may not be written.
  const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK)
    return fail(db_ != nullptr ? StorageResult(sqlite3_extended_errcode(db_)) : E_OUTOFMEMORY,
                StorageReason(db_, ("cannot open company file " + path).c_str()));
  readOnly_ = sqlite3_db_readonly(db_, "main") == 1;
  // The write-ahead log and its index stay beside the file when the last user closes it, made
  // by a writer with the file's own permissions: a user who may only read the file (or a
  // read-only folder or mount) can then still read it, which needs both to be there already.
  int persist = 1;
  sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
  SetBusyTimeout(kBusyTimeoutMs);
  sqlite3_extended_result_codes(db_, 1);
  // The connection's switch itself, without a statement to parse and run.
  if (sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_FKEY, 1, nullptr) != SQLITE_OK)
    return fail(StorageResult(sqlite3_extended_errcode(db_)),
                "cannot use company file " + path + ": " + sqlite3_errmsg(db_));

  // A read transaction: checking the schema waits for no writer and writes nothing.
  SqlTransaction tx(Cached(kBeginRead), Cached(kCommit), Cached(kRollback));
  if (!tx.began())
    return fail(StorageResult(sqlite3_extended_errcode(db_)),
                StorageReason(db_, ("cannot read company file " + path).c_str()));
  SqlStatement version(db_, "PRAGMA user_version");
  SqlStatement appId(db_, "PRAGMA application_id");
  if (!version.ok() || version.Step() != SQLITE_ROW || !appId.ok() || appId.Step() != SQLITE_ROW) {
    const int code = sqlite3_extended_errcode(db_);
    if (code == SQLITE_NOTADB)
      return fail(HOST_E_NOTCOMPANYFILE, StorageReason(db_, ("not a company file: " + path).c_str()));
    return fail(StorageResult(code), StorageReason(db_, ("cannot read company file " + path).c_str()));
  }
  const int schema = sqlite3_column_int(version.get(), 0);
  const int application = sqlite3_column_int(appId.get(), 0);
  // An empty file reads as an empty database (version 0); versions are counted from 1.
  if (application != kApplicationId || schema < 1) return fail(HOST_E_NOTCOMPANYFILE, "not a company file: " + path);
  if (schema > kSchemaVersion)
    return fail(HOST_E_STORAGE, "company file " + path + " has schema version " + std::to_string(schema) +
                                    "; this host reads up to " + std::to_string(kSchemaVersion));
  SqlStatement company(db_, "SELECT unique_id FROM company WHERE id = 1");
  const int rc = company.ok() ? company.Step() : sqlite3_errcode(db_);
  if (rc != SQLITE_ROW)
    return fail(
        rc == SQLITE_DONE ? HOST_E_CORRUPT : StorageResult(sqlite3_extended_errcode(db_)),
        "company file " + path + " has no company row" + (rc == SQLITE_DONE ? std::string() : StorageReason(db_, "")));
  uniqueId_ = ColumnText(company.get(), 0);
  if (!uniqueId.empty() && uniqueId != uniqueId_)
    return fail(HOST_E_STORAGE, "company file " + path + " belongs to company " + uniqueId_ + ", not " + uniqueId);
  if (!tx.Commit())
    return fail(StorageResult(sqlite3_extended_errcode(db_)),
                StorageReason(db_, ("cannot read company file " + path).c_str()));
  return S_OK;
}

CompanyFile::~CompanyFile() {
  for (sqlite3_stmt*& stmt : statements_) {
    sqlite3_finalize(stmt);
    stmt = nullptr;
  }
  // The last user to close the file folds the log into it, which writes the file: left to
  // the writers, so that a process that only read never writes (and a full disk or a read-only
  // mount cannot fail its close). A writer's close folds in what readers left.
  if (db_ != nullptr && sqlite3_total_changes64(db_) == 0)
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_close_v2(db_);
}

sqlite3_stmt* CompanyFile::Cached(int which) {
  static_assert(kCachedSqlCount == kCachedStatements, "one slot per cached statement");
  sqlite3_stmt*& slot = statements_[which];
  // Persistent: kept for the life of the connection, which SQLite then allocates for outside
  // its short-lived lookaside memory.
  if (slot == nullptr) sqlite3_prepare_v3(db_, kCachedSqlText[which], -1, SQLITE_PREPARE_PERSISTENT, &slot, nullptr);
  return slot;
}

void CompanyFile::SetBusyTimeout(int ms) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  busyTimeoutMs_ = ms;
  // No handler at all for no wait, as sqlite3_busy_timeout does: a busy lock fails at once.
  if (ms > 0)
    sqlite3_busy_handler(db_, &CompanyFile::BusyWait, this);
  else
    sqlite3_busy_handler(db_, nullptr, nullptr);
}

namespace {

std::atomic<CompanyFile::BusyNotice*> g_busyNotice{nullptr};

void SleepMs(std::chrono::steady_clock::duration length) {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(length).count();
  if (ms > 0) sqlite3_sleep(static_cast<int>(ms));
}

// One pause of a wait for a lock; the notice in force is told when the pause reaches its due
// time, the rest of the pause following.
void PauseForLock(int ms) {
  using Clock = std::chrono::steady_clock;
  CompanyFile::BusyNotice* notice = g_busyNotice.load(std::memory_order_acquire);
  const Clock::time_point now = Clock::now();
  const Clock::time_point end = now + std::chrono::milliseconds(ms);
  if (notice == nullptr || notice->said.load(std::memory_order_relaxed) || notice->due > end) {
    SleepMs(end - now);
    return;
  }
  SleepMs(notice->due - now);
  if (!notice->said.exchange(true) && notice->say != nullptr) notice->say(notice->context);
  SleepMs(end - Clock::now());
}

}  // namespace

void CompanyFile::SetBusyNotice(BusyNotice* notice) { g_busyNotice.store(notice, std::memory_order_release); }

int CompanyFile::BusyWait(void* self, int count) {
  // SQLite's own schedule (that of sqlite3_busy_timeout's handler): short pauses first, then
  // 100 ms at a time, the last one cut so that the wait ends at the timeout.
  static constexpr int kPauses[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
  static constexpr int kBefore[] = {0, 1, 3, 8, 18, 33, 53, 78, 103, 128, 178, 228};
  constexpr int kSteps = static_cast<int>(sizeof kPauses / sizeof kPauses[0]);
  const int timeout = static_cast<CompanyFile*>(self)->busyTimeoutMs_;
  if (count < 0) return 0;
  int pause = count < kSteps ? kPauses[count] : kPauses[kSteps - 1];
  // Past the table every pause is the last one; the count of a wait is bounded by the timeout.
  const long long prior =
      count < kSteps ? kBefore[count]
                     : kBefore[kSteps - 1] + static_cast<long long>(kPauses[kSteps - 1]) * (count - (kSteps - 1));
  if (prior + pause > timeout) {
    pause = static_cast<int>(timeout - prior);
    if (pause <= 0) return 0;
  }
  PauseForLock(pause);
  return 1;
}

std::string CompanyFile::LastError() const {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  return lastError_;
}

HRESULT CompanyFile::LastResult() const {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  return lastResult_;
}

HRESULT CompanyFile::Fail(const char* what) {
  lastError_ = StorageReason(db_, what);
  lastResult_ = StorageResult(sqlite3_extended_errcode(db_));
  return lastResult_;
}

HRESULT CompanyFile::RefuseWrite(const char* what) {
  lastError_ = std::string(what) + ": the company file is open read-only";
  lastResult_ = HOST_E_READONLY;
  return HOST_E_READONLY;
}

HRESULT CompanyFile::RecordExists(const std::string& name, LONG id, bool* exists) {
  if (exists == nullptr) return E_POINTER;
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  StatementUse stmt(Cached(kRecordExists));
  if (!stmt.ok()) return Fail("RecordExists");
  stmt.Text(1, name);
  stmt.Int(2, id);
  const int rc = stmt.Step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Fail("RecordExists");
  *exists = rc == SQLITE_ROW;
  return S_OK;
}

HRESULT CompanyFile::AddRecord(const std::string& name, LONG id, RecordSnapshot* added) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  if (readOnly_) return RefuseWrite("AddRecord");
  SqlTransaction tx(Cached(kBeginWrite), Cached(kCommit), Cached(kRollback));
  if (!tx.began()) return Fail("AddRecord");
  bool inserted = false;
  {
    StatementUse insert(Cached(kInsertRecord));
    if (!insert.ok()) return Fail("AddRecord");
    insert.Text(1, name);
    insert.Int(2, id);
    if (!insert.Run()) return Fail("AddRecord");
    inserted = sqlite3_changes(db_) > 0;
  }
  RecordSnapshot loaded;
  if (added != nullptr && !inserted) {
    const HRESULT hr = LoadRecord(name, id, &loaded);
    if (FAILED(hr)) return hr;
  }
  if (!tx.Commit()) return Fail("AddRecord");
  if (inserted) Changed();
  if (added != nullptr) {
    loaded.exists = true;
    loaded.generation = Generation();
    *added = std::move(loaded);
  }
  return S_OK;
}

HRESULT CompanyFile::ReadRecord(const std::string& name, LONG id, RecordSnapshot* record) {
  if (record == nullptr) return E_POINTER;
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  // Taken before the read: a change through this object cannot come in between (the mutex),
  // so the snapshot is exactly as new as this count.
  const std::uint64_t generation = Generation();
  RecordSnapshot loaded;
  // One statement, so one read transaction and one consistent state of the file.
  const HRESULT hr = LoadRecord(name, id, &loaded);
  if (FAILED(hr)) return hr;
  loaded.generation = generation;
  *record = std::move(loaded);
  return S_OK;
}

HRESULT CompanyFile::LoadRecord(const std::string& name, LONG id, RecordSnapshot* record) {
  StatementUse rows(Cached(kReadRecord));
  if (!rows.ok()) return Fail("ReadRecord");
  rows.Text(1, name);
  rows.Int(2, id);
  int rc;
  while ((rc = rows.Step()) == SQLITE_ROW) {
    sqlite3_stmt* s = rows.get();
    record->exists = true;
    if (sqlite3_column_type(s, 0) == SQLITE_NULL) continue;  // a record without properties
    VARIANT v;
    VariantInit(&v);
    std::string property = ColumnText(s, 0);
    const HRESULT hr = ColumnVariant(s, 2, static_cast<VARTYPE>(sqlite3_column_int(s, 1)), &v);
    if (hr == HOST_E_CORRUPT) lastError_ = "ReadRecord: stored value of " + property + " is malformed";
    if (FAILED(hr)) return hr;
    record->properties.push_back(StoredProperty::Take(std::move(property), &v));
  }
  if (rc != SQLITE_DONE) return Fail("ReadRecord");
  return S_OK;
}

HRESULT CompanyFile::ReadProperty(const std::string& name, LONG id, const std::string& property, VARIANT* value) {
  if (value == nullptr) return E_POINTER;
  VariantClear(value);
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  StatementUse stmt(Cached(kReadOneProperty));
  if (!stmt.ok()) return Fail("ReadProperty");
  stmt.Text(1, name);
  stmt.Int(2, id);
  stmt.Text(3, property);
  const int rc = stmt.Step();
  if (rc == SQLITE_DONE) return S_OK;
  if (rc != SQLITE_ROW) return Fail("ReadProperty");
  const HRESULT hr = ColumnVariant(stmt.get(), 1, static_cast<VARTYPE>(sqlite3_column_int(stmt.get(), 0)), value);
  if (hr == HOST_E_CORRUPT) lastError_ = "ReadProperty: stored value of " + property + " is malformed";
  return hr;
}

bool CompanyFile::LockedByOther(const std::string& name, LONG id, const LockHolder& holder, bool* byOther) {
  StatementUse stmt(Cached(kLockHolder));
  if (!stmt.ok()) return false;
  stmt.Text(1, name);
  stmt.Int(2, id);
  const int rc = stmt.Step();
  if (rc == SQLITE_DONE) {
    *byOther = false;
    return true;
  }
  if (rc != SQLITE_ROW) return false;
  const DWORD pid = static_cast<DWORD>(sqlite3_column_int64(stmt.get(), 0));
  const unsigned char* token = sqlite3_column_text(stmt.get(), 1);
  const bool same = token != nullptr && holder.token == reinterpret_cast<const char*>(token);
  *byOther = !same && IsProcessAlive(pid);
  return true;
}

HRESULT CompanyFile::SaveRecord(const std::string& name, LONG id, const LONG* dataVersion,
                                const std::vector<StoredProperty>& properties, const LockHolder& holder) {
  for (const StoredProperty& p : properties)
    if (!IsStorableType(p.Value().vt)) return DISP_E_BADVARTYPE;
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  if (readOnly_) return RefuseWrite("SaveRecord");
  SqlTransaction tx(Cached(kBeginWrite), Cached(kCommit), Cached(kRollback));
  if (!tx.began()) return Fail("SaveRecord");
  bool byOther = false;
  if (!LockedByOther(name, id, holder, &byOther)) return Fail("SaveRecord");
  if (byOther) return HOST_E_NOTLOCKED;

  {
    StatementUse record(Cached(kInsertRecord));
    if (!record.ok()) return Fail("SaveRecord");
    record.Text(1, name);
    record.Int(2, id);
    if (!record.Run()) return Fail("SaveRecord");
  }
  if (dataVersion != nullptr) {
    StatementUse version(Cached(kSetVersion));
    if (!version.ok()) return Fail("SaveRecord");
    version.Text(1, name);
    version.Int(2, id);
    version.Int(3, *dataVersion);
    if (!version.Run()) return Fail("SaveRecord");
  }
  for (const StoredProperty& p : properties) {
    StatementUse put(Cached(kPutProperty));
    if (!put.ok()) return Fail("SaveRecord");
    put.Text(1, name);
    put.Int(2, id);
    put.Text(3, p.Name());
    put.Int(4, p.Value().vt);
    BindVariant(put.get(), 5, p.Value());
    if (!put.Run()) return Fail("SaveRecord");
  }
  if (!tx.Commit()) return Fail("SaveRecord");
  Changed();
  return S_OK;
}

HRESULT CompanyFile::DeleteRecord(const std::string& name, LONG id, const LockHolder& holder) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  if (readOnly_) return RefuseWrite("DeleteRecord");
  SqlTransaction tx(Cached(kBeginWrite), Cached(kCommit), Cached(kRollback));
  if (!tx.began()) return Fail("DeleteRecord");
  bool byOther = false;
  if (!LockedByOther(name, id, holder, &byOther)) return Fail("DeleteRecord");
  if (byOther) return HOST_E_NOTLOCKED;
  {
    StatementUse del(Cached(kDeleteRecord));
    if (!del.ok()) return Fail("DeleteRecord");
    del.Text(1, name);
    del.Int(2, id);
    if (!del.Run()) return Fail("DeleteRecord");
  }
  if (!tx.Commit()) return Fail("DeleteRecord");
  Changed();
  return S_OK;
}

HRESULT CompanyFile::AcquireLock(const std::string& name, LONG id, const LockHolder& holder, bool* granted) {
  if (granted == nullptr) return E_POINTER;
  *granted = false;
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  if (readOnly_) return RefuseWrite("AcquireLock");
  SqlTransaction tx(Cached(kBeginWrite), Cached(kCommit), Cached(kRollback));
  if (!tx.began()) return Fail("AcquireLock");
  bool byOther = false;
  if (!LockedByOther(name, id, holder, &byOther)) return Fail("AcquireLock");
  if (byOther) return S_OK;
  // Free, ours already, or left by a process that has ended: (re)written as ours.
  {
    StatementUse take(Cached(kTakeLock));
    if (!take.ok()) return Fail("AcquireLock");
    take.Text(1, name);
    take.Int(2, id);
    take.Int(3, holder.pid);
    take.Text(4, holder.token);
    if (!take.Run()) return Fail("AcquireLock");
  }
  if (!tx.Commit()) return Fail("AcquireLock");
  *granted = true;
  return S_OK;
}

HRESULT CompanyFile::ReleaseLock(const std::string& name, LONG id, const LockHolder& holder, bool* released) {
  bool ignored = false;
  if (released == nullptr) released = &ignored;
  *released = false;
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  if (readOnly_) return RefuseWrite("ReleaseLock");
  StatementUse del(Cached(kReleaseLock));
  if (!del.ok()) return Fail("ReleaseLock");
  del.Text(1, name);
  del.Int(2, id);
  del.Text(3, holder.token);
  if (!del.Run()) return Fail("ReleaseLock");
  *released = sqlite3_changes(db_) > 0;
  return S_OK;
}

HRESULT CompanyFile::ListRecords(std::vector<RecordInfo>* records) {
  if (records == nullptr) return E_POINTER;
  records->clear();
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  // One read transaction, so the list is one consistent state of the file.
  SqlTransaction tx(Cached(kBeginRead), Cached(kCommit), Cached(kRollback));
  if (!tx.began()) return Fail("ListRecords");
  SqlStatement rows(db_,
                    "SELECT r.record_name, r.record_id, r.data_version, coalesce(l.holder_pid, 0) "
                    "FROM data_file_record r LEFT JOIN record_lock l "
                    "ON l.record_name = r.record_name AND l.record_id = r.record_id "
                    "ORDER BY r.record_name, r.record_id");
  SqlStatement props(db_,
                     "SELECT property_name, vartype, value FROM data_file_property "
                     "WHERE record_name = ?1 AND record_id = ?2 ORDER BY property_name");
  HRESULT hr = rows.ok() && props.ok() ? S_OK : Fail("ListRecords");
  while (SUCCEEDED(hr)) {
    const int rc = rows.Step();
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) {
      hr = Fail("ListRecords");
      break;
    }
    RecordInfo info;
    info.name = ColumnText(rows.get(), 0);
    info.id = static_cast<LONG>(sqlite3_column_int64(rows.get(), 1));
    info.dataVersion = static_cast<LONG>(sqlite3_column_int64(rows.get(), 2));
    info.lockPid = static_cast<DWORD>(sqlite3_column_int64(rows.get(), 3));
    sqlite3_reset(props.get());
    props.Text(1, info.name);
    props.Int(2, info.id);
    int prc;
    while ((prc = props.Step()) == SQLITE_ROW) {
      VARIANT v;
      VariantInit(&v);
      hr = ColumnVariant(props.get(), 2, static_cast<VARTYPE>(sqlite3_column_int(props.get(), 1)), &v);
      if (hr == HOST_E_CORRUPT)
        lastError_ = "ListRecords: stored value of " + ColumnText(props.get(), 0) + " is malformed";
      if (FAILED(hr)) break;
      info.properties.push_back(StoredProperty::Take(ColumnText(props.get(), 0), &v));
    }
    if (SUCCEEDED(hr) && prc != SQLITE_DONE) hr = Fail("ListRecords");
    records->push_back(std::move(info));
  }
  if (SUCCEEDED(hr) && !tx.Commit()) hr = Fail("ListRecords");
  return hr;
}

HRESULT CompanyFile::QuickCheck() {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  SqlTransaction tx(Cached(kBeginRead), Cached(kCommit), Cached(kRollback));
  if (!tx.began()) return Fail("QuickCheck");
  // At most a few findings: one line says enough to refuse the file, and a badly damaged file
  // could give thousands.
  SqlStatement check(db_, "PRAGMA quick_check(5)");
  if (!check.ok()) return Fail("QuickCheck");
  std::string findings;
  int rc;
  while ((rc = check.Step()) == SQLITE_ROW) {
    const std::string line = ColumnText(check.get(), 0);
    if (line != "ok") findings += (findings.empty() ? "" : "; ") + line;
  }
  // SQLite stops the check itself at damage it cannot walk past.
  if (rc != SQLITE_DONE) {
    const HRESULT hr = Fail("PRAGMA quick_check");
    if (findings.empty()) return hr;
    lastError_ = "PRAGMA quick_check: " + findings + "; then " + lastError_;
    return HOST_E_CORRUPT;
  }
  if (!findings.empty()) {
    lastError_ = "PRAGMA quick_check: " + findings;
    return HOST_E_CORRUPT;
  }
  return tx.Commit() ? S_OK : Fail("QuickCheck");
}

std::string CompanyFile::NewHolderToken() {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  if (tokenRandom_.empty()) {
    unsigned char bytes[8];
    sqlite3_randomness(sizeof bytes, bytes);
    static const char kHex[] = "0123456789abcdef";
    for (unsigned char b : bytes) {
      tokenRandom_ += kHex[b >> 4];
      tokenRandom_ += kHex[b & 15];
    }
  }
  return std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++tokenCounter_) + "-" + tokenRandom_;
}

}  // namespace HostApp
