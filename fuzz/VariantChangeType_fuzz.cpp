// VariantChangeType from arbitrary text to every numeric, date, boolean and text type, with each
// set of flags. A converted value must write back as text that converts again to a value writing
// the same text (the text form is stable after one round), and a failed conversion must leave the
// destination as it was. Leaks (ASan) and undefined arithmetic (UBSan) stop the run.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ComText.h"
#include "platform/OleAuto.h"

namespace {

const VARTYPE kTypes[] = {VT_I2,  VT_I4,  VT_R4,  VT_R8, VT_CY,  VT_DATE, VT_BOOL, VT_DECIMAL, VT_I1,
                          VT_UI1, VT_UI2, VT_UI4, VT_I8, VT_UI8, VT_INT,  VT_UINT, VT_BSTR,    VT_ERROR};
const USHORT kFlags[] = {0, VARIANT_ALPHABOOL, VARIANT_LOCALBOOL, VARIANT_NOUSEROVERRIDE,
                         VARIANT_ALPHABOOL | VARIANT_LOCALBOOL};

std::string Text(const VARIANT& v) {
  return v.vt == VT_BSTR ? ComUtf8FromOle(std::u16string_view(v.bstrVal, SysStringLen(v.bstrVal))) : "(not text)";
}

[[noreturn]] void Fail(const char* what, const std::string& input, VARTYPE vt, USHORT flags, const std::string& a,
                       const std::string& b) {
  std::fprintf(stderr, "%s: \"%s\" to type %d, flags %d: \"%s\" / \"%s\"\n", what, input.c_str(), vt, flags, a.c_str(),
               b.c_str());
  std::abort();
}

// `from` converted to `vt`, then back to text.
HRESULT ThereAndBack(const VARIANT& from, VARTYPE vt, USHORT flags, VARIANT* value, VARIANT* text) {
  HRESULT hr = VariantChangeType(value, &from, flags, vt);
  if (FAILED(hr)) return hr;
  return VariantChangeType(text, value, flags, VT_BSTR);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const VARTYPE vt = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
  const USHORT flags = kFlags[(data[0] / 32) % (sizeof kFlags / sizeof kFlags[0])];
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::u16string wide = ComOleFromUtf8(input);

  VARIANT source;
  VariantInit(&source);
  source.vt = VT_BSTR;
  source.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  if (source.bstrVal == nullptr) return 0;

  VARIANT value, text, value2, text2;
  VariantInit(&value);
  VariantInit(&text);
  VariantInit(&value2);
  VariantInit(&text2);
  value.vt = VT_I4;
  value.lVal = 12345;
  const HRESULT hr = VariantChangeType(&value, &source, flags, vt);
  if (FAILED(hr)) {
    if (value.vt != VT_I4 || value.lVal != 12345)
      Fail("a failed conversion changed the destination", input, vt, flags, "", "");
  } else if (SUCCEEDED(VariantChangeType(&text, &value, flags, VT_BSTR))) {
    if (FAILED(ThereAndBack(text, vt, flags, &value2, &text2)))
      Fail("the text of a converted value does not convert again", input, vt, flags, Text(text), "");
    if (Text(text) != Text(text2)) Fail("the text form is not stable", input, vt, flags, Text(text), Text(text2));
  }
  // The same conversion in place must give the same value.
  VARIANT inPlace;
  VariantInit(&inPlace);
  if (SUCCEEDED(VariantCopy(&inPlace, &source)) && SUCCEEDED(VariantChangeType(&inPlace, &inPlace, flags, vt))) {
    VARIANT a, b;
    VariantInit(&a);
    VariantInit(&b);
    if (SUCCEEDED(VariantChangeType(&a, &inPlace, flags, VT_BSTR)) &&
        SUCCEEDED(VariantChangeType(&b, &value, flags, VT_BSTR)) && Text(a) != Text(b))
      Fail("converting in place differs", input, vt, flags, Text(a), Text(b));
    VariantClear(&a);
    VariantClear(&b);
  }
  VariantClear(&inPlace);
  VariantClear(&source);
  VariantClear(&value);
  VariantClear(&text);
  VariantClear(&value2);
  VariantClear(&text2);
  return 0;
}
