#pragma once
// Identifiers as 16 bytes, for the identifier tests' hash sets (which need not hold 36-byte texts).

#include <cstddef>
#include <cstdint>

namespace unique_id_test {

inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// 16 bytes of an identifier as two words, for a hash set that does not hold 36-byte strings.
struct IdBytes {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  bool operator==(const IdBytes& other) const { return high == other.high && low == other.low; }
};
struct IdBytesHash {
  // Mixed so that every bit reaches the low half: a 32-bit size_t keeps only that half, and
  // identifiers made in one burst differ mostly in their high words.
  std::size_t operator()(const IdBytes& b) const {
    std::uint64_t x = b.high * 0x9E3779B97F4A7C15ull ^ b.low;
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    return static_cast<std::size_t>(x);
  }
};
inline IdBytes ToBytes(const char* id) {
  IdBytes bytes;
  int nibbles = 0;
  for (const char* p = id; *p != '\0'; ++p) {
    if (*p == '-') continue;
    std::uint64_t& word = nibbles < 16 ? bytes.high : bytes.low;
    word = (word << 4) | static_cast<std::uint64_t>(HexValue(*p));
    ++nibbles;
  }
  return bytes;
}

}  // namespace unique_id_test
