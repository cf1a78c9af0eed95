#include "hostapp/company/CompanyFile.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "host/HostClassIds.h"
#include "platform/WinBase.h"

namespace HostApp {

namespace {

// Identifies our files among other SQLite databases (PRAGMA application_id).
constexpr int kApplicationId = 0x4B434F31;  // "KCO1"

const char kSchema[] =
    "CREATE TABLE company ("
    "  id INTEGER PRIMARY KEY CHECK (id = 1),"
    "  unique_id TEXT NOT NULL);"
    "CREATE TABLE data_file_record ("
    "  record_name TEXT NOT NULL,"
    "  record_id INTEGER NOT NULL,"
    "  data_version INTEGER NOT NULL DEFAULT 0,"
    "  PRIMARY KEY (record_name, record_id));"
    "CREATE TABLE data_file_property ("
    "  record_name TEXT NOT NULL,"
    "  record_id INTEGER NOT NULL,"
    "  property_name TEXT NOT NULL,"
    "  vartype INTEGER NOT NULL,"
    "  value,"
    "  PRIMARY KEY (record_name, record_id, property_name),"
    "  FOREIGN KEY (record_name, record_id) REFERENCES data_file_record (record_name, record_id)"
    "    ON DELETE CASCADE);"
    "CREATE TABLE record_lock ("
    "  record_name TEXT NOT NULL,"
    "  record_id INTEGER NOT NULL,"
    "  holder_pid INTEGER NOT NULL,"
    "  holder_token TEXT NOT NULL,"
    "  acquired_at INTEGER NOT NULL,"
    "  PRIMARY KEY (record_name, record_id));";

// A prepared statement that finalizes itself.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool ok() const { return stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }
  void Text(int index, const std::string& text) {
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  void Int(int index, std::int64_t value) { sqlite3_bind_int64(stmt_, index, value); }
  /// SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return sqlite3_step(stmt_); }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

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

// One use of a cached statement. Reset and unbound when the use ends, so that the statement
// holds neither a read lock nor a pointer into the caller's texts between uses; the texts bound
// by Text must therefore outlive the use only, not the statement.
class CachedStatement {
 public:
  explicit CachedStatement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  ~CachedStatement() {
    if (stmt_ != nullptr) {
      sqlite3_reset(stmt_);
      sqlite3_clear_bindings(stmt_);
    }
  }
  CachedStatement(const CachedStatement&) = delete;
  CachedStatement& operator=(const CachedStatement&) = delete;
  bool ok() const { return stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }
  void Text(int index, const std::string& text) {
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
  }
  void Int(int index, std::int64_t value) { sqlite3_bind_int64(stmt_, index, value); }
  /// SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return sqlite3_step(stmt_); }
  /// Runs a statement without result rows to its end.
  bool Run() { return stmt_ != nullptr && sqlite3_step(stmt_) == SQLITE_DONE; }

 private:
  sqlite3_stmt* stmt_;
};

// A transaction (read: BEGIN, write: BEGIN IMMEDIATE) rolled back unless committed.
class Transaction {
 public:
  Transaction(sqlite3_stmt* begin, sqlite3_stmt* commit, sqlite3_stmt* rollback)
      : commit_(commit), rollback_(rollback) {
    began_ = commit_ != nullptr && rollback_ != nullptr && CachedStatement(begin).Run();
  }
  ~Transaction() {
    if (began_ && !done_) CachedStatement(rollback_).Run();
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  bool began() const { return began_; }
  bool Commit() {
    done_ = CachedStatement(commit_).Run();
    return done_;
  }

 private:
  sqlite3_stmt* commit_;
  sqlite3_stmt* rollback_;
  bool began_ = false;
  bool done_ = false;
};

// DECIMAL as a 14-byte blob: scale, sign, Hi32 (little-endian), Lo64 (little-endian).
void PackDecimal(const DECIMAL& d, unsigned char out[14]) {
  out[0] = d.scale;
  out[1] = d.sign;
  for (int i = 0; i < 4; ++i) out[2 + i] = static_cast<unsigned char>(d.Hi32 >> (8 * i));
  for (int i = 0; i < 8; ++i) out[6 + i] = static_cast<unsigned char>(d.Lo64 >> (8 * i));
}

bool UnpackDecimal(const unsigned char* in, int size, DECIMAL* d) {
  if (in == nullptr || size != 14) return false;
  *d = DECIMAL{};
  d->scale = in[0];
  d->sign = in[1];
  for (int i = 0; i < 4; ++i) d->Hi32 |= static_cast<ULONG>(in[2 + i]) << (8 * i);
  for (int i = 0; i < 8; ++i) d->Lo64 |= static_cast<ULONGLONG>(in[6 + i]) << (8 * i);
  return true;
}

// Binds `value` at `index` in the column form of its type (the README lists them).
bool BindValue(sqlite3_stmt* s, int index, const VARIANT& v) {
  switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL:
      sqlite3_bind_null(s, index);
      return true;
    case VT_I1:
      sqlite3_bind_int64(s, index, static_cast<signed char>(v.cVal));
      return true;
    case VT_UI1:
      sqlite3_bind_int64(s, index, v.bVal);
      return true;
    case VT_I2:
      sqlite3_bind_int64(s, index, v.iVal);
      return true;
    case VT_UI2:
      sqlite3_bind_int64(s, index, v.uiVal);
      return true;
    case VT_BOOL:
      sqlite3_bind_int64(s, index, v.boolVal);
      return true;
    case VT_I4:
    case VT_INT:
      sqlite3_bind_int64(s, index, v.lVal);
      return true;
    case VT_ERROR:
      sqlite3_bind_int64(s, index, v.scode);
      return true;
    case VT_UI4:
    case VT_UINT:
      sqlite3_bind_int64(s, index, v.ulVal);
      return true;
    case VT_I8:
      sqlite3_bind_int64(s, index, v.llVal);
      return true;
    // The 64-bit pattern, read back through the same cast.
    case VT_UI8:
      sqlite3_bind_int64(s, index, static_cast<std::int64_t>(v.ullVal));
      return true;
    case VT_CY:
      sqlite3_bind_int64(s, index, v.cyVal.int64);
      return true;
    case VT_R4:
      sqlite3_bind_double(s, index, v.fltVal);
      return true;
    case VT_R8:
      sqlite3_bind_double(s, index, v.dblVal);
      return true;
    case VT_DATE:
      sqlite3_bind_double(s, index, v.date);
      return true;
    case VT_BSTR:
      if (v.bstrVal == nullptr) {
        sqlite3_bind_text(s, index, "", 0, SQLITE_STATIC);
      } else {
        sqlite3_bind_text16(s, index, v.bstrVal, static_cast<int>(SysStringByteLen(v.bstrVal)), SQLITE_TRANSIENT);
      }
      return true;
    case VT_DECIMAL: {
      unsigned char blob[14];
      PackDecimal(v.decVal, blob);
      sqlite3_bind_blob(s, index, blob, sizeof blob, SQLITE_TRANSIENT);
      return true;
    }
    default:
      return false;
  }
}

// Reads the column `col` of the current row as a value of type `vt` into the empty `out`.
HRESULT ColumnValue(sqlite3_stmt* s, int col, VARTYPE vt, VARIANT* out) {
  const std::int64_t i = sqlite3_column_int64(s, col);
  switch (vt) {
    case VT_EMPTY:
      break;
    case VT_NULL:
      break;
    case VT_I1:
      out->cVal = static_cast<char>(i);
      break;
    case VT_UI1:
      out->bVal = static_cast<BYTE>(i);
      break;
    case VT_I2:
      out->iVal = static_cast<SHORT>(i);
      break;
    case VT_UI2:
      out->uiVal = static_cast<USHORT>(i);
      break;
    case VT_BOOL:
      out->boolVal = static_cast<VARIANT_BOOL>(i);
      break;
    case VT_I4:
    case VT_INT:
      out->lVal = static_cast<LONG>(i);
      break;
    case VT_ERROR:
      out->scode = static_cast<SCODE>(i);
      break;
    case VT_UI4:
    case VT_UINT:
      out->ulVal = static_cast<ULONG>(i);
      break;
    case VT_I8:
      out->llVal = i;
      break;
    case VT_UI8:
      out->ullVal = static_cast<ULONGLONG>(i);
      break;
    case VT_CY:
      out->cyVal.int64 = i;
      break;
    case VT_R4:
      out->fltVal = static_cast<float>(sqlite3_column_double(s, col));
      break;
    case VT_R8:
      out->dblVal = sqlite3_column_double(s, col);
      break;
    case VT_DATE:
      out->date = sqlite3_column_double(s, col);
      break;
    case VT_BSTR: {
      // Stored as UTF-8; plain ASCII (the usual token and watermark) is widened straight into
      // the BSTR instead of through SQLite's own UTF-16 copy.
      const unsigned char* narrow = sqlite3_column_text(s, col);
      const int narrowBytes = sqlite3_column_bytes(s, col);
      bool ascii = narrow != nullptr;
      for (int k = 0; ascii && k < narrowBytes; ++k) ascii = narrow[k] < 0x80;
      if (ascii) {
        out->bstrVal = SysAllocStringLen(nullptr, static_cast<UINT>(narrowBytes));
        if (out->bstrVal == nullptr) return E_OUTOFMEMORY;
        for (int k = 0; k < narrowBytes; ++k) out->bstrVal[k] = narrow[k];
        break;
      }
      const void* text = sqlite3_column_text16(s, col);
      const int bytes = sqlite3_column_bytes16(s, col);
      out->bstrVal = SysAllocStringLen(static_cast<const OLECHAR*>(text), static_cast<UINT>(bytes / 2));
      if (out->bstrVal == nullptr) return E_OUTOFMEMORY;
      break;
    }
    case VT_DECIMAL: {
      DECIMAL d{};
      if (!UnpackDecimal(static_cast<const unsigned char*>(sqlite3_column_blob(s, col)), sqlite3_column_bytes(s, col),
                         &d))
        return HOST_E_STORAGE;
      out->decVal = d;  // overwrites vt; set below
      break;
    }
    default:
      return HOST_E_STORAGE;
  }
  out->vt = vt;
  return S_OK;
}

std::string ColumnText(sqlite3_stmt* s, int col) {
  const unsigned char* text = sqlite3_column_text(s, col);
  return text != nullptr
             ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(s, col)))
             : std::string();
}

}  // namespace

