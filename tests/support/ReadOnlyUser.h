#pragma once
// Runs part of a test as a user who may only read the files it made.

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

/// Runs `body` in a child process as a user who may read `folders` and the files directly in
/// them but write none of them: as root the child becomes nobody (root may write anything);
/// otherwise the files and folders are made read-only while it runs. The permissions are put
/// back (0755 folders, 0644 files) afterwards. Gives the child's failure report, "" when all held.
inline std::string AsReadOnlyUser(const std::vector<std::filesystem::path>& folders,
                                  const std::function<std::string()>& body) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  for (const fs::path& folder : folders) {
    fs::permissions(folder, fs::perms(0755));
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.is_regular_file()) files.push_back(entry.path());
  }
  if (geteuid() != 0) {
    for (const fs::path& file : files) fs::permissions(file, fs::perms(0444));
    for (const fs::path& folder : folders) fs::permissions(folder, fs::perms(0555));
  }
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    std::string report;
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) report = "cannot become nobody";
    if (report.empty()) report = body();
    if (write(pipeEnds[1], report.data(), report.size()) < 0) _exit(2);
    _exit(0);
  }
  close(pipeEnds[1]);
  std::string report;
  char buffer[512];
  ssize_t got;
  while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) report.append(buffer, static_cast<std::size_t>(got));
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  for (const fs::path& folder : folders) fs::permissions(folder, fs::perms(0755));
  for (const fs::path& file : files) fs::permissions(file, fs::perms(0644));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report += " (the reader did not finish)";
  return report;
}
