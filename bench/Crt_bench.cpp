// The platform stand-in's printing and code page conversion against the C library they wrap:
// CrtSnprintf parses the format itself, so its cost over snprintf is what the builder and the
// logger pay per number and per entry.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "platform/CodePage.h"
#include "platform/Crt.h"

namespace {

void BM_Snprintf_Double(benchmark::State& state) {
  char buf[64];
  double v = 1234.5678901234;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%.15g", v));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Snprintf_Double);

void BM_CrtSnprintf_Double(benchmark::State& state) {
  char buf[64];
  double v = 1234.5678901234;
  for (auto _ : state) {
    benchmark::DoNotOptimize(CrtSnprintf(buf, sizeof buf, "%.15g", v));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CrtSnprintf_Double);

void BM_CrtSnprintf_Exponent(benchmark::State& state) {
  char buf[64];
  double v = 1e18;
  for (auto _ : state) {
    benchmark::DoNotOptimize(CrtSnprintf(buf, sizeof buf, "%.15g", v));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CrtSnprintf_Exponent);

const char kContext[] = "Kestrove:CNA_Kestrove::RetreiveCompanyUID(OLAString*)";
const char kMessage[] = "Failed getting company unique ID.";

void BM_Snprintf_LogEntry(benchmark::State& state) {
  char buf[1024];
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        std::snprintf(buf, sizeof buf, "%s: %s  HRESULT=%#lx\n", kContext, kMessage, 0x80004005ul));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Snprintf_LogEntry);

void BM_CrtSnprintf_LogEntry(benchmark::State& state) {
  char buf[1024];
  for (auto _ : state) {
    benchmark::DoNotOptimize(CrtSnprintf(buf, sizeof buf, "%s: %s  HRESULT=%#lx\n", kContext, kMessage, 0x80004005ul));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CrtSnprintf_LogEntry);

// The request document's conversion: measure, then convert, a buffer of ANSI text.
void BM_MultiByteToWideChar_Document(benchmark::State& state) {
  std::string text;
  while (text.size() < static_cast<std::size_t>(state.range(0))) text += "<Amount>12.34</Amount>\r\n\x80\xE9";
  text.resize(static_cast<std::size_t>(state.range(0)));
  std::u16string wide(text.size(), u'\0');
  for (auto _ : state) {
    const int n = MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    benchmark::DoNotOptimize(
        MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], n));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_MultiByteToWideChar_Document)->Arg(4096)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
