// The response-type filter behind rType on arbitrary UTF-16 lists, against a plain model of its
// rule: an empty list selects every type; otherwise the funding request is selected when one
// comma-separated item equals "ReconFundingSyncItem" without regard to ASCII case. The list read
// back must store again as itself.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "component/CNA_Kestrove.h"
#include "platform/CComPtr.h"
#include "platform/OleAuto.h"
#include "platform/com/ComObject.h"

namespace {

bool ModelSelectsFunding(const std::u16string& list) {
  static const std::string kItem = "reconfundingsyncitem";
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(u',', start);
    if (end == std::u16string::npos) end = list.size();
    if (end - start == kItem.size()) {
      bool same = true;
      for (std::size_t i = 0; i < kItem.size() && same; ++i) {
        char16_t c = list[start + i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        same = c == static_cast<char16_t>(kItem[i]);
      }
      if (same) return true;
    }
    start = end + 1;
  }
  return false;
}

[[noreturn]] void Fail(const char* what, const std::u16string& list) {
  std::fprintf(stderr, "%s; list of %zu units:", what, list.size());
  for (const char16_t c : list) std::fprintf(stderr, " %04x", static_cast<unsigned>(c));
  std::fprintf(stderr, "\n");
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::u16string units;
  for (std::size_t i = 0; i + 1 < size; i += 2) units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  // The list ends at its first NUL, whatever the BSTR's length says.
  const std::u16string list = units.substr(0, units.find(u'\0'));

  CComPtr<INA_Kestrove> holder;
  if (FAILED(ComCreateObject<CNA_Kestrove>(&holder.p))) return 0;
  auto* object = static_cast<CNA_Kestrove*>(holder.p);
  BSTR given = SysAllocStringLen(units.data(), static_cast<UINT>(units.size()));
  if (given == nullptr) return 0;
  const HRESULT stored = object->put_rType(given);
  SysFreeString(given);
  if (FAILED(stored)) return 0;
  object->ApplyRTypeFilter();
  const bool empty = list.empty();
  if (object->AllTypes() != (empty ? 1 : 0)) Fail("the all-types flag differs from the model", list);
  // Characters outside the ANSI code page become "?", which is neither a comma nor a letter, so
  // the model may look at the UTF-16 list directly.
  if (object->ReconFunding() != (!empty && ModelSelectsFunding(list) ? 1 : 0))
    Fail("the funding flag differs from the model", list);

  BSTR first = nullptr;
  if (FAILED(object->get_rType(&first))) return 0;
  if (FAILED(object->put_rType(first))) {
    SysFreeString(first);
    return 0;
  }
  BSTR second = nullptr;
  if (SUCCEEDED(object->get_rType(&second))) {
    if (SysStringLen(first) != SysStringLen(second) ||
        std::u16string(first, SysStringLen(first)) != std::u16string(second, SysStringLen(second)))
      Fail("the list read back does not store as itself", list);
  }
  SysFreeString(first);
  SysFreeString(second);
  return 0;
}
