// Reading and changing a registry file whose hive has many sibling keys (10,000, 40,000, 80,000),
// as a registry filled by a loop of registrations or a hostile file would have. Each key is
// "{00000000-0000-4000-8000-<n>}" with one text value, so the file grows linearly with the count.
//
//   BM_RegistryParse/N     RegistryParse: the file's text to the key tree, with the checks for
//                          names given twice (the work of every lookup after a change).
//   BM_JsonSaxFloor/N      the floor of that work: nlohmann's SAX parser over the same text with a
//                          handler that keeps nothing (no tree, no checks).
//   BM_RegistryModify/N    one RegistryModify that adds a key: read, parse, change, compare, write
//                          (what each `register` pays).
//
// Time per key should stay flat from 10,000 to 80,000 (linear); the parse within a small factor
// of the floor. Run: build/bin/Registry_bench

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include <benchmark/benchmark.h>

#include "platform/Crt.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/Registry.h"
#include "tests/support/ScratchFolder.h"

namespace {

std::string SiblingsText(int count) {
  std::string text = R"({"format":"kestrove-registry","version":1,"HKCR":{"values":{},"keys":{)";
  char key[160];
  for (int i = 0; i < count; ++i) {
    std::snprintf(key, sizeof key, R"(%s"{00000000-0000-4000-8000-%012d}":{"values":{"":"/opt/module%d.so"}})",
                  i == 0 ? "" : ",", i, i);
    text += key;
  }
  return text + "}}}\n";
}

void BM_RegistryParse(benchmark::State& state) {
  const std::string text = SiblingsText(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    RegistryKey root;
    std::string error;
    if (!RegistryParse(text, &root, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(root);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RegistryParse)->Arg(10000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond);

struct NullHandler : nlohmann::json_sax<nlohmann::ordered_json> {
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

void BM_JsonSaxFloor(benchmark::State& state) {
  const std::string text = SiblingsText(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    NullHandler handler;
    benchmark::DoNotOptimize(nlohmann::ordered_json::sax_parse(text, &handler));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_JsonSaxFloor)->Arg(10000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond);

void BM_RegistryModify(benchmark::State& state) {
  const ScratchFolder folder;
  const std::string path = folder / "registry.json";
  std::ofstream(path, std::ios::binary) << SiblingsText(static_cast<int>(state.range(0)));
  CrtSetEnv("KESTROVE_REGISTRY", path.c_str());
  DWORD round = 0;
  for (auto _ : state) {
    const HRESULT hr = RegistryModify([&](RegistryKey& root) {
      root.Create("Kestrove.Bench").SetValue("Round", RegistryValue::Dword(++round));
      return S_OK;
    });
    if (FAILED(hr)) {
      state.SkipWithError(ComLastErrorMessage());
      break;
    }
  }
  CrtSetEnv("KESTROVE_REGISTRY", nullptr);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RegistryModify)->Arg(10000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
