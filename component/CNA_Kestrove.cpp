#include "component/CNA_Kestrove.h"

#include "host/VarnelAccess.h"
#include "ola/OLAHeap.h"
#include "platform/CodePageText.h"
#include "platform/ComError.h"

namespace {

constexpr const char kFundingItem[] = "ReconFundingSyncItem";

bool EqualsIgnoringAsciiCase(const char* text, std::size_t length, const char* name) {
  for (std::size_t i = 0; i < length; ++i) {
    if (name[i] == '\0') return false;
    char a = text[i];
    char b = name[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return name[length] == '\0';
}

}  // namespace

void CNA_Kestrove::ApplyRTypeFilter() {
  m_bAllTypes = 0;
  m_bReconFunding = 0;
  if (m_rType.GetLength() == 0) {
    m_bAllTypes = 1;
    return;
  }
  const char* list = m_rType.GetText();
  const std::size_t length = static_cast<std::size_t>(m_rType.GetLength());
  std::size_t start = 0;
  while (start < length) {
    std::size_t end = start;
    while (end < length && list[end] != ',') ++end;
    if (end > start && EqualsIgnoringAsciiCase(list + start, end - start, kFundingItem)) m_bReconFunding = 1;
    start = end + 1;
  }
}

HRESULT CNA_Kestrove::get_ServiceID(BSTR* pServiceID) {
  if (pServiceID == nullptr) return E_POINTER;
  if (m_bAllTypes == 0 && m_bReconFunding == 0) {
    *pServiceID = nullptr;
    return S_OK;
  }
  return NewTextResult(OLESTR("1002"), pServiceID);
}

HRESULT CNA_Kestrove::get_URL(BSTR* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = nullptr;
  try {
    const Util::TString address = Varnel::VarnelAccess::GetURLAddress("KES.UploadURL");
    const char* text = address.c_str();
    if (text == nullptr || *text == '\0') {
      // An empty address is still an answer: an empty, non-null text. Its one allocation is the
      // final copy into the result, and that failing gives a null text (which the host reads as
      // empty), as for any other address.
      *pVal = SysAllocStringLen(OLESTR(""), 0);
      return S_OK;
    }
    return AnsiTextResult(text, pVal);
  } catch (...) {
    // The configuration service lives in another library; nothing may pass through COM.
    return ComExceptionResult();
  }
}

HRESULT CNA_Kestrove::get_rType(BSTR* pVal) {
  if (pVal == nullptr) return E_POINTER;
  // Every failure, the heap's included, is E_FAIL here; an empty list gives an empty, non-null text.
  return FAILED(BstrFromCodePage(CP_ACP, m_rType.GetText(), m_rType.GetLength(), pVal)) ? E_FAIL : S_OK;
}

HRESULT CNA_Kestrove::put_rType(BSTR newVal) {
  // The list ends at the first NUL (units -1), whatever the BSTR's recorded length says. The ANSI
  // copy comes from the value classes' heap, like the list's own storage.
  char* ansi = nullptr;
  const HRESULT hr = CodePageFromOle(CP_ACP, newVal, -1, [&ansi](std::size_t bytes) {
    return ansi = static_cast<char*>(OLAHeap::Allocate(bytes + 1));
  });
  if (FAILED(hr)) {
    OLAHeap::Release(ansi);
    return E_FAIL;
  }
  // Stored beside the old list first: a list that cannot be held (out of memory, or over 32,766
  // characters) must not leave an empty list behind, which the next BuildXML would read as
  // "all types" and send the request the caller had filtered out.
  OLAString stored;
  const bool kept = stored.SetText(ansi);
  OLAHeap::Release(ansi);
  if (!kept) return E_FAIL;
  m_rType = std::move(stored);
  return S_OK;
}

HRESULT CNA_Kestrove::DispatchCall(INA_Kestrove* self, MEMBERID memid, INVOKEKIND kind, VARIANT* args, UINT argCount,
                                   VARIANT* result) {
  if (memid != 1) return DISP_E_MEMBERNOTFOUND;
  if (kind == INVOKE_PROPERTYGET && argCount == 0) {
    BSTR value = nullptr;
    const HRESULT hr = self->get_rType(&value);
    if (SUCCEEDED(hr)) {
      result->vt = VT_BSTR;
      result->bstrVal = value;
    }
    return hr;
  }
  if (kind == INVOKE_PROPERTYPUT && argCount == 1 && args[0].vt == VT_BSTR) return self->put_rType(args[0].bstrVal);
  return DISP_E_MEMBERNOTFOUND;
}
