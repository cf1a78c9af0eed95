#include "hostapp/company/CompanyFileCreation.h"

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "host/HostClassIds.h"
#include "hostapp/company/CompanyFile.h"
#include "hostapp/company/SqlStatement.h"
#include "hostapp/company/StorageResult.h"

namespace HostApp {

namespace fs = std::filesystem;

namespace {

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

std::string RandomHex(int bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (int i = 0; i < bytes; ++i) {
    unsigned char b = 0;
    sqlite3_randomness(1, &b);
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// A random (version 4) GUID in braces: the version nibble and the variant bits say so.
std::string NewCompanyId() {
  std::string hex = RandomHex(16);
  hex[12] = '4';
  hex[16] = "89AB"[std::stoi(hex.substr(16, 1), nullptr, 16) & 3];
  return "{" + hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20, 12) + "}";
}

void RemoveQuietly(const std::string& path) {
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(fs::u8path(path + suffix), ec);
}

// Builds a whole company file at `temp` (which must not exist) and closes it. The write-ahead
// log is not kept for it: closing folds the log into the file and removes it.
HRESULT BuildCompanyFile(const std::string& temp, const std::string& uid, std::string* error) {
  sqlite3* db = nullptr;
  int rc =
      sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_extended_result_codes(db, 1);
    rc = sqlite3_exec(db, "PRAGMA journal_mode = WAL; BEGIN", nullptr, nullptr, nullptr);
  }
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) {
    SqlStatement insert(db, "INSERT INTO company (id, unique_id) VALUES (1, ?1)");
    if (insert.ok()) insert.Text(1, uid);
    rc = insert.ok() ? insert.Step() : sqlite3_errcode(db);
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  if (rc == SQLITE_OK) {
    const std::string stamp = "PRAGMA application_id = " + std::to_string(CompanyFile::kApplicationId) +
                              "; PRAGMA user_version = " + std::to_string(CompanyFile::kSchemaVersion) + "; COMMIT";
    rc = sqlite3_exec(db, stamp.c_str(), nullptr, nullptr, nullptr);
  }
  HRESULT hr = S_OK;
  if (rc != SQLITE_OK) {
    hr = StorageResult(sqlite3_extended_errcode(db));
    *error = StorageReason(db, "cannot create the file");
  }
  if (sqlite3_close(db) != SQLITE_OK && SUCCEEDED(hr)) {
    hr = HOST_E_STORAGE;
    *error = "cannot close the new file";
  }
  return hr;
}

}  // namespace

bool CompanyFileExists(const std::string& path) {
  sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  int exists = 0;
  return vfs != nullptr && vfs->xAccess(vfs, path.c_str(), SQLITE_ACCESS_EXISTS, &exists) == SQLITE_OK && exists != 0;
}

HRESULT CreateCompanyFile(const std::string& path, const std::string& uniqueId, std::string* error) {
  const std::string temp = path + "-new-" + RandomHex(8);
  HRESULT hr = BuildCompanyFile(temp, uniqueId.empty() ? NewCompanyId() : uniqueId, error);
  if (SUCCEEDED(hr)) {
    // A log left beside the name by an earlier file (removed without it) would be read as the
    // new file's own and lay the old file's pages over it: removed first, while there is still
    // no file of that name for anyone to be using it with.
    std::error_code ec;
    if (!CompanyFileExists(path))
      for (const char* suffix : {"-wal", "-shm"}) fs::remove(fs::u8path(path + suffix), ec);
    fs::create_hard_link(fs::u8path(temp), fs::u8path(path), ec);
    if (ec == std::errc::file_exists) {
      hr = S_FALSE;
    } else if (ec) {
      // A file system without hard links: moved instead, which could replace a file made in the
      // instant since the check, so only when there is still none.
      std::error_code moved;
      if (!CompanyFileExists(path)) fs::rename(fs::u8path(temp), fs::u8path(path), moved);
      if (CompanyFileExists(path)) {
        hr = moved ? S_FALSE : S_OK;
      } else {
        hr = HOST_E_STORAGE;
        *error = "cannot put the new file in place: " + ec.message();
      }
    }
  }
  RemoveQuietly(temp);
  return hr;
}

}  // namespace HostApp
