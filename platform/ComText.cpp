/*
 * Converts between UTF-16 and UTF-8 through the code page functions, giving an empty string for
 * input too long for their int lengths.
 */
#include "platform/ComText.h"

#include <climits>

#include "platform/CodePageText.h"

std::string ComUtf8FromOle(const OLECHAR* text) {
  if (text == nullptr) return {};
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  return ComUtf8FromOle(std::basic_string_view<OLECHAR>(text, n));
}

// Both directions are the code page functions' UTF-8: one conversion for the whole library.
std::string ComUtf8FromOle(std::basic_string_view<OLECHAR> text) {
  std::string out;
  if (text.size() <= static_cast<std::size_t>(INT_MAX))
    CodePageFromOle(CP_UTF8, text.data(), static_cast<int>(text.size()), &out);
  return out;
}

std::basic_string<OLECHAR> ComOleFromUtf8(std::string_view text) {
  if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return {};
  const int bytes = static_cast<int>(text.size());
  // One unit per byte is always enough: a four-byte sequence needs two units, shorter ones need
  // one. The excess is trimmed below, and a failed conversion leaves nothing.
  std::basic_string<OLECHAR> out(text.size(), OLECHAR(0));
  const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), bytes, &out[0], static_cast<int>(out.size()));
  out.resize(units > 0 ? static_cast<std::size_t>(units) : 0);
  return out;
}
