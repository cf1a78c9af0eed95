#include "tools/CommandText.h"

#include <cstdint>
#include <cstdio>

#include "platform/CodePageText.h"
#include "platform/ComText.h"

namespace KestroveTool {

std::optional<std::string> Utf8FromBstr(BSTR text) {
  if (text == nullptr) return std::nullopt;
  std::string out;
  CodePageFromOle(CP_UTF8, text, static_cast<int>(SysStringLen(text)), &out);
  return out;
}

std::string AnsiFromUtf8(const std::string& text) {
  const std::u16string wide = ComOleFromUtf8(text);
  std::string out;
  CodePageFromOle(CP_ACP, wide.data(), static_cast<int>(wide.size()), &out);
  return out;
}

std::string HexResult(HRESULT hr) {
  if (hr == 0) return "0";
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(static_cast<std::uint32_t>(hr)));
  return text;
}

}  // namespace KestroveTool
