// FromOleDate and ToOleDate beside a plain days-from-civil conversion doing the same work
// (calendar date plus time of day from an automation date, and back). Goal: within 2x of the
// baseline.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "ola/OLADateTime.h"

namespace {

// Automation dates spread over the whole supported range, each with a time of day.
std::vector<double> SampleDates() {
  std::vector<double> dates;
  std::uint32_t state = 12345;
  for (int i = 0; i < 4096; ++i) {
    state = state * 1664525u + 1013904223u;
    const double day = -657434.0 + static_cast<double>(state % 3615899u);
    dates.push_back(day + (day >= 0 ? 1 : -1) * static_cast<double>(state % 86400u) / 86400.0);
  }
  return dates;
}

struct Civil {
  std::int32_t year;
  unsigned month, day, hour, minute, second;
};

// Baseline: the era-based days-from-civil pair on days since 1970, with the same rounding of the
// time of day to the nearest second.
Civil CivilFromOleDate(double date) {
  const double whole = std::trunc(date);
  std::int64_t seconds = static_cast<std::int64_t>(std::fabs(date - whole) * 86400.0 + 0.5);
  std::int64_t z = static_cast<std::int64_t>(whole) - 25569;
  if (seconds == 86400) {
    seconds = 0;
    ++z;
  }
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const unsigned d = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const unsigned m = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  return {static_cast<std::int32_t>(yoe + era * 400 + (m <= 2)),
          m,
          d,
          static_cast<unsigned>(seconds / 3600),
          static_cast<unsigned>(seconds / 60 % 60),
          static_cast<unsigned>(seconds % 60)};
}

double OleDateFromCivil(const Civil& c) {
  const std::int64_t y = c.year - (c.month <= 2);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (c.month > 2 ? c.month - 3 : c.month + 9) + 2) / 5 + c.day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const std::int64_t days = era * 146097 + doe - 719468 + 25569;
  const double time = (c.hour * 3600 + c.minute * 60 + c.second) / 86400.0;
  return days >= 0 ? static_cast<double>(days) + time : static_cast<double>(days) - time;
}

void BM_FromOleDate(benchmark::State& state) {
  const std::vector<double> dates = SampleDates();
  OLADateTime value;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(value.FromOleDate(dates[i++ & 4095]));
    benchmark::DoNotOptimize(value.year);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FromOleDate);

void BM_CivilFromDaysBaseline(benchmark::State& state) {
  const std::vector<double> dates = SampleDates();
  std::size_t i = 0;
  for (auto _ : state) {
    Civil c = CivilFromOleDate(dates[i++ & 4095]);
    benchmark::DoNotOptimize(c);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CivilFromDaysBaseline);

void BM_ToOleDate(benchmark::State& state) {
  std::vector<OLADateTime> values(4096);
  const std::vector<double> dates = SampleDates();
  for (std::size_t k = 0; k < values.size(); ++k) values[k].FromOleDate(dates[k]);
  std::size_t i = 0;
  double out = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(values[i++ & 4095].ToOleDate(out));
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_ToOleDate);

void BM_DaysFromCivilBaseline(benchmark::State& state) {
  std::vector<Civil> values;
  for (double date : SampleDates()) values.push_back(CivilFromOleDate(date));
  std::size_t i = 0;
  for (auto _ : state) {
    double out = OleDateFromCivil(values[i++ & 4095]);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_DaysFromCivilBaseline);

}  // namespace

BENCHMARK_MAIN();
