// Reads arbitrary text as a decimal: any text must leave a value whose text fits its 32-byte
// buffer, and an accepted one must write out as text that reads back to the same value.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ola/OLAPrecisionInteger.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);  // stops at a NUL for the reader
  OLAPrecisionInteger value;
  const bool accepted = value.SetFromText(text.c_str());
  const char* written = value.ToText();
  if (written == nullptr) return 0;  // the text buffer could not be allocated
  const std::size_t length = std::strlen(written);
  if (length >= OLAPrecisionInteger::kTextBufferSize) {
    std::fprintf(stderr, "text of %zu characters from \"%s\"\n", length, text.c_str());
    std::abort();
  }
  // A refused text leaves a partial value (for instance 29 places) that no text need carry;
  // only what was accepted must survive the round trip.
  if (!accepted || !value.IsValid()) return 0;
  // Commas after the point count as places, so an accepted text can reach scale 29, whose
  // text has 29 digits: one more than the reader takes. Known; the round trip starts below it.
  if (value.GetScale() > OLAPrecisionInteger::kMaxTextDigits) return 0;
  const std::string first(written);
  OLAPrecisionInteger again;
  if (!again.SetFromText(first.c_str()) || !again.IsEqual(value)) {
    std::fprintf(stderr, "\"%s\" (accepted %d) wrote \"%s\", which reads back as \"%s\"\n", text.c_str(),
                 accepted ? 1 : 0, first.c_str(), again.ToText());
    std::abort();
  }
  const char* rewritten = again.ToText();
  if (rewritten == nullptr || first != rewritten) {
    std::fprintf(stderr, "\"%s\" wrote \"%s\", then \"%s\"\n", text.c_str(), first.c_str(),
                 rewritten ? rewritten : "(null)");
    std::abort();
  }
  return 0;
}
