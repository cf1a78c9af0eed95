// The GUID reader on arbitrary text: ParseGuid, and CLSIDFromString for the braced form. What is
// accepted writes out (StringFromGUID2) as text that reads back to the same GUID, and the two
// readers agree on every braced text of GUID length.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/ComText.h"
#include "platform/Guid.h"
#include "platform/com/ComRuntime.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s: \"%s\"\n", what, text.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A text that is not a GUID may be taken for a program name and looked up; keep that lookup
  // on an empty registry.
  setenv("KESTROVE_REGISTRY", "/nonexistent/kestrove-fuzz/registry.json", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string text(input.c_str());
  GUID parsed{};
  const bool accepted = ParseGuid(text.c_str(), parsed);
  if (accepted) {
    OLECHAR written[39] = {};
    if (StringFromGUID2(parsed, written, 39) != 39) Fail("an accepted GUID does not write in 39 units", text);
    const std::string back = ComUtf8FromOle(written);
    GUID again{};
    if (!ParseGuid(back.c_str(), again) || again != parsed) Fail("StringFromGUID2 does not read back", text);
  }
  if (text.size() == 38 && text.front() == '{') {
    const std::u16string wide = ComOleFromUtf8(text);
    CLSID viaRuntime{};
    const HRESULT hr = CLSIDFromString(wide.c_str(), &viaRuntime);
    if (SUCCEEDED(hr) != accepted || (accepted && viaRuntime != parsed))
      Fail("CLSIDFromString and ParseGuid disagree", text);
  }
  return 0;
}
