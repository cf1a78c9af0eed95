#pragma once
// The column form of VARIANT values in the company file: each storable type with the SQLite
// value that holds it (the README's schema lists them). The type itself is stored beside the
// value, so a read knows which form to expect.

#include <string>

#include "platform/OleAuto.h"

struct sqlite3_stmt;

namespace HostApp {

/// Whether a value of type `vt` can be stored (the scalar automation types, BSTR and DECIMAL).
bool IsStorableVarType(VARTYPE vt);
/// Binds `value` at parameter `index` of `s` in the column form of its type; false (nothing
/// bound) for a type that cannot be stored.
bool BindVariant(sqlite3_stmt* s, int index, const VARIANT& value);
/// Reads column `col` of the current row of `s` as a value of type `vt` into the empty `out`.
/// S_OK; E_OUTOFMEMORY; HOST_E_CORRUPT when the type is unknown or the stored form does not fit it
/// (`out` then stays empty).
HRESULT ColumnVariant(sqlite3_stmt* s, int col, VARTYPE vt, VARIANT* out);
/// Column `col` of the current row as UTF-8 text ("" for NULL).
std::string ColumnText(sqlite3_stmt* s, int col);

}  // namespace HostApp