StoredProperty::StoredProperty() { VariantInit(&value_); }

StoredProperty::StoredProperty(std::string name, const VARIANT& value) : name_(std::move(name)) {
  VariantInit(&value_);
  VariantCopy(&value_, &value);
}

StoredProperty::StoredProperty(const StoredProperty& other) : name_(other.name_) {
  VariantInit(&value_);
  VariantCopy(&value_, &other.value_);
}

StoredProperty::StoredProperty(StoredProperty&& other) noexcept : name_(std::move(other.name_)), value_(other.value_) {
  VariantInit(&other.value_);
}

StoredProperty& StoredProperty::operator=(const StoredProperty& other) {
  if (this != &other) {
    name_ = other.name_;
    VariantCopy(&value_, &other.value_);
  }
  return *this;
}

StoredProperty& StoredProperty::operator=(StoredProperty&& other) noexcept {
  if (this != &other) {
    name_ = std::move(other.name_);
    VariantClear(&value_);
    value_ = other.value_;
    VariantInit(&other.value_);
  }
  return *this;
}

StoredProperty::~StoredProperty() { VariantClear(&value_); }

StoredProperty StoredProperty::Take(std::string name, VARIANT* value) noexcept {
  StoredProperty property;
  property.name_ = std::move(name);
  property.value_ = *value;
  VariantInit(value);
  return property;
}

