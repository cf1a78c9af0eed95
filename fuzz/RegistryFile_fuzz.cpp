// The registry file reader on arbitrary bytes. A refused text gives a reason; an accepted one
// writes out (or is refused with a reason) as a file that reads back to the same tree and writes
// out again byte for byte. Deep nesting, texts that are not UTF-8 and names that differ only in
// case are all within reach of the input.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/com/RegistryFileFormat.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& text, const std::string& detail) {
  std::fprintf(stderr, "%s\ninput: %s\n%s\n", what, text.c_str(), detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  RegistryKey root;
  std::string error;
  if (!RegistryParse(text, &root, &error)) {
    if (error.empty()) Fail("a refused file gives no reason", text, "");
    return 0;
  }
  const std::string file = RegistrySerialize(root, &error);
  if (file.empty()) Fail("a tree read from a file cannot be written", text, error);
  RegistryKey back;
  if (!RegistryParse(file, &back, &error)) Fail("a written file does not read back", text, error + "\n" + file);
  if (back != root) Fail("a written file reads back as another tree", text, file);
  if (RegistrySerialize(back) != file) Fail("writing is not stable", text, file);
  return 0;
}
