// Many company files in one process: the batch form of the request (RunBatch, as
// `kestrove request --company A --company B ...` runs it) beside the floors a host cannot go
// below.
//
// - BM_Batch_1000Distinct: one batch over 1,000 distinct company files, a request each: every
//   file opened by the cache (at most 64 kept, the least recently used closed), made the current
//   company, the adapter created, BuildXML with its log entry, the send parameters read.
// - BM_Floor_1000OpenReadClose: 1,000 times, through the SQLite API: open the file read-only,
//   read the token and the watermark by key, close it. Goal: the batch within 1.5 times this.
// - BM_Batch_64CachedPasses: passes over 64 company files after a first pass opened them all,
//   so every request finds its file kept open. Per company.
// - BM_KeptOpenCompany: the same requests on one company file kept current throughout (the
//   single request with its file open). Per request. Goal: the cached batch within 1.2 times.
//
// Run from the build folder (the modules are loaded from build/lib, beside build/bin).

#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "hostapp/company/CompanyFile.h"
#include "hostapp/company/CompanyFileCache.h"
#include "hostapp/company/HostApplication.h"
#include "hostapp/varnel/VarnelSettings.h"
#include "platform/WinBase.h"
#include "tests/support/CompanyFloor.h"
#include "tests/support/ScratchFolder.h"
#include "tools/KestroveBatch.h"
#include "tools/KestrovePaths.h"
#include "tools/ShippedModules.h"

namespace fs = std::filesystem;
namespace kt = KestroveTool;

namespace {

using CompanyFloor::kTokenRecord;
using CompanyFloor::kWatermarkRecord;
constexpr int kDistinct = 1000;
constexpr int kCached = 64;

struct Scratch {
  fs::path folder;
  std::vector<std::string> companies;  // kDistinct files, each with both records
};
Scratch* g_scratch = nullptr;

// Keeps the log small, as its rotation would, without timing the truncation.
void TrimLog(benchmark::State& state) {
  state.PauseTiming();
  std::FILE* f = std::fopen((g_scratch->folder / "logs" / "NALog.log").c_str(), "w");
  if (f != nullptr) std::fclose(f);
  state.ResumeTiming();
}

void Ignore(const kt::BatchItem& item) {
  if (!item.failure.empty()) std::fprintf(stderr, "batch: %s\n", item.failure.c_str());
  benchmark::DoNotOptimize(item.result.document);
}

void BM_Batch_1000Distinct(benchmark::State& state) {
  HRESULT hr = S_OK;
  std::string why;
  std::unique_ptr<kt::BatchHost> host = kt::BatchHost::Start(&hr, &why);
  for (auto _ : state) {
    HostApp::CompanyFileCache cache;
    if (kt::RunBatch(g_scratch->companies, kt::RequestOptions(), cache, Ignore) != 0) state.SkipWithError("failed");
    TrimLog(state);
  }
  state.SetItemsProcessed(state.iterations() * kDistinct);
}
BENCHMARK(BM_Batch_1000Distinct)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_Floor_1000OpenReadClose(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& path : g_scratch->companies) {
      sqlite3* db = nullptr;
      if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        state.SkipWithError("cannot open");
        sqlite3_close(db);
        return;
      }
      sqlite3_stmt* read = CompanyFloor::PrepareRead(db);
      CompanyFloor::ReadTwoValues(read);
      sqlite3_finalize(read);
      sqlite3_close(db);
    }
  }
  state.SetItemsProcessed(state.iterations() * kDistinct);
}
BENCHMARK(BM_Floor_1000OpenReadClose)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_Batch_64CachedPasses(benchmark::State& state) {
  HRESULT hr = S_OK;
  std::string why;
  std::unique_ptr<kt::BatchHost> host = kt::BatchHost::Start(&hr, &why);
  const std::vector<std::string> files(g_scratch->companies.begin(), g_scratch->companies.begin() + kCached);
  HostApp::CompanyFileCache cache;
  kt::RunBatch(files, kt::RequestOptions(), cache, Ignore);  // the first pass opens them all
  int passes = 0;
  for (auto _ : state) {
    if (kt::RunBatch(files, kt::RequestOptions(), cache, Ignore) != 0) state.SkipWithError("failed");
    if (++passes % 20 == 0) TrimLog(state);
  }
  state.SetItemsProcessed(state.iterations() * kCached);
  state.counters["per_company"] =
      benchmark::Counter(kCached, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Batch_64CachedPasses)->Unit(benchmark::kMillisecond);

void BM_KeptOpenCompany(benchmark::State& state) {
  HRESULT hr = S_OK;
  std::string why;
  std::unique_ptr<kt::BatchHost> host = kt::BatchHost::Start(&hr, &why);
  std::shared_ptr<HostApp::CompanyFile> company = HostApp::CompanyFile::Open(g_scratch->companies.front(), "", &why);
  HostApp::SetCurrentCompany(company);
  int passes = 0;
  for (auto _ : state) {
    for (int i = 0; i < kCached; ++i) {
      kt::RequestResult result;
      if (FAILED(kt::BuildRequest(kt::RequestOptions(), &result))) state.SkipWithError("failed");
      benchmark::DoNotOptimize(result.document);
    }
    if (++passes % 20 == 0) TrimLog(state);
  }
  HostApp::SetCurrentCompany(nullptr);
  state.SetItemsProcessed(state.iterations() * kCached);
  state.counters["per_company"] =
      benchmark::Counter(kCached, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_KeptOpenCompany)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const ScratchFolder folder;
  Scratch scratch;
  scratch.folder = folder.path();
  g_scratch = &scratch;
  kt::SetEnvironment(kt::kRegistryVariable, (scratch.folder / "registry.json").string());
  std::string why;
  if (FAILED(kt::RegisterShippedModules(kt::ShippedModuleFolder(), true, &why))) {
    std::fprintf(stderr, "cannot register the modules: %s\n", why.c_str());
    return 1;
  }
  fs::create_directories(scratch.folder / "logs");
  fs::create_directories(scratch.folder / "companies");
  Varnel::VarnelSettings::Reset();
  Varnel::VarnelSettings::SetLogFolder((scratch.folder / "logs").string().append("/").c_str());
  for (int i = 0; i < kDistinct; ++i) {
    const std::string path = (scratch.folder / "companies" / ("c" + std::to_string(i) + ".kco")).string();
    auto company = HostApp::CompanyFile::Open(path, "", &why);
    if (!company) {
      std::fprintf(stderr, "cannot create %s: %s\n", path.c_str(), why.c_str());
      return 1;
    }
    CompanyFloor::StoreText(*company, kTokenRecord, "token", u"tok-20261223-000117");
    CompanyFloor::StoreText(*company, kWatermarkRecord, "Watermark", u"20261223093000");
    scratch.companies.push_back(path);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
