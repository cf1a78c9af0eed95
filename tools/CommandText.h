#pragma once
// Texts between the command line (UTF-8) and the COM side (UTF-16 BSTRs, ANSI names), and
// results as the log writes them.

#include <optional>
#include <string>

#include "platform/OleAuto.h"

namespace KestroveTool {

/// UTF-8 form of a BSTR, all of its characters (nullopt for a null BSTR).
std::optional<std::string> Utf8FromBstr(BSTR text);
/// The ANSI (Windows-1252) form of UTF-8 `text`, as the record storage takes names.
std::string AnsiFromUtf8(const std::string& text);

/// "0x80040154", "0x1" (lower case, as the log writes results; "0" for zero).
std::string HexResult(HRESULT hr);

}  // namespace KestroveTool
