/*
 * Finds the first occurrence of a pattern at or after a start offset and returns a pointer into
 * the caller's text, or null. A case-sensitive search goes to strstr; otherwise MatchesAt tries
 * each position in turn, comparing bytes through the kFold table. Both ways find an empty pattern
 * at the start offset itself.
 */
#include "host/FindString.h"

#include <cstring>

namespace Util {
namespace {

// Windows-1252 lower-case map: ASCII letters, the accented letters 0xC0-0xDE (not 0xD7, the
// multiplication sign) and the four pairs at 0x8A/0x9A, 0x8C/0x9C, 0x8E/0x9E and 0x9F/0xFF.
struct FoldTable {
  unsigned char lower[256];
  constexpr FoldTable() : lower() {
    for (int c = 0; c < 256; ++c) lower[c] = static_cast<unsigned char>(c);
    for (int c = 'A'; c <= 'Z'; ++c) lower[c] = static_cast<unsigned char>(c + 32);
    for (int c = 0xC0; c <= 0xDE; ++c)
      if (c != 0xD7) lower[c] = static_cast<unsigned char>(c + 32);
    lower[0x8A] = 0x9A;
    lower[0x8C] = 0x9C;
    lower[0x8E] = 0x9E;
    lower[0x9F] = 0xFF;
  }
};

constexpr FoldTable kFold;

bool MatchesAt(const char* text, const char* pattern, std::size_t patternLength) {
  for (std::size_t i = 0; i < patternLength; ++i) {
    // Plain char may be signed: without the casts, byte 0xE9 could become a negative index.
    if (kFold.lower[static_cast<unsigned char>(text[i])] != kFold.lower[static_cast<unsigned char>(pattern[i])])
      return false;
  }
  return true;
}

}  // namespace

const char* FindString(const char* text, const char* pattern, int start, CaseSensitivity cs) {
  if (text == nullptr || pattern == nullptr || start < 0) return nullptr;
  const std::size_t textLength = std::strlen(text);
  // A start equal to the length is allowed and leaves an empty tail.
  if (static_cast<std::size_t>(start) > textLength) return nullptr;
  const char* from = text + start;
  if (cs == CaseSensitive) return std::strstr(from, pattern);

  const std::size_t patternLength = std::strlen(pattern);
  const std::size_t remaining = textLength - static_cast<std::size_t>(start);
  if (patternLength > remaining) return nullptr;
  // With 5 bytes remaining and a pattern of 3, i runs from 0 to 2.
  for (std::size_t i = 0; i + patternLength <= remaining; ++i) {
    if (MatchesAt(from + i, pattern, patternLength)) return from + i;
  }
  return nullptr;
}

}  // namespace Util
