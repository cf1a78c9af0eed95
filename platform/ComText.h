#pragma once
// UTF-16 <-> UTF-8 for the runtime's own texts (registry names and values, type library names).
// Unpaired surrogates become U+FFFD; these are not the ANSI code page conversions of CodePage.h.

#include <string>
#include <string_view>

#include "platform/WinTypes.h"

/// UTF-8 form of NUL-terminated `text` ("" for null).
std::string ComUtf8FromOle(const OLECHAR* text);
std::string ComUtf8FromOle(std::basic_string_view<OLECHAR> text);
/// UTF-16 form of UTF-8 `text`; invalid bytes become U+FFFD.
std::basic_string<OLECHAR> ComOleFromUtf8(std::string_view text);
