#include "platform/OleAuto.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/VariantTypes.h"

namespace {

// Bytes before the characters: the 32-bit byte length.
constexpr std::size_t kPrefix = sizeof(std::uint32_t);
static_assert(kPrefix == 4, "the BSTR length prefix is 32 bits");

std::atomic<long> gAllocsLeft{-1};

// The one gate every BSTR allocation passes, so the failure seam covers all of them.
bool AllocationAllowed() {
  long left = gAllocsLeft.load();
  while (left >= 0) {
    if (left == 0) return false;
    if (gAllocsLeft.compare_exchange_weak(left, left - 1)) return true;
  }
  return true;
}

// A block for `bytes` bytes of text: prefix, text, and a 16-bit NUL. Null when too large or when
// the seam refuses. The text bytes are left for the caller to fill.
BSTR AllocateBytes(std::size_t bytes) {
  if (bytes > 0xFFFFFFFFu - kPrefix - sizeof(OLECHAR)) return nullptr;
  if (!AllocationAllowed()) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR)));
  if (block == nullptr) return nullptr;
  const std::uint32_t length = static_cast<std::uint32_t>(bytes);
  std::memcpy(block, &length, kPrefix);
  block[kPrefix + bytes] = 0;
  block[kPrefix + bytes + 1] = 0;
  return reinterpret_cast<BSTR>(block + kPrefix);
}

std::uint32_t ByteLength(BSTR bstr) {
  std::uint32_t length;
  std::memcpy(&length, reinterpret_cast<const unsigned char*>(bstr) - kPrefix, kPrefix);
  return length;
}

std::size_t Length(const OLECHAR* text) {
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

bool OwnsNothing(VARTYPE vt) { return (vt & VT_BYREF) != 0; }

bool IsValidType(VARTYPE vt) {
  if (vt & VT_BYREF) {
    const VARTYPE base = static_cast<VARTYPE>(vt & ~VT_BYREF);
    return base == VT_VARIANT || (base != VT_EMPTY && base != VT_NULL && IsVariantValueType(base));
  }
  return IsVariantValueType(vt);
}

}  // namespace

void SetBstrAllocFailAfter(long successes) { gAllocsLeft.store(successes < 0 ? -1 : successes); }

BSTR SysAllocString(const OLECHAR* psz) {
  if (psz == nullptr) return nullptr;
  const std::size_t n = Length(psz);
  if (n > 0x7FFFFFFFu) return nullptr;
  return SysAllocStringLen(psz, static_cast<UINT>(n));
}

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
  const std::size_t bytes = std::size_t(ui) * sizeof(OLECHAR);
  if (bytes / sizeof(OLECHAR) != ui || bytes > 0xFFFFFFFFu) return nullptr;
  BSTR s = AllocateBytes(bytes);
  if (s == nullptr) return nullptr;
  // The platform leaves the characters of SysAllocStringLen(NULL, n) undefined; zeroing them
  // makes a forgotten fill-in show as an empty text instead of garbage.
  if (strIn != nullptr)
    std::memmove(s, strIn, bytes);
  else
    std::memset(s, 0, bytes);
  return s;
}

BSTR SysAllocStringByteLen(const char* psz, UINT len) {
  BSTR s = AllocateBytes(len);
  if (s == nullptr) return nullptr;
  if (psz != nullptr)
    std::memcpy(s, psz, len);
  else
    std::memset(s, 0, len);
  return s;
}

void SysFreeString(BSTR bstrString) {
  if (bstrString == nullptr) return;
  std::free(reinterpret_cast<unsigned char*>(bstrString) - kPrefix);
}

UINT SysStringLen(BSTR pbstr) { return pbstr == nullptr ? 0 : ByteLength(pbstr) / sizeof(OLECHAR); }

UINT SysStringByteLen(BSTR bstr) { return bstr == nullptr ? 0 : ByteLength(bstr); }

INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
  if (pbstr == nullptr) return FALSE;
  if (psz == nullptr) {
    SysFreeString(*pbstr);
    *pbstr = nullptr;
    return TRUE;
  }
  const std::size_t n = Length(psz);
  if (n > 0x7FFFFFFFu) return FALSE;
  return SysReAllocStringLen(pbstr, psz, static_cast<UINT>(n));
}

INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) {
  if (pbstr == nullptr) return FALSE;
  // The new text may lie inside the old string, so the old one is freed only after the copy.
  BSTR fresh = SysAllocStringLen(psz, len);
  if (fresh == nullptr) return FALSE;
  SysFreeString(*pbstr);
  *pbstr = fresh;
  return TRUE;
}

void VariantInit(VARIANT* pvarg) {
  if (pvarg == nullptr) return;
  pvarg->vt = VT_EMPTY;
  pvarg->wReserved1 = pvarg->wReserved2 = pvarg->wReserved3 = 0;
}

HRESULT VariantClear(VARIANT* pvarg) {
  if (pvarg == nullptr) return E_INVALIDARG;
  if (!IsValidType(pvarg->vt)) return DISP_E_BADVARTYPE;
  if (!OwnsNothing(pvarg->vt)) {
    switch (pvarg->vt) {
      case VT_BSTR:
        SysFreeString(pvarg->bstrVal);
        break;
      case VT_UNKNOWN:
      case VT_DISPATCH:
        // IDispatch derives from IUnknown alone, so both share the pointer and its Release.
        if (pvarg->punkVal != nullptr) pvarg->punkVal->Release();
        break;
      default:
        break;
    }
  }
  pvarg->vt = VT_EMPTY;
  pvarg->wReserved1 = pvarg->wReserved2 = pvarg->wReserved3 = 0;
  return S_OK;
}

HRESULT VariantCopy(VARIANT* pvargDest, const VARIANT* pvargSrc) {
  if (pvargDest == nullptr || pvargSrc == nullptr) return E_INVALIDARG;
  if (pvargDest == pvargSrc) return S_OK;
  if (!IsValidType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  VARIANT copy = *pvargSrc;
  if (pvargSrc->vt == VT_BSTR && pvargSrc->bstrVal != nullptr) {
    copy.bstrVal =
        SysAllocStringByteLen(reinterpret_cast<const char*>(pvargSrc->bstrVal), SysStringByteLen(pvargSrc->bstrVal));
    if (copy.bstrVal == nullptr) return E_OUTOFMEMORY;
  } else if ((pvargSrc->vt == VT_UNKNOWN || pvargSrc->vt == VT_DISPATCH) && pvargSrc->punkVal != nullptr) {
    pvargSrc->punkVal->AddRef();
  }
  const HRESULT hr = VariantClear(pvargDest);
  if (FAILED(hr)) {
    VariantClear(&copy);
    return hr;
  }
  *pvargDest = copy;
  return S_OK;
}
