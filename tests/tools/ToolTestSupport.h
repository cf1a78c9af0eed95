#pragma once
// Shared pieces of the tools tests: expected request documents, the log's entries, and running
// the kestrove command as a separate process.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ScratchFolder.h"
#include "tools/KestrovePaths.h"
#include "tools/KestroveSettings.h"

namespace ToolTest {

namespace fs = std::filesystem;

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// What the funding request holds, and how it is laid out.
struct Expected {
  std::string token = "0";  ///< as written in the attribute (escaped)
  std::string uid;
  std::string watermark = "0";  ///< as written in the element (escaped)
  int level = 0;
  bool indent = true;
  bool funding = true;  ///< false: the outer aggregate alone
};

/// The whole document the adapter must return, line by line as the builder writes it.
inline std::string Document(const Expected& e) {
  auto pad = [&](int depth) { return e.indent && e.level + depth > 0 ? std::string(2 * (e.level + depth), ' ') : ""; };
  std::string text = pad(0) + "<BVSyncMsgsRq version=\"1\">\n";
  if (e.funding) {
    text += pad(1) + "<ReconFundingSyncRq token=\"" + e.token + "\" refresh=\"TRUE\" rejectIfMissing=\"TRUE\">\n";
    text += pad(2) + "<CompanyUID>" + e.uid + "</CompanyUID>\n";
    text += pad(2) + "<WatermarkToUse>" + e.watermark + "</WatermarkToUse>\n";
    text += pad(2) + "<RequestedChunkIndex>0</RequestedChunkIndex>\n";
    text += pad(1) + "</ReconFundingSyncRq>\n";
  }
  text += pad(0) + "</BVSyncMsgsRq>\n";
  return text;
}

/// The entry lines of a log file (the line after each time stamp, without its three blanks).
inline std::vector<std::string> LogEntries(const std::string& logFile) {
  std::vector<std::string> entries;
  std::istringstream in(ReadFile(logFile));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("   ", 0) == 0) entries.push_back(line.substr(3));
  }
  return entries;
}

inline std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Log texts of the request, as the adapter writes them with the context switch on.
inline std::string TokenEntry(const std::string& token) {
  return "Kestrove:CNA_Kestrove::BuildReconFundingSyncRq(XMLBuilder&, OLAString&): Using token \"" + token +
         "\" for ReconFundingSyncRq.  HRESULT=0";
}
inline std::vector<std::string> MissingAuthenticationEntries(const std::string& hex) {
  return {
      "Kestrove:CNA_Kestrove::RetreiveCompanyUID(OLAString*): Pellmark.dll may be missing or unregistered.  HRESULT=" +
          hex,
      "Kestrove:CNA_Kestrove::BuildBVSyncMsgsRq(XMLBuilder&): Failed while getting company unique ID.  HRESULT=" + hex,
      "Kestrove:CNA_Kestrove::BuildXML(short, BSTR*): Failed to build XML for BVMS Recon Sync request.  HRESULT=" + hex,
  };
}

/// The outcome of one run of the command.
struct Run {
  int status = -1;
  std::string out;
  std::string err;
};

/// Where a run's standard output goes: captured (the default), closed, or to a named file such
/// as /dev/full.
struct Output {
  bool closed = false;
  std::string file;
};

/// Runs `program` (build/bin/kestrove by default) with `args` in `workFolder`, with exactly the
/// environment `env` (plus PATH), capturing both output streams.
inline Run RunKestrove(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                       const fs::path& workFolder, const Output& output = {},
                       const std::string& program = KESTROVE_TOOL_PATH) {
  Run run;
  const std::string outFile = output.file.empty() ? (workFolder / ".kestrove-out").string() : output.file;
  const std::string errFile = (workFolder / ".kestrove-err").string();
  std::vector<std::string> argvText = {program};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envText;
  if (const char* path = std::getenv("PATH")) envText.push_back(std::string("PATH=") + path);
  for (const auto& [name, value] : env) envText.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output.closed)
    posix_spawn_file_actions_addclose(&actions, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addchdir_np(&actions, workFolder.c_str());
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << argv[0];
    return run;
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (!output.closed && output.file.empty()) run.out = ReadFile(outFile);
  run.err = ReadFile(errFile);
  return run;
}

/// A scratch home, registry, settings file (logging to logs/) and company file for runs of the
/// command; every file is named by the environment, so no run looks at the account's own home.
class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(m_scratch.path() / "home");
    fs::create_directories(m_scratch.path() / "logs");
    std::ofstream(Settings()) << KestroveTool::DefaultSettingsText((m_scratch.path() / "logs").string() + "/");
    m_env = {
        {"HOME", m_scratch / "home"},
        {KestroveTool::kRegistryVariable, m_scratch / "registry.json"},
        {KestroveTool::kSettingsVariable, Settings()},
        {KestroveTool::kCompanyVariable, Company()},
    };
  }

  ToolTest::Run Kestrove(const std::vector<std::string>& args, const Output& output = {}) {
    return RunKestrove(args, m_env, m_scratch.path(), output);
  }
  ToolTest::Run CompanyTool(const std::vector<std::string>& args, const Output& output = {}) {
    return RunKestrove(args, m_env, m_scratch.path(), output, KESTROVE_COMPANY_TOOL_PATH);
  }
  // Runs a step that must succeed.
  void Ok(const std::vector<std::string>& args) {
    const ToolTest::Run run = Kestrove(args);
    ASSERT_EQ(run.status, 0) << args.front() << ": " << run.err;
  }

  std::string Settings() const { return m_scratch / "settings.ini"; }
  std::string Company() const { return m_scratch / "company.kco"; }
  std::string LogFile() const { return m_scratch / "logs/NALog.log"; }

  ScratchFolder m_scratch;
  std::map<std::string, std::string> m_env;
};

/// "kestrove a b c", for traces.
inline std::string CommandText(const std::vector<std::string>& args) {
  std::string text = "kestrove";
  for (const std::string& a : args) text += " " + (a.size() > 60 ? a.substr(0, 60) + "..." : a);
  return text;
}

}  // namespace ToolTest
