// The COM runtime's per-call costs on the creation path: a warm CoCreateInstance of a class this
// process registered, of a class found in the registry file (its module already loaded), the
// registry lookup by itself, and the same lookup right after another writer replaced the file.
//
// The goal is a warm registry creation within a few times the process-class creation (about
// 1-2 µs: one stat of the registry file, no parse). Run from the build folder:
//   build/bin/ComRuntime_bench
// (the runtime tests' small server module is loaded from build/lib, beside build/bin).

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "platform/CComPtr.h"
#include "platform/WinBase.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/Registry.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestServer.h"

namespace fs = std::filesystem;

namespace {

constexpr CLSID kProcessClass = MakeGuid("A1B2C3D4-0003-4000-8000-00000000B001");

class CProcessThing : public ComObjectRootEx<ComSingleThreadModel>, public ITestThing {
 public:
  KESTROVE_COM_MAP_BEGIN(CProcessThing)
  KESTROVE_COM_INTERFACE(ITestThing)
  KESTROVE_COM_MAP_END()
  HRESULT STDMETHODCALLTYPE Answer(LONG* value) override {
    *value = 7;
    return S_OK;
  }
};

// A scratch registry naming the test server module for CLSID_TestThing, COM entered, and the
// process class registered; everything is undone before main returns.
class BenchRegistry {
 public:
  BenchRegistry() {
    m_folder = m_scratch.path();
    ::setenv("KESTROVE_REGISTRY", (m_folder / "registry.json").c_str(), 1);
    char self[4096] = {};
    const DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
    m_module = (fs::path(std::string(self, n)).parent_path().parent_path() / "lib" / "ComTestServer.so").string();
    CoInitialize(nullptr);
    Register(0);
  }
  ~BenchRegistry() { CoUninitialize(); }

  bool HasModule() const { return fs::exists(m_module); }
  // Rewrites the registration; `round` changes a value so each write is a different file.
  void Register(int round) const {
    const HRESULT hr = RegistryModify([&](RegistryKey& root) {
      root.Create("CLSID\\{A1B2C3D4-0002-4000-8000-00000000A002}\\InprocServer32")
          .SetValue("", RegistryValue::String(m_module));
      root.Create("CLSID\\{A1B2C3D4-0002-4000-8000-00000000A002}").SetValue("Round", RegistryValue::Dword(round));
      // A registry of the size a developer machine has: a few dozen classes besides ours.
      for (int i = 0; i < 40; ++i) {
        char key[96];
        std::snprintf(key, sizeof key, "CLSID\\{B0000000-0000-4000-8000-%012d}\\InprocServer32", i);
        root.Create(key).SetValue("", RegistryValue::String("/opt/other/module" + std::to_string(i) + ".so"));
        root.Create(key).SetValue("ThreadingModel", RegistryValue::String("Apartment"));
      }
      return S_OK;
    });
    if (FAILED(hr)) {
      std::fprintf(stderr, "cannot write the bench registry: %s\n", ComLastErrorMessage());
      std::abort();
    }
  }

 private:
  ScratchFolder m_scratch;
  fs::path m_folder;
  std::string m_module;
};

BenchRegistry* g_registry = nullptr;

void CreateLoop(benchmark::State& state, REFCLSID clsid) {
  for (auto _ : state) {
    ITestThing* thing = nullptr;
    const HRESULT hr =
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IidOf<ITestThing>(), reinterpret_cast<void**>(&thing));
    if (FAILED(hr)) {
      state.SkipWithError(ComLastErrorMessage());
      break;
    }
    thing->Release();
  }
}

// The floor of any creation: the process's class table, the factory, one object.
void BM_CoCreateInstance_ProcessClass(benchmark::State& state) {
  ComProcessClassRegistration<CProcessThing> registration(kProcessClass);
  if (FAILED(registration.Result())) {
    state.SkipWithError("cannot register the process class");
    return;
  }
  CreateLoop(state, kProcessClass);
}
BENCHMARK(BM_CoCreateInstance_ProcessClass);

// A class found in the registry file whose module is already loaded.
void BM_CoCreateInstance_RegistryClass(benchmark::State& state) {
  if (!g_registry->HasModule()) {
    state.SkipWithError("lib/ComTestServer.so is missing: build it with the benchmark (target ComRuntime_bench)");
    return;
  }
  CreateLoop(state, CLSID_TestThing);
}
BENCHMARK(BM_CoCreateInstance_RegistryClass);

// One value read from the registry, as CLSIDFromProgID and the registrar's readers do.
void BM_RegistryGetString(benchmark::State& state) {
  std::string value;
  for (auto _ : state) {
    if (FAILED(RegistryGetString("CLSID\\{A1B2C3D4-0002-4000-8000-00000000A002}\\InprocServer32", "", &value))) {
      state.SkipWithError(ComLastErrorMessage());
      break;
    }
    benchmark::DoNotOptimize(value.data());
  }
}
BENCHMARK(BM_RegistryGetString);

// The lookup after every change of the file: the cost a registration by another process adds to
// the next lookup (the write itself is not timed).
void BM_RegistryGetString_AfterChange(benchmark::State& state) {
  std::string value;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    g_registry->Register(++round);
    state.ResumeTiming();
    if (FAILED(RegistryGetString("CLSID\\{A1B2C3D4-0002-4000-8000-00000000A002}\\InprocServer32", "", &value))) {
      state.SkipWithError(ComLastErrorMessage());
      break;
    }
    benchmark::DoNotOptimize(value.data());
  }
}
BENCHMARK(BM_RegistryGetString_AfterChange);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  {
    BenchRegistry registry;
    g_registry = &registry;
    benchmark::RunSpecifiedBenchmarks();
    g_registry = nullptr;
  }
  benchmark::Shutdown();
  return 0;
}
