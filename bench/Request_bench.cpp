// The whole `kestrove request` process as a user or a host script waits for it, beside the
// floor of starting a process that reads the same two rows: `sqlite3 FILE` with one SELECT of
// the token and the watermark. Each iteration forks, execs and waits for one process with its
// standard output sent to /dev/null; the disk cache is warm (every file was used before timing).
//
// - BM_KestroveRequest: `kestrove request` on a company file holding both records: settings
//   read, the adapter and the authentication module loaded through the registry, the company
//   file opened, BuildXML with its log entry, the document printed.
// - BM_KestroveHelp: `kestrove request --help`: what starting the command costs before any work.
// - BM_Sqlite3TwoRows: `sqlite3 -readonly FILE "SELECT ..."` printing the two values.
// Goal: BM_KestroveRequest within 1.2 times BM_Sqlite3TwoRows.
//
// Run from the build folder (the command is build/bin/kestrove beside this benchmark). On a
// shared machine interleave the repetitions, so that a change of load falls on both sides, and
// read the medians: --benchmark_min_time=0.3 --benchmark_repetitions=12
// --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/WinBase.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

struct Scratch {
  fs::path folder;
  fs::path bin;
  std::vector<std::string> environment;
};
Scratch* g_scratch = nullptr;

// Runs `argv` with the scratch environment, output to /dev/null; the exit status.
int RunProcess(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  for (const std::string& e : g_scratch->environment) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execve(args[0], args.data(), env.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

std::string FindOnPath(const char* name) {
  const char* path = std::getenv("PATH");
  std::string rest = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t at = 0; at <= rest.size();) {
    const std::size_t end = rest.find(':', at);
    const fs::path candidate = fs::path(rest.substr(at, end - at)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return std::string();
}

void Time(benchmark::State& state, const std::vector<std::string>& argv) {
  if (RunProcess(argv) != 0) {
    state.SkipWithError(("cannot run " + argv[0]).c_str());
    return;
  }
  for (auto _ : state) {
    if (RunProcess(argv) != 0) {
      state.SkipWithError(("failed: " + argv[0]).c_str());
      break;
    }
  }
}

std::string Company() { return (g_scratch->folder / "company.kco").string(); }

void BM_KestroveRequest(benchmark::State& state) {
  Time(state, {(g_scratch->bin / "kestrove").string(), "request", "--company", Company()});
}
BENCHMARK(BM_KestroveRequest)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KestroveHelp(benchmark::State& state) {
  Time(state, {(g_scratch->bin / "kestrove").string(), "request", "--help"});
}
BENCHMARK(BM_KestroveHelp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sqlite3TwoRows(benchmark::State& state) {
  const std::string sqlite3 = FindOnPath("sqlite3");
  if (sqlite3.empty()) {
    state.SkipWithError("no sqlite3 command (Debian package sqlite3)");
    return;
  }
  Time(state, {sqlite3, "-readonly", Company(),
               "SELECT value FROM data_file_property WHERE record_id = 1 AND "
               "((record_name = 'Velmor:NetworkAdapter:RecvPaymentSyncRs' AND property_name = 'token') OR "
               "(record_name = 'Velmor:BVMS:Recon:Funding' AND property_name = 'Watermark'))"});
}
BENCHMARK(BM_Sqlite3TwoRows)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const ScratchFolder folder;
  Scratch scratch;
  scratch.folder = folder.path();
  char self[4096] = {};
  const DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
  scratch.bin = fs::path(std::string(self, n)).parent_path();
  const std::string state = (scratch.folder / "state").string();
  scratch.environment = {"HOME=" + scratch.folder.string(), "XDG_STATE_HOME=" + state,
                         "XDG_DATA_HOME=" + (scratch.folder / "data").string(),
                         "KESTROVE_REGISTRY=" + (scratch.folder / "registry.json").string()};
  g_scratch = &scratch;
  // The company file with both records, and the modules registered, before anything is timed.
  const std::string kestrove = (scratch.bin / "kestrove").string();
  const std::string company = (scratch.folder / "company.kco").string();
  const int made = RunProcess({kestrove, "company", "create", company}) |
                   RunProcess({kestrove, "record", "set", "--company", company,
                               "Velmor:NetworkAdapter:RecvPaymentSyncRs", "1", "token", "tok-20261223-000117"}) |
                   RunProcess({kestrove, "record", "set", "--company", company, "Velmor:BVMS:Recon:Funding", "1",
                               "Watermark", "20261223093000"}) |
                   RunProcess({kestrove, "register"});
  if (made != 0) {
    std::fprintf(stderr, "cannot set up the company file in %s\n", scratch.folder.c_str());
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
