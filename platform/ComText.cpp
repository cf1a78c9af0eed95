#include "platform/ComText.h"

#include <climits>

#include "platform/CodePage.h"

std::string ComUtf8FromOle(const OLECHAR* text) {
  if (text == nullptr) return {};
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  return ComUtf8FromOle(std::u16string_view(text, n));
}

// Both directions are the code page functions' UTF-8: one conversion for the whole library.
std::string ComUtf8FromOle(std::u16string_view text) {
  if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX / 3)) return {};
  const int units = static_cast<int>(text.size());
  std::string out(text.size() * 3, '\0');
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), units, &out[0], static_cast<int>(out.size()), nullptr, nullptr);
  out.resize(bytes > 0 ? static_cast<std::size_t>(bytes) : 0);
  return out;
}

std::u16string ComOleFromUtf8(std::string_view text) {
  if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return {};
  const int bytes = static_cast<int>(text.size());
  std::u16string out(text.size(), u'\0');
  const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), bytes, &out[0], static_cast<int>(out.size()));
  out.resize(units > 0 ? static_cast<std::size_t>(units) : 0);
  return out;
}
