#pragma once
// The host utility library's text search (libVARiruvoror).

namespace Util {

/// How `FindString` compares letters. The numeric values are the library's.
enum CaseSensitivity : int {
  CaseInsensitive = 0,  ///< letters match regardless of case (Windows-1252 letters included)
  CaseSensitive = 1,    ///< bytes must be equal
};

/// First occurrence of `pattern` in `text` at or after byte index `start`.
/// Returns a pointer into `text`, or null when there is none, when either text is null, or
/// when `start` is negative or beyond the end of `text`. An empty pattern matches at `start`.
/// Example: `FindString("C:\\A\\B", "\\", 3, CaseSensitive)` points at index 4.
const char* FindString(const char* text, const char* pattern, int start, CaseSensitivity cs);

}  // namespace Util
