#include "hostapp/company/StorageResult.h"

#include <sqlite3.h>

#include <cerrno>

#include "host/HostClassIds.h"

namespace HostApp {

HRESULT StorageResult(int sqliteCode) {
  switch (sqliteCode & 0xFF) {
    case SQLITE_FULL:
      return HOST_E_DISKFULL;
    case SQLITE_READONLY:
      return HOST_E_READONLY;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return HOST_E_BUSY;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return HOST_E_CORRUPT;
    case SQLITE_NOMEM:
      return E_OUTOFMEMORY;
    default:
      return HOST_E_STORAGE;
  }
}

std::string StorageReason(sqlite3* db, const char* what) {
  if (db == nullptr) return std::string(what) + ": out of memory";
  const int code = sqlite3_extended_errcode(db);
  // SQLite says "unable to open database file" whatever the cause; a process out of descriptors
  // must hear that instead, or it looks for the fault in the file.
  const int lack = sqlite3_system_errno(db);
  if (lack == EMFILE || lack == ENFILE) return std::string(what) + ": too many open files";
  std::string text = std::string(what) + ": " + sqlite3_errmsg(db) + " (SQLite result " + std::to_string(code);
  // The operating system's own error number tells a missing folder from a denied one, which
  // SQLite's message ("unable to open database file", "disk I/O error") does not.
  const int system = sqlite3_system_errno(db);
  if (system != 0) text += ", system error " + std::to_string(system);
  return text + ")";
}

}  // namespace HostApp
