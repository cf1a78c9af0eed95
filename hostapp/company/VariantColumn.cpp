/*
 * Converts VARIANTs to SQLite parameters and columns back to VARIANTs. The column does not record
 * the VARTYPE: booleans, currency and all integer types become plain SQLite integers, so the
 * caller has to keep the type and pass it to ColumnVariant. IsStorableVarType, BindVariant and
 * ColumnVariant accept the same set of types, and a type added to one has to be added to the
 * others.
 */
#include "hostapp/company/VariantColumn.h"

#include <sqlite3.h>

#include <cstdint>

#include "host/HostClassIds.h"

namespace HostApp {

namespace {

// DECIMAL as a 14-byte blob: scale, sign, Hi32 (little-endian), Lo64 (little-endian).
void PackDecimal(const DECIMAL& d, unsigned char out[14]) {
  // For example, 12.34 has scale 2, sign 0 and Lo64 1234 (0x4D2), so bytes 6 and 7 hold D2 and 04.
  // Shifting instead of copying memory keeps the layout independent of the machine's byte order.
  out[0] = d.scale;
  out[1] = d.sign;
  for (int i = 0; i < 4; ++i) out[2 + i] = static_cast<unsigned char>(d.Hi32 >> (8 * i));
  for (int i = 0; i < 8; ++i) out[6 + i] = static_cast<unsigned char>(d.Lo64 >> (8 * i));
}

bool UnpackDecimal(const unsigned char* in, int size, DECIMAL* d) {
  // A NULL column arrives here as a null pointer; `d` is left untouched on failure.
  if (in == nullptr || size != 14) return false;
  *d = DECIMAL{};
  d->scale = in[0];
  d->sign = in[1];
  // The bytes are OR-ed in, which relies on the zeroed DECIMAL above.
  for (int i = 0; i < 4; ++i) d->Hi32 |= static_cast<ULONG>(in[2 + i]) << (8 * i);
  for (int i = 0; i < 8; ++i) d->Lo64 |= static_cast<ULONGLONG>(in[6 + i]) << (8 * i);
  return true;
}

}  // namespace

// Array and by-reference types carry extra flag bits, match no case and are refused.
bool IsStorableVarType(VARTYPE vt) {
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

bool BindVariant(sqlite3_stmt* s, int index, const VARIANT& v) {
  switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL:
      // Both types become SQL NULL; only the VARTYPE kept by the caller tells them apart on
      // reading.
      sqlite3_bind_null(s, index);
      return true;
    case VT_I1:
      // Whether plain char is signed depends on the platform; the cast keeps -1 from being stored
      // as 255.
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
      // VARIANT_TRUE is stored as -1, not 1, and comes back unchanged.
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
      // Currency is stored as its scaled integer, 1.5 as 15000, so no rounding occurs.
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
      // A null BSTR means an empty string in COM, so it is stored as empty text and not as NULL;
      // it reads back as an allocated empty BSTR.
      if (v.bstrVal == nullptr) {
        sqlite3_bind_text(s, index, "", 0, SQLITE_STATIC);
      } else {
        // SQLite wants the length in bytes, not characters. It takes its own copy, so the caller
        // may clear the VARIANT before the statement runs.
        sqlite3_bind_text16(s, index, v.bstrVal, static_cast<int>(SysStringByteLen(v.bstrVal)), SQLITE_TRANSIENT);
      }
      return true;
    case VT_DECIMAL: {
      unsigned char blob[14];
      PackDecimal(v.decVal, blob);
      // The array ends with this block, so SQLite must copy it.
      sqlite3_bind_blob(s, index, blob, sizeof blob, SQLITE_TRANSIENT);
      return true;
    }
    default:
      return false;
  }
}

// Overwrites `out` without clearing it, so it must not own a value on entry. The type is set last;
// on failure `out->vt` keeps what the caller put there.
HRESULT ColumnVariant(sqlite3_stmt* s, int col, VARTYPE vt, VARIANT* out) {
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
      // Undoes the cast made when binding: 18446744073709551615 is stored as -1 and returns as
      // itself.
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
      // Asked for after the text call, because that call may convert the value and the size must
      // describe the UTF-8 form.
      const int narrowBytes = sqlite3_column_bytes(s, col);
      bool ascii = narrow != nullptr;
      // A single byte of 0x80 or above sends the whole text down the UTF-16 path, as does a NULL
      // column, which ends as an empty BSTR.
      for (int k = 0; ascii && k < narrowBytes; ++k) ascii = narrow[k] < 0x80;
      if (ascii) {
        // Each ASCII byte becomes one UTF-16 unit, so the byte count is also the character count.
        // The null source leaves the buffer for the loop to fill; the terminator is already in
        // place.
        out->bstrVal = SysAllocStringLen(nullptr, static_cast<UINT>(narrowBytes));
        if (out->bstrVal == nullptr) return E_OUTOFMEMORY;
        for (int k = 0; k < narrowBytes; ++k) out->bstrVal[k] = narrow[k];
        break;
      }
      const void* text = sqlite3_column_text16(s, col);
      const int bytes = sqlite3_column_bytes16(s, col);
      // The size is in bytes and the allocation in 16-bit units: "é" gives 2 bytes, hence length
      // 1.
      out->bstrVal = SysAllocStringLen(static_cast<const OLECHAR*>(text), static_cast<UINT>(bytes / 2));
      if (out->bstrVal == nullptr) return E_OUTOFMEMORY;
      break;
    }
    case VT_DECIMAL: {
      DECIMAL d{};
      if (!UnpackDecimal(static_cast<const unsigned char*>(sqlite3_column_blob(s, col)), sqlite3_column_bytes(s, col),
                         &d))
        return HOST_E_CORRUPT;
      out->decVal = d;  // overwrites vt; set below
      break;
    }
    default:
      return HOST_E_CORRUPT;
  }
  out->vt = vt;
  return S_OK;
}

std::string ColumnText(sqlite3_stmt* s, int col) {
  const unsigned char* text = sqlite3_column_text(s, col);
  // Takes the length from SQLite instead of searching for a terminator; a NULL column gives an
  // empty string.
  return text != nullptr
             ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(s, col)))
             : std::string();
}

}  // namespace HostApp
