#pragma once
// What a failed SQLite call means for the host: its own result for each cause a caller can act
// on, and the reason as text.

#include <string>

#include "platform/WinTypes.h"

struct sqlite3;

namespace HostApp {

/// The host result for an SQLite result code (primary or extended): HOST_E_DISKFULL,
/// HOST_E_READONLY, HOST_E_BUSY, HOST_E_CORRUPT, E_OUTOFMEMORY, else HOST_E_STORAGE.
HRESULT StorageResult(int sqliteCode);
/// "`what`: <SQLite's message> (SQLite result <extended code>[, system error <errno>])" for the last
/// failure on `db`.
std::string StorageReason(sqlite3* db, const char* what);

}  // namespace HostApp
