#pragma once
// Pieces the benchmarks share around a company file: storing a text property, and the floor of
// reading the request's two values (token and watermark) by key through the SQLite API.

#include <sqlite3.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "hostapp/company/CompanyFile.h"
#include "platform/WinBase.h"
#include "tests/support/BstrVariant.h"

namespace CompanyFloor {

inline constexpr const char* kTokenRecord = "Velmor:NetworkAdapter:RecvPaymentSyncRs";
inline constexpr const char* kWatermarkRecord = "Velmor:BVMS:Recon:Funding";

/// Saves `property` of record `record` (identifier 1) as a text; aborts when it cannot.
inline void StoreText(HostApp::CompanyFile& company, const char* record, const char* property, const char16_t* text) {
  VARIANT value = BstrVariant(text);
  const HostApp::LockHolder holder{GetCurrentProcessId(), "bench"};
  const std::vector<HostApp::StoredProperty> properties{HostApp::StoredProperty(property, value)};
  if (FAILED(company.SaveRecord(record, 1, nullptr, properties, holder))) std::abort();
  VariantClear(&value);
}

/// The keyed read of one property value; null when it cannot be prepared.
inline sqlite3_stmt* PrepareRead(sqlite3* db) {
  sqlite3_stmt* read = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT vartype, value FROM data_file_property "
                     "WHERE record_name = ?1 AND record_id = ?2 AND property_name = ?3",
                     -1, &read, nullptr);
  return read;
}

/// Reads the token and the watermark with `read` (from PrepareRead), each its own statement.
inline void ReadTwoValues(sqlite3_stmt* read) {
  for (const auto& [record, property] :
       {std::pair<const char*, const char*>{kTokenRecord, "token"}, {kWatermarkRecord, "Watermark"}}) {
    sqlite3_bind_text(read, 1, record, -1, SQLITE_STATIC);
    sqlite3_bind_int(read, 2, 1);
    sqlite3_bind_text(read, 3, property, -1, SQLITE_STATIC);
    if (sqlite3_step(read) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_text(read, 1));
    sqlite3_reset(read);
  }
}

}  // namespace CompanyFloor
