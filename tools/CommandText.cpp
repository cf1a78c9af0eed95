/*
 * Converts text between UTF-8 and the forms the COM side takes, and tells in advance whether a
 * text would survive the trip. WhyNotStorable is meant to run before a conversion such as
 * AnsiFromUtf8, which reports no loss to its caller. Its tests build on each other: the length
 * must fit an int before the decoder is called, and the text must decode before its units can be
 * counted or tried against the ANSI code page.
 */
#include "tools/CommandText.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/CodePageText.h"
#include "platform/ComText.h"

namespace KestroveTool {

std::optional<std::string> Utf8FromBstr(BSTR text) {
  if (text == nullptr) return std::nullopt;
  std::string out;
  // The length comes from the BSTR itself, so characters after an embedded null are kept.
  CodePageFromOle(CP_UTF8, text, static_cast<int>(SysStringLen(text)), &out);
  return out;
}

std::string AnsiFromUtf8(const std::string& text) {
  const std::basic_string<OLECHAR> wide = ComOleFromUtf8(text);
  std::string out;
  CodePageFromOle(CP_ACP, wide.data(), static_cast<int>(wide.size()), &out);
  return out;
}

std::string WhyNotStorable(const std::string& text, const std::string& what, bool ansi) {
  // Empty text is storable, and must leave here: the decoder returns 0 for a zero length, which
  // would read as invalid UTF-8 below.
  if (text.empty()) return std::string();
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) return what + " is too long";
  const int bytes = static_cast<int>(text.size());
  // With no output buffer the call only counts the UTF-16 units; the flag makes malformed bytes
  // fail instead of being replaced.
  const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), bytes, nullptr, 0);
  if (units <= 0) return what + " is not valid UTF-8 text";
  // The limit is in UTF-16 units, so a character outside the basic plane costs two: 16,384 of them
  // make 32,768 units and are refused.
  if (static_cast<std::size_t>(units) > kMaxComponentText)
    return what + " is " + std::to_string(units) + " characters long, over the component's limit of 32,766";
  if (!ansi) return std::string();
  std::basic_string<OLECHAR> wide(static_cast<std::size_t>(units), OLECHAR(0));
  MultiByteToWideChar(CP_UTF8, 0, text.data(), bytes, wide.data(), units);
  // Two counters run: `at` steps through UTF-16 units, `position` through characters as the user
  // counts them, from 1.
  for (std::size_t at = 0, position = 1; at < wide.size(); ++position) {
    // One character: a surrogate pair counts as one.
    const bool pair = at + 1 < wide.size() && wide[at] >= 0xD800 && wide[at] <= 0xDBFF && wide[at + 1] >= 0xDC00 &&
                      wide[at + 1] <= 0xDFFF;
    const int length = pair ? 2 : 1;
    char ansiText[4];
    BOOL usedDefault = FALSE;
    // Converting one character at a time ties usedDefault to that character, so the message can
    // name it and its position.
    WideCharToMultiByte(CP_ACP, 0, wide.data() + at, length, ansiText, sizeof ansiText, nullptr, &usedDefault);
    if (usedDefault) {
      // Rebuilds the code point from a pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      const char32_t code = pair ? 0x10000 + ((wide[at] - 0xD800) << 10) + (wide[at + 1] - 0xDC00) : wide[at];
      char codeText[16];
      std::snprintf(codeText, sizeof codeText, "U+%04X", static_cast<unsigned>(code));
      return what + " holds '" + ComUtf8FromOle(std::basic_string_view<OLECHAR>(wide.data() + at, length)) + "' (" +
             codeText + ") at character " + std::to_string(position) +
             ", which the ANSI code page (Windows-1252) lacks: the component would store it as '?'";
    }
    at += static_cast<std::size_t>(length);
  }
  return std::string();
}

std::string HexResult(HRESULT hr) {
  if (hr == 0) return "0";
  char text[16];
  // The cast to 32 unsigned bits keeps a failure, which is a negative HRESULT, at eight digits.
  std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(static_cast<std::uint32_t>(hr)));
  return text;
}

}  // namespace KestroveTool
