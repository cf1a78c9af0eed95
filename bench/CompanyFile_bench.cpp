// What looking for damage costs beside the change it guards. `record set` and `record delete`
// run `CompanyFile::QuickCheck` (PRAGMA quick_check: one read of every page) before they write;
// the request never does. Both sides run on the same company file of N records with one text
// property each, as a host that keeps many adapters' records would have:
//   BM_QuickCheck/N  the check alone
//   BM_Change/N      what a `record set` writes after it: take the record's lock, save one
//                    property, give the lock back (three write transactions)
// Run from the build folder: build/bin/CompanyFile_bench --benchmark_min_time=0.5

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "hostapp/company/CompanyFile.h"
#include "platform/WinBase.h"
#include "tests/support/ScratchFolder.h"

namespace {

// One company file per record count, made once and removed at exit.
class BenchFiles {
 public:
  HostApp::CompanyFile& With(int records) {
    std::shared_ptr<HostApp::CompanyFile>& file = files_[records];
    if (file) return *file;
    if (!folder_) folder_ = std::make_unique<ScratchFolder>();
    std::string why;
    file = HostApp::CompanyFile::Open(*folder_ / (std::to_string(records) + ".kco"), "", &why);
    if (!file) {
      std::fprintf(stderr, "cannot create the company file: %s\n", why.c_str());
      std::abort();
    }
    const HostApp::LockHolder holder{GetCurrentProcessId(), file->NewHolderToken()};
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(u"tok-20261223-000117");
    for (int i = 0; i < records; ++i)
      file->SaveRecord("Velmor:Bench:Record", i, nullptr, {HostApp::StoredProperty("token", value)}, holder);
    VariantClear(&value);
    return *file;
  }

 private:
  // Declared first, so the company files close before their folder goes.
  std::unique_ptr<ScratchFolder> folder_;
  std::map<int, std::shared_ptr<HostApp::CompanyFile>> files_;
};

BenchFiles g_files;

void BM_QuickCheck(benchmark::State& state) {
  HostApp::CompanyFile& file = g_files.With(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    if (FAILED(file.QuickCheck())) state.SkipWithError("the check failed");
  }
}
BENCHMARK(BM_QuickCheck)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_Change(benchmark::State& state) {
  HostApp::CompanyFile& file = g_files.With(static_cast<int>(state.range(0)));
  const HostApp::LockHolder holder{GetCurrentProcessId(), file.NewHolderToken()};
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocString(u"tok-20261224-000001");
  const std::vector<HostApp::StoredProperty> properties = {HostApp::StoredProperty("token", value)};
  VariantClear(&value);
  const LONG version = 1;
  for (auto _ : state) {
    bool granted = false;
    file.AcquireLock("Velmor:Bench:Record", 7, holder, &granted);
    if (FAILED(file.SaveRecord("Velmor:Bench:Record", 7, &version, properties, holder)))
      state.SkipWithError("the save failed");
    file.ReleaseLock("Velmor:Bench:Record", 7, holder, nullptr);
  }
}
BENCHMARK(BM_Change)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
