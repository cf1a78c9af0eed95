// The platform stand-in's printing and code page conversion against the C library they wrap:
// CrtSnprintf parses the format itself, so its cost over snprintf is what the builder and the
// logger pay per number and per entry.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "platform/CodePage.h"
#include "platform/CodePageText.h"
#include "platform/Crt.h"
#include "platform/OleAuto.h"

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

// The document as CopyToBSTR makes it, 4 KiB: range(0) 1 is the request as sent (ASCII: the builder
// filters element text to 7 bits), 0 a text with a byte above 0x7F in every line.
std::string DocumentText(bool ascii) {
  std::string text;
  while (text.size() < 4096) text += ascii ? "<Amount>12.34</Amount>\n" : "<Name>Caf\xE9 \x80</Name>\n";
  text.resize(4096);
  return text;
}

// Baseline: the two calls by hand, measure then convert into a BSTR of exactly that length.
void BM_DocumentBstr_ByHand(benchmark::State& state) {
  const std::string text = DocumentText(state.range(0) != 0);
  const int bytes = static_cast<int>(text.size());
  for (auto _ : state) {
    const int units = MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), bytes, nullptr, 0);
    BSTR made = SysAllocStringLen(nullptr, static_cast<UINT>(units));
    MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), bytes, made, units);
    benchmark::DoNotOptimize(made);
    SysFreeString(made);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
}
BENCHMARK(BM_DocumentBstr_ByHand)->Arg(1)->Arg(0);

// The conversion pair: the same BSTR, ASCII text copied without the code page table.
void BM_DocumentBstr_Pair(benchmark::State& state) {
  const std::string text = DocumentText(state.range(0) != 0);
  const int bytes = static_cast<int>(text.size());
  for (auto _ : state) {
    BSTR made = nullptr;
    BstrFromCodePage(CP_THREAD_ACP, text.data(), bytes, &made);
    benchmark::DoNotOptimize(made);
    SysFreeString(made);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
}
BENCHMARK(BM_DocumentBstr_Pair)->Arg(1)->Arg(0);

}  // namespace

BENCHMARK_MAIN();
