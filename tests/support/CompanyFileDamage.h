#pragma once
// Damages a company file behind the host's back, as a failing disk would: the last 500 bytes of
// the properties table's first page, where the page keeps its rows, are overwritten. The file's
// log is folded into it first, so no newer copy of the page in the log hides the damage. False
// when the file could not be read.

#include <sqlite3.h>

#include <fstream>
#include <string>

inline bool DamageCompanyFile(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
  sqlite3_stmt* root = nullptr;
  int page = 0;
  int pageSize = 0;
  if (sqlite3_prepare_v2(db,
                         "SELECT rootpage, page_size FROM sqlite_schema, pragma_page_size "
                         "WHERE name = 'data_file_property'",
                         -1, &root, nullptr) == SQLITE_OK &&
      sqlite3_step(root) == SQLITE_ROW) {
    page = sqlite3_column_int(root, 0);
    pageSize = sqlite3_column_int(root, 1);
  }
  sqlite3_finalize(root);
  const bool folded = sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  if (!folded || page < 2 || pageSize < 1024) return false;
  std::fstream raw(path, std::ios::in | std::ios::out | std::ios::binary);
  raw.seekp(static_cast<std::streamoff>(page) * pageSize - 500);
  raw << std::string(500, '\x55');
  return static_cast<bool>(raw);
}
