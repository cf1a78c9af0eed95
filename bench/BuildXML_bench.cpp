// A whole BuildXML through the adapter, as the host calls it, against a real company file with
// both records stored, its log entry included; beside it, in the same binary, the work no
// implementation can avoid: one log append by open-append-close and two record reads by key
// from the same database.
//
// BuildXML also fetches the company identifier through the authentication component (one
// registry lookup: one stat of the registry file), writes the document and makes its BSTR, which
// the floor leaves out; BM_BuildXML_IdentifierOnly shows that part alone.
//
// The goal is BM_BuildXML within 1.2 times BM_Floor. Run from the build folder:
//   build/bin/BuildXML_bench --benchmark_min_time=0.5
// (on a shared machine add --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
// and read the medians)
// (the modules are loaded from build/lib, beside build/bin).

#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "component/INA_Kestrove.h"
#include "host/INA_Base.h"
#include "hostapp/company/CompanyFile.h"
#include "hostapp/company/HostApplication.h"
#include "hostapp/varnel/VarnelSettings.h"
#include "platform/CComPtr.h"
#include "platform/WinBase.h"
#include "platform/com/ComRuntime.h"
#include "tests/support/CompanyFloor.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

using CompanyFloor::kTokenRecord;
using CompanyFloor::kWatermarkRecord;

// The host process of the benchmark: a scratch registry with both modules, a company file with
// both records, a log folder, and the host's class objects.
class BenchHost {
 public:
  BenchHost() {
    m_folder = m_scratch.path();
    ::setenv("KESTROVE_REGISTRY", (m_folder / "registry.json").c_str(), 1);
    ::unsetenv("KESTROVE_SETTINGS");

    const fs::path modules = KESTROVE_MODULE_FOLDER;
    for (const char* name : {"Kestrove.so", "Pellmark.so"}) Register((modules / name).string());

    fs::create_directories(m_folder / "logs");
    Varnel::VarnelSettings::Reset();
    Varnel::VarnelSettings::SetLogFolder((m_folder / "logs").string().append("/").c_str());

    CoInitialize(nullptr);
    std::string why;
    m_company = HostApp::CompanyFile::Open((m_folder / "company.kco").string(), "", &why);
    if (!m_company) {
      std::fprintf(stderr, "cannot create the company file: %s\n", why.c_str());
      std::abort();
    }
    CompanyFloor::StoreText(*m_company, kTokenRecord, "token", u"tok-20261223-000117");
    CompanyFloor::StoreText(*m_company, kWatermarkRecord, "Watermark", u"20261223093000");
    HostApp::SetCurrentCompany(m_company);
    HostApp::RegisterHostClassObjects();
  }
  ~BenchHost() {
    HostApp::RevokeHostClassObjects();
    HostApp::SetCurrentCompany(nullptr);
    m_company.reset();
    CoUninitialize();
  }

  const fs::path& Folder() const { return m_folder; }
  std::string CompanyPath() const { return m_company->Path(); }
  std::string LogPath() const { return (m_folder / "logs" / "NALog.log").string(); }

 private:
  static void Register(const std::string& path) {
    const HMODULE module = LoadLibraryA(path.c_str());
    auto run = module ? GetModuleEntry<DllRegisterServerFn>(module, "DllRegisterServer") : nullptr;
    if (run == nullptr || FAILED(run())) {
      std::fprintf(stderr, "cannot register %s\n", path.c_str());
      std::abort();
    }
    FreeLibrary(module);
  }
  ScratchFolder m_scratch;
  fs::path m_folder;
  std::shared_ptr<HostApp::CompanyFile> m_company;
};

// Set up in main and ended before main returns: leaving COM from a static destructor would run
// after the runtime's own tables are gone.
BenchHost* g_host = nullptr;
BenchHost& Host() { return *g_host; }

// Keeps the log small, as its rotation would, without timing the truncation.
void TrimLog(benchmark::State& state, const std::string& path, int every, int* counter) {
  if (++*counter % every != 0) return;
  state.PauseTiming();
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f != nullptr) std::fclose(f);
  state.ResumeTiming();
}

void RunBuildXML(benchmark::State& state, const char16_t* rType) {
  BenchHost& host = Host();
  CComPtr<INA_Base> adapter;
  if (FAILED(CoCreateInstance(CLSID_NA_Kestrove, nullptr, CLSCTX_INPROC_SERVER, IidOf<INA_Base>(),
                              reinterpret_cast<void**>(&adapter)))) {
    state.SkipWithError("cannot create the adapter");
    return;
  }
  if (rType != nullptr) {
    CComPtr<INA_Kestrove> automation;
    BSTR list = SysAllocString(rType);
    if (FAILED(adapter->QueryInterface(IidOf<INA_Kestrove>(), reinterpret_cast<void**>(&automation))) ||
        FAILED(automation->put_rType(list))) {
      state.SkipWithError("cannot write rType");
    }
    SysFreeString(list);
  }
  const std::string logPath = host.LogPath();
  int counter = 0;
  for (auto _ : state) {
    BSTR document = nullptr;
    const HRESULT hr = adapter->BuildXML(0, &document);
    if (FAILED(hr)) {
      state.SkipWithError("BuildXML failed");
      break;
    }
    benchmark::DoNotOptimize(document);
    SysFreeString(document);
    TrimLog(state, logPath, 200, &counter);
  }
}

void BM_BuildXML(benchmark::State& state) { RunBuildXML(state, nullptr); }
BENCHMARK(BM_BuildXML);

// Breakdown: the same call when the list selects nothing (no record read, no log entry), which
// leaves the adapter's fixed part and the company identifier through the authentication component.
void BM_BuildXML_IdentifierOnly(benchmark::State& state) { RunBuildXML(state, u"OtherSyncItem"); }
BENCHMARK(BM_BuildXML_IdentifierOnly);

// The unavoidable part: two property reads by key, and one entry appended by open-append-close:
// the same bytes as the log's (its time stamp, "\r\n" line ends), the local time converted
// as the log converts it (localtime_r: no look at the zone file per entry).
void BM_Floor(benchmark::State& state) {
  BenchHost& host = Host();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(host.CompanyPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    state.SkipWithError("cannot open the company file");
    return;
  }
  sqlite3_stmt* read = CompanyFloor::PrepareRead(db);
  const std::string logPath = (host.Folder() / "logs" / "floor.log").string();
  const char* entry =
      "   Kestrove:CNA_Kestrove::BuildReconFundingSyncRq(XMLBuilder&, OLAString&): Using token "
      "\"tok-20261223-000117\" for ReconFundingSyncRq.  HRESULT=0\r\n";
  int counter = 0;
  for (auto _ : state) {
    CompanyFloor::ReadTwoValues(read);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%a %b %d %H:%M:%S %Y\r\n", &local);
    std::FILE* log = std::fopen(logPath.c_str(), "a");
    if (log != nullptr) {
      std::fprintf(log, "%s%s", stamp, entry);
      std::fclose(log);
    }
    TrimLog(state, logPath, 200, &counter);
  }
  sqlite3_finalize(read);
  sqlite3_close(db);
}
BENCHMARK(BM_Floor);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  {
    BenchHost host;
    g_host = &host;
    benchmark::RunSpecifiedBenchmarks();
    g_host = nullptr;
  }
  benchmark::Shutdown();
  return 0;
}
