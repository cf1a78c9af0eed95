// MakeUniqueId beside a floor of the same design and beside the system library's time-based
// UUID text.
//
// - MakeUniqueId: reads the clock's second, keeps a per-second counter added to the timestamp
//   (the second's timestamp made once per second in precision arithmetic), guards against
//   repeats, and writes the 36-character upper-case text.
// - The floor: the same steps with plain 64-bit arithmetic: time(), the second's timestamp once
//   per second, counter, repeat guard, clock sequence and node fixed, the same hex text.
// - libuuid: uuid_generate_time followed by uuid_unparse_upper, the same kind of identifier in
//   the same text form (it also takes a lock and may ask a daemon or the clock's microseconds).
// Goal: at least 20x faster than the library call; the floor shows what the design itself costs.

#include <benchmark/benchmark.h>
#include <uuid/uuid.h>

#include <cstdint>
#include <ctime>

#include "ola/OLAUniqueId.h"

namespace {

void BM_MakeUniqueId(benchmark::State& state) {
  char id[kUniqueIdSize];
  for (auto _ : state) {
    MakeUniqueId(id);
    benchmark::DoNotOptimize(id);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MakeUniqueId);

struct FloorState {
  std::int64_t second = -1;
  std::uint64_t base = 0;
  std::uint64_t counter = 0;
  std::uint64_t last = 0;
  std::uint16_t clockSequence = 0x1234;
  std::uint32_t nodeHigh = 0x89ABCDEF;
  std::uint16_t nodeLow = 0x1234;
};

char* Hex(char* at, std::uint32_t value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) *at++ = kDigits[(value >> shift) & 0xF];
  return at;
}

void FloorId(FloorState& s, char* out) {
  const std::int64_t t = static_cast<std::int64_t>(std::time(nullptr));
  if (t != s.second) {
    s.base = (static_cast<std::uint64_t>(t) + 10004083200ull) * 10000u;
    s.second = t;
    s.counter = 0;
  } else {
    ++s.counter;
  }
  std::uint64_t stamp = s.base + s.counter;
  if (stamp <= s.last) stamp = s.last + 1;
  s.last = stamp;
  char* p = Hex(out, static_cast<std::uint32_t>(stamp), 8);
  *p++ = '-';
  p = Hex(p, static_cast<std::uint32_t>((stamp >> 32) & 0xFFFF), 4);
  *p++ = '-';
  p = Hex(p, static_cast<std::uint32_t>(((stamp >> 48) & 0x0FFF) | 0x1000), 4);
  *p++ = '-';
  p = Hex(p, s.clockSequence | 0x8000u, 4);
  *p++ = '-';
  p = Hex(p, s.nodeHigh, 8);
  p = Hex(p, s.nodeLow, 4);
  *p = '\0';
}

void BM_SameDesignFloor(benchmark::State& state) {
  char id[kUniqueIdSize];
  FloorState s;
  for (auto _ : state) {
    FloorId(s, id);
    benchmark::DoNotOptimize(id);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SameDesignFloor);

void BM_LibUuidGenerateTime(benchmark::State& state) {
  char id[kUniqueIdSize];
  uuid_t uuid;
  for (auto _ : state) {
    uuid_generate_time(uuid);
    uuid_unparse_upper(uuid, id);
    benchmark::DoNotOptimize(id);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_LibUuidGenerateTime);

}  // namespace

BENCHMARK_MAIN();
