#pragma once
// OLE Automation values: BSTR, CY, DECIMAL, VARIANT and the functions that manage them.
// Implemented once in the platform library, so every module shares one BSTR allocator.

#include "platform/Unknwn.h"

// On Windows BSTR, VARIANT and their functions are the platform's own (oleaut32), so a module
// shares the one BSTR allocator of the process; the allocation-failure seam is the stand-in's.
#ifdef _WIN32
#include "platform/win/OleAuto.h"
#else
struct IDispatch;

/// BSTR allocation. The block holds a 32-bit byte length, the characters and a NUL.
/// A null BSTR counts as the empty string everywhere.
BSTR SysAllocString(const OLECHAR* psz);
BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui);
BSTR SysAllocStringByteLen(const char* psz, UINT len);
void SysFreeString(BSTR bstrString);
UINT SysStringLen(BSTR pbstr);
UINT SysStringByteLen(BSTR bstr);
/// Replaces *pbstr with a copy of psz (freeing the old one); FALSE when out of memory.
INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
/// Replaces *pbstr with a copy of the first `len` characters of psz; FALSE when out of memory.
INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len);
/// Test seam: let the next `successes` BSTR allocations succeed and fail every one after them
/// (SysAlloc*, SysReAlloc*, and the copies VariantCopy/VariantChangeType make); -1 turns it off.
void SetBstrAllocFailAfter(long successes);

enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  VT_PTR = 26,
  VT_USERDEFINED = 29,
  VT_LPSTR = 30,
  VT_LPWSTR = 31,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
};

/// Currency: a 64-bit integer count of ten-thousandths.
union CY {
  struct {
    std::uint32_t Lo;
    std::int32_t Hi;
  } s;
  std::int64_t int64;
};
static_assert(sizeof(CY) == 8, "CY is 8 bytes");

/// 96-bit unsigned magnitude, sign byte (0x80 = negative) and scale 0-28.
struct DECIMAL {
  USHORT wReserved;
  BYTE scale;
  BYTE sign;
  ULONG Hi32;
  ULONGLONG Lo64;
};
static_assert(sizeof(DECIMAL) == 16, "DECIMAL is 16 bytes");
constexpr BYTE DECIMAL_NEG = 0x80;

struct VARIANT {
  union {
    struct {
      VARTYPE vt;
      WORD wReserved1;
      WORD wReserved2;
      WORD wReserved3;
      union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        char cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        void* byref;
        // A user-defined record: its data and its record information (two pointers, which
        // is what makes the platform's 64-bit VARIANT 24 bytes).
        struct {
          void* pvRecord;
          IUnknown* pRecInfo;
        } brecVal;
      };
    };
    DECIMAL decVal;
  };
};
// 16 bytes on 32-bit Windows; the value union widens with the pointer on 64-bit builds.
static_assert(sizeof(VARIANT) == (sizeof(void*) == 4 ? 16 : 24), "VARIANT layout");
using VARIANTARG = VARIANT;

void VariantInit(VARIANT* pvarg);
/// Frees what the value owns (BSTR, interface reference) and leaves it VT_EMPTY.
HRESULT VariantClear(VARIANT* pvarg);
/// Deep copy: a new BSTR, an AddRef'ed interface. Clears the destination first.
HRESULT VariantCopy(VARIANT* pvargDest, const VARIANT* pvargSrc);
/// The platform's coercion rules; dest may equal src (converted in place).
/// VariantChangeType flags.
constexpr USHORT VARIANT_NOVALUEPROP = 0x01;
constexpr USHORT VARIANT_ALPHABOOL = 0x02;
constexpr USHORT VARIANT_NOUSEROVERRIDE = 0x04;
constexpr USHORT VARIANT_LOCALBOOL = 0x10;
/// Locale identifiers for VariantChangeTypeEx; the stand-in formats every locale as en-US.
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
constexpr LCID LOCALE_INVARIANT = 0x007F;
HRESULT VariantChangeType(VARIANT* pvargDest, const VARIANT* pvarSrc, USHORT wFlags, VARTYPE vt);
HRESULT VariantChangeTypeEx(VARIANT* pvargDest, const VARIANT* pvarSrc, LCID lcid, USHORT wFlags, VARTYPE vt);
#endif  // _WIN32
