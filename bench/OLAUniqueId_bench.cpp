// MakeUniqueId beside the system library's time-based UUID text (uuid_generate_time followed by
// uuid_unparse_upper), the same kind of identifier in the same text form. Goal: at least 20x
// faster than the library call.

#include <benchmark/benchmark.h>
#include <uuid/uuid.h>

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
