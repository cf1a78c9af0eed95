#pragma once
// UTF-16 <-> UTF-8 for the runtime's own texts (registry names and values, type library names).
// Unpaired surrogates become U+FFFD; these are not the ANSI code page conversions of CodePage.h.

#include <string>
#include <string_view>

#include "platform/WinTypes.h"

/// COM text held by value: UTF-16 on both builds, in the platform's character type (OLECHAR).
using OleText = std::basic_string<OLECHAR>;

/// UTF-8 form of NUL-terminated `text` ("" for null).
std::string ComUtf8FromOle(const OLECHAR* text);
std::string ComUtf8FromOle(std::basic_string_view<OLECHAR> text);
/// UTF-16 form of UTF-8 `text`; invalid bytes become U+FFFD.
OleText ComOleFromUtf8(std::string_view text);
