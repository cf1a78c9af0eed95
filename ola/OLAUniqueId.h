#pragma once
// Identifier texts stamped with the time, in the layout of version-1 UUIDs:
//   TTTTTTTT-TTTT-1TTT-SSSS-NNNNNNNNNNNN   upper-case hexadecimal, 36 characters
// T is a 60-bit timestamp in tenths of a millisecond since 25 December 1652 00:00 UTC (10004083200
// seconds before 1970), S the 14-bit clock sequence with the variant bits 10, N the 48-bit node,
// fixed for the life of the process, its top bit set. The clock sequence's start and the node are
// drawn from the operating system's random source, so processes started together (also without
// address randomisation) make different identifiers. The generator state is process-wide and unlocked: call from
// one thread at a time.

#include <cstddef>
#include <cstdint>

/// Size of the identifier text with its NUL.
constexpr std::size_t kUniqueIdSize = 37;

/// Writes the next identifier and a NUL into `buffer` (at least `kUniqueIdSize` bytes) and
/// returns 1; a null buffer returns 0 and changes nothing.
///
/// The timestamp is the clock's second plus the number of identifiers already made in that
/// second, so identifiers of one second are ordered and their time-low groups step by one. It
/// never repeats within the process: after more than 9,999 identifiers in one second, or when the
/// clock goes back, it continues one past the last timestamp handed out. A clock found to have
/// gone back also advances the clock sequence, as readers of the layout expect.
///
/// Example: at 2024-05-07 15:00:00 UTC the first identifier of the second is
/// "D5F0CF00-6A95-1000-" followed by the clock sequence and the node, e.g. "A4D1-E64E0F3B0026".
int MakeUniqueId(char* buffer);

/// The clock sequence, 0 to 0x3FFF; 0 until the first identifier chooses one.
std::uint16_t GetClockSequence();
/// Sets the clock sequence to `value` AND 0x3FFF; 0 lets the next identifier choose a new one.
void SetClockSequence(std::uint16_t value);
/// The node's low 16 and high 32 bits; nothing is written unless both destinations are given.
/// Both are 0 until the first identifier (or `SetNode`) fixes the node.
void GetNode(std::uint16_t* low, std::uint32_t* high);
/// Fixes the node to `high`:`low` (node text "89ABCDEF1234" for 0x89ABCDEF, 0x1234); identifiers
/// keep it from then on.
void SetNode(std::uint16_t low, std::uint32_t high);

/// For tests: the generator state as at load (no node, no clock sequence, nothing handed out, the
/// pseudo-random generator not yet seeded by the generator).
void ResetUniqueIdGenerator();