const StoredProperty* RecordSnapshot::Find(const std::string& name) const {
  const auto at = std::lower_bound(properties.begin(), properties.end(), name,
                                   [](const StoredProperty& p, const std::string& n) { return p.Name() < n; });
  return at != properties.end() && at->Name() == name ? &*at : nullptr;
}

bool CompanyFile::IsStorableType(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
    case VT_I4:
    case VT_INT:
    case VT_ERROR:
    case VT_UI4:
    case VT_UINT:
    case VT_I8:
    case VT_UI8:
    case VT_CY:
    case VT_R4:
    case VT_R8:
    case VT_DATE:
    case VT_BSTR:
    case VT_DECIMAL:
      return true;
    default:
      return false;
  }
}

std::shared_ptr<CompanyFile> CompanyFile::Open(const std::string& path, const std::string& uniqueId,
                                               std::string* error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  std::shared_ptr<CompanyFile> file(new CompanyFile());
  file->path_ = path;
  // No mutex of SQLite's own: every use of the connection is under mutex_.
  if (sqlite3_open_v2(path.c_str(), &file->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    *error = "cannot open company file " + path + ": " + (file->db_ ? sqlite3_errmsg(file->db_) : "out of memory");
    return nullptr;
  }
  sqlite3_busy_timeout(file->db_, kBusyTimeoutMs);
  sqlite3_extended_result_codes(file->db_, 1);
  if (!file->Execute("PRAGMA foreign_keys = ON") || !file->Execute("PRAGMA journal_mode = WAL")) {
    *error = "cannot use company file " + path + ": " + file->lastError_;
    return nullptr;
  }

  {
    Transaction tx(file->Cached(kBeginWrite), file->Cached(kCommit), file->Cached(kRollback));
    if (!tx.began()) {
      *error = "cannot use company file " + path + ": " + sqlite3_errmsg(file->db_);
      return nullptr;
    }
    // Read inside the write transaction, so two processes creating one file agree on who does.
    Statement version(file->db_, "PRAGMA user_version");
    Statement appId(file->db_, "PRAGMA application_id");
    if (!version.ok() || version.Step() != SQLITE_ROW || !appId.ok() || appId.Step() != SQLITE_ROW) {
      *error = "not a company file: " + path + " (" + sqlite3_errmsg(file->db_) + ")";
      return nullptr;
    }
    const int schema = sqlite3_column_int(version.get(), 0);
    const int application = sqlite3_column_int(appId.get(), 0);
    if (schema == 0) {
      Statement tables(file->db_, "SELECT count(*) FROM sqlite_schema");
      if (!tables.ok() || tables.Step() != SQLITE_ROW || sqlite3_column_int(tables.get(), 0) != 0) {
        *error = "not a company file: " + path;
        return nullptr;
      }
      std::string uid = uniqueId;
      if (uid.empty()) {
        Statement random(file->db_, "SELECT upper(hex(randomblob(16)))");
        if (!random.ok() || random.Step() != SQLITE_ROW) {
          *error = "cannot create company file " + path + ": " + sqlite3_errmsg(file->db_);
          return nullptr;
        }
        std::string hex = ColumnText(random.get(), 0);
        // A random (version 4) GUID: the version nibble and the variant bits say so.
        hex[12] = '4';
        hex[16] = "89AB"[std::stoi(hex.substr(16, 1), nullptr, 16) & 3];
        uid = "{" + hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) +
              "-" + hex.substr(20, 12) + "}";
      }
      bool created = file->Execute(kSchema);
      if (created) {
        // Prepared only now: the table exists from the schema above.
        Statement insert(file->db_, "INSERT INTO company (id, unique_id) VALUES (1, ?1)");
        created = insert.ok();
        if (created) insert.Text(1, uid);
        created = created && insert.Step() == SQLITE_DONE &&
                  file->Execute(("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str()) &&
                  file->Execute(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
      }
      if (!created) {
        *error = "cannot create company file " + path + ": " + sqlite3_errmsg(file->db_);
        return nullptr;
      }
    } else if (application != kApplicationId) {
      *error = "not a company file: " + path;
      return nullptr;
    } else if (schema > kSchemaVersion) {
      *error = "company file " + path + " has schema version " + std::to_string(schema) + "; this host reads up to " +
               std::to_string(kSchemaVersion);
      return nullptr;
    }
    Statement company(file->db_, "SELECT unique_id FROM company WHERE id = 1");
    if (!company.ok() || company.Step() != SQLITE_ROW) {
      *error = "company file " + path + " has no company row";
      return nullptr;
    }
    file->uniqueId_ = ColumnText(company.get(), 0);
    if (!uniqueId.empty() && uniqueId != file->uniqueId_) {
      *error = "company file " + path + " belongs to company " + file->uniqueId_ + ", not " + uniqueId;
      return nullptr;
    }
    if (!tx.Commit()) {
      *error = "cannot use company file " + path + ": " + sqlite3_errmsg(file->db_);
      return nullptr;
    }
  }
  return file;
}

CompanyFile::~CompanyFile() {
  for (sqlite3_stmt*& stmt : statements_) {
    sqlite3_finalize(stmt);
    stmt = nullptr;
  }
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

std::string CompanyFile::LastError() const {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  return lastError_;
}

HRESULT CompanyFile::Fail(const char* what) {
  lastError_ = std::string(what) + ": " + sqlite3_errmsg(db_);
  return HOST_E_STORAGE;
}

bool CompanyFile::Execute(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  lastError_ = message != nullptr ? message : sqlite3_errmsg(db_);
  sqlite3_free(message);
  return false;
}

HRESULT CompanyFile::RecordExists(const std::string& name, LONG id, bool* exists) {
  if (exists == nullptr) return E_POINTER;
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  CachedStatement stmt(Cached(kRecordExists));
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
  Transaction tx(Cached(kBeginWrite), Cached(kCommit), Cached(kRollback));
  if (!tx.began()) return Fail("AddRecord");
  bool inserted = false;
  {
    CachedStatement insert(Cached(kInsertRecord));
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
  CachedStatement rows(Cached(kReadRecord));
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
    const HRESULT hr = ColumnValue(s, 2, static_cast<VARTYPE>(sqlite3_column_int(s, 1)), &v);
    if (hr == HOST_E_STORAGE) lastError_ = "ReadRecord: stored value of " + property + " is malformed";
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
  CachedStatement stmt(Cached(kReadOneProperty));
  if (!stmt.ok()) return Fail("ReadProperty");
  stmt.Text(1, name);
  stmt.Int(2, id);
  stmt.Text(3, property);
  const int rc = stmt.Step();
  if (rc == SQLITE_DONE) return S_OK;
  if (rc != SQLITE_ROW) return Fail("ReadProperty");
  const HRESULT hr = ColumnValue(stmt.get(), 1, static_cast<VARTYPE>(sqlite3_column_int(stmt.get(), 0)), value);
  if (hr == HOST_E_STORAGE) lastError_ = "ReadProperty: stored value of " + property + " is malformed";
  return hr;
}

bool CompanyFile::LockedByOther(const std::string& name, LONG id, const LockHolder& holder, bool* byOther) {
  CachedStatement stmt(Cached(kLockHolder));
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
  Transaction tx(Cached(kBeginWrite), Cached(kCommit), Cached(kRollback));
  if (!tx.began()) return Fail("SaveRecord");
  bool byOther = false;
  if (!LockedByOther(name, id, holder, &byOther)) return Fail("SaveRecord");
  if (byOther) return HOST_E_NOTLOCKED;

  {
    CachedStatement record(Cached(kInsertRecord));
    if (!record.ok()) return Fail("SaveRecord");
    record.Text(1, name);
    record.Int(2, id);
    if (!record.Run()) return Fail("SaveRecord");
  }
  if (dataVersion != nullptr) {
    CachedStatement version(Cached(kSetVersion));
    if (!version.ok()) return Fail("SaveRecord");
    version.Text(1, name);
    version.Int(2, id);
    version.Int(3, *dataVersion);
    if (!version.Run()) return Fail("SaveRecord");
  }
  for (const StoredProperty& p : properties) {
    CachedStatement put(Cached(kPutProperty));
    if (!put.ok()) return Fail("SaveRecord");
    put.Text(1, name);
    put.Int(2, id);
    put.Text(3, p.Name());
    put.Int(4, p.Value().vt);
    BindValue(put.get(), 5, p.Value());
    if (!put.Run()) return Fail("SaveRecord");
  }
  if (!tx.Commit()) return Fail("SaveRecord");
  Changed();
  return S_OK;
}

HRESULT CompanyFile::DeleteRecord(const std::string& name, LONG id, const LockHolder& holder) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  Transaction tx(Cached(kBeginWrite), Cached(kCommit), Cached(kRollback));
  if (!tx.began()) return Fail("DeleteRecord");
  bool byOther = false;
  if (!LockedByOther(name, id, holder, &byOther)) return Fail("DeleteRecord");
  if (byOther) return HOST_E_NOTLOCKED;
  {
    CachedStatement del(Cached(kDeleteRecord));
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
  Transaction tx(Cached(kBeginWrite), Cached(kCommit), Cached(kRollback));
  if (!tx.began()) return Fail("AcquireLock");
  bool byOther = false;
  if (!LockedByOther(name, id, holder, &byOther)) return Fail("AcquireLock");
  if (byOther) return S_OK;
  // Free, ours already, or left by a process that has ended: (re)written as ours.
  {
    CachedStatement take(Cached(kTakeLock));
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
  CachedStatement del(Cached(kReleaseLock));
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
  Transaction tx(Cached(kBeginRead), Cached(kCommit), Cached(kRollback));
  if (!tx.began()) return Fail("ListRecords");
  Statement rows(db_,
                 "SELECT r.record_name, r.record_id, r.data_version, coalesce(l.holder_pid, 0) "
                 "FROM data_file_record r LEFT JOIN record_lock l "
                 "ON l.record_name = r.record_name AND l.record_id = r.record_id "
                 "ORDER BY r.record_name, r.record_id");
  Statement props(db_,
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
      hr = ColumnValue(props.get(), 2, static_cast<VARTYPE>(sqlite3_column_int(props.get(), 1)), &v);
      if (FAILED(hr)) break;
      info.properties.push_back(StoredProperty::Take(ColumnText(props.get(), 0), &v));
    }
    if (SUCCEEDED(hr) && prc != SQLITE_DONE) hr = Fail("ListRecords");
    records->push_back(std::move(info));
  }
  if (SUCCEEDED(hr) && !tx.Commit()) hr = Fail("ListRecords");
  return hr;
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
