#pragma once
// Texts between the command line (UTF-8) and the COM side (UTF-16 BSTRs, ANSI names), and
// results as the log writes them.

#include <cstddef>
#include <optional>
#include <string>

#include "platform/OleAuto.h"

namespace KestroveTool {

/// UTF-8 form of a BSTR, all of its characters (nullopt for a null BSTR).
std::optional<std::string> Utf8FromBstr(BSTR text);
/// The ANSI (Windows-1252) form of UTF-8 `text`, as the record storage takes names.
std::string AnsiFromUtf8(const std::string& text);

/// The most characters a text of the component holds (its strings' limit).
inline constexpr std::size_t kMaxComponentText = 32766;

/// Why UTF-8 `text` cannot reach the component as `what` ("the record name", "the value"):
/// it is not valid UTF-8, it is over kMaxComponentText characters, or (for a name, which the
/// component converts to the ANSI code page, `ansi` true) it holds a character that
/// Windows-1252 lacks, which would become "?" and meet another name. Empty when it can.
std::string WhyNotStorable(const std::string& text, const std::string& what, bool ansi);

/// "0x80040154", "0x1" (lower case, as the log writes results; "0" for zero).
std::string HexResult(HRESULT hr);

}  // namespace KestroveTool
