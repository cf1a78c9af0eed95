#include "ola/OLAUniqueId.h"

#include <cstdint>

#include "ola/OLAHeap.h"
#include "ola/OLAPrecisionInteger.h"
#include "platform/Crt.h"

namespace {

struct GeneratorState {
  std::uint32_t nodeHigh = 0;
  std::uint16_t nodeLow = 0;
  bool nodeSet = false;
  bool seeded = false;
  std::uint16_t clockSequence = 0;  // 14 bits; 0: not chosen yet
  std::int32_t clockTime = 0;       // time of the previous call, for the clock-sequence test
  std::int32_t lastTime = 0;        // time of the previous call, for the counter
  std::uint32_t counter = 0;        // identifiers already made in the current second

  // The timestamp of the last identifier handed out, which the next one must exceed.
  bool issued = false;
  std::uint64_t lastTimestamp = 0;

  // The timestamp of the start of the second `baseTime`, kept so that a burst within one second
  // does the precision arithmetic once.
  bool baseValid = false;
  std::int32_t baseTime = 0;
  std::uint64_t baseTimestamp = 0;
};

GeneratorState g_state;

constexpr std::uint16_t kClockSequenceMask = 0x3FFF;
constexpr std::uint16_t kVariantBits = 0x8000;
constexpr std::uint16_t kVersionBits = 0x1000;
constexpr std::uint32_t kNodeMarker = 0x80000000u;

// 10004083200 seconds: from 25 December 1652 to 1 January 1970. Built on first use, released
// at process end.
const OLAPrecisionInteger& Epoch() {
  static const OLAPrecisionInteger epoch("10004083200");
  return epoch;
}

// (t + epoch) x 10^4 in precision arithmetic; the result has at most 48 significant bits.
std::uint64_t TimestampOfSecond(std::int32_t t) {
  OLAPrecisionInteger stamp;
  stamp.AddAssign(OLAPrecisionInteger(t));
  stamp.AddAssign(Epoch());
  for (int i = 0; i < 4; ++i) stamp = stamp.TimesTen();
  return (static_cast<std::uint64_t>(stamp.GetMiddleWord()) << 32) | stamp.GetLowWord();
}

// The clock sequence and the node come from the operating system's random source: addresses and
// the time repeat across processes (without address randomisation, four processes started in
// one second made the same identifiers), and the pseudo-random generator seeded with 0 always
// gives the same node. Where the source fails, the addresses and the time are the seeds.
void NextClockSequence() {
  if (g_state.clockSequence == 0) {
    std::uint16_t start = 0;
    if (!CrtRandomBytes(&start, sizeof start)) {
      int anchor = 0;
      start = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(&anchor));
    }
    g_state.clockSequence = static_cast<std::uint16_t>(start & kClockSequenceMask);
  }
  g_state.clockSequence = static_cast<std::uint16_t>((g_state.clockSequence + 1) & kClockSequenceMask);
}

void ChooseNode(std::int32_t t) {
  // The process's pseudo-random generator is seeded once, as it always was: other users of
  // CrtRand may count on the sequence that starts.
  if (!g_state.seeded) {
    CrtSrand(0);
    g_state.seeded = true;
  }
  struct {
    std::uint32_t high;
    std::uint16_t low;
  } node{};
  if (!CrtRandomBytes(&node.high, sizeof node.high) || !CrtRandomBytes(&node.low, sizeof node.low)) {
    void* block = OLAHeap::Allocate(2);
    node.high = static_cast<std::uint32_t>(t) + static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(block));
    node.low = static_cast<std::uint16_t>(CrtRand());
    OLAHeap::Release(block);
  }
  g_state.nodeHigh = node.high | kNodeMarker;
  g_state.nodeLow = node.low;
  g_state.nodeSet = true;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

char* WriteHex(char* at, std::uint32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) *at++ = kHexDigits[(value >> shift) & 0xF];
  return at;
}

}  // namespace

int MakeUniqueId(char* buffer) {
  if (buffer == nullptr) return 0;
  const auto t = static_cast<std::int32_t>(static_cast<std::uint32_t>(CrtTime()));

  if (!g_state.baseValid || g_state.baseTime != t) {
    g_state.baseTimestamp = TimestampOfSecond(t);
    g_state.baseTime = t;
    g_state.baseValid = true;
  }
  std::uint64_t stamp = g_state.baseTimestamp;
  if (t == g_state.lastTime) {
    ++g_state.counter;
    stamp += g_state.counter;
  } else {
    g_state.counter = 0;
  }
  g_state.lastTime = t;
  // The counter of a long burst runs into the next second's timestamps, and a clock set back
  // returns to timestamps already handed out: continue past the last one instead.
  if (g_state.issued && stamp <= g_state.lastTimestamp) stamp = g_state.lastTimestamp + 1;
  g_state.lastTimestamp = stamp;
  g_state.issued = true;

  if (g_state.clockSequence == 0 || t < g_state.clockTime) NextClockSequence();
  g_state.clockTime = t;
  if (!g_state.nodeSet) ChooseNode(t);

  const auto timeLow = static_cast<std::uint32_t>(stamp);
  const auto timeMiddle = static_cast<std::uint32_t>((stamp >> 32) & 0xFFFF);
  const auto timeHigh = static_cast<std::uint32_t>(((stamp >> 48) & 0x0FFF) | kVersionBits);
  char* p = WriteHex(buffer, timeLow, 8);
  *p++ = '-';
  p = WriteHex(p, timeMiddle, 4);
  *p++ = '-';
  p = WriteHex(p, timeHigh, 4);
  *p++ = '-';
  p = WriteHex(p, g_state.clockSequence | kVariantBits, 4);
  *p++ = '-';
  p = WriteHex(p, g_state.nodeHigh, 8);
  p = WriteHex(p, g_state.nodeLow, 4);
  *p = '\0';
  return 1;
}

std::uint16_t GetClockSequence() { return g_state.clockSequence; }

void SetClockSequence(std::uint16_t value) {
  g_state.clockSequence = static_cast<std::uint16_t>(value & kClockSequenceMask);
}

void GetNode(std::uint16_t* low, std::uint32_t* high) {
  if (low == nullptr || high == nullptr) return;
  *low = g_state.nodeLow;
  *high = g_state.nodeHigh;
}

void SetNode(std::uint16_t low, std::uint32_t high) {
  g_state.nodeLow = low;
  g_state.nodeHigh = high;
  g_state.nodeSet = true;
}

void ResetUniqueIdGenerator() { g_state = GeneratorState(); }
