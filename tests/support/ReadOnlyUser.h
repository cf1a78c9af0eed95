#pragma once
// Runs part of a test as a user who may only read the files it made.

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

/// Takes from this process, and from every program it starts, root's power to pass over file
/// permissions; its user stays root. False when the system does not let it go.
inline bool DropFilePermissionOverrides() {
  const int overrides[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER};
  for (int cap : overrides)
    if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) return false;
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  for (int cap : overrides) {
    const unsigned bit = 1u << (cap % 32);
    data[cap / 32].effective &= ~bit;
    data[cap / 32].permitted &= ~bit;
    data[cap / 32].inheritable &= ~bit;
  }
  return syscall(SYS_capset, &header, data) == 0;
}

/// Runs `body` in a child process as a user who may read `folders` and the files directly in
/// them but write none of them: the files and folders are made read-only while it runs, and as
/// root the child first gives up passing over permissions (it stays root, so it still reaches a
/// build tree below a private home), or where the system refuses that, becomes nobody. The
/// permissions are put back (0755 folders, 0644 files) afterwards. Gives the child's failure
/// report, "" when all held.
inline std::string AsReadOnlyUser(const std::vector<std::filesystem::path>& folders,
                                  const std::function<std::string()>& body) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  for (const fs::path& folder : folders) {
    fs::permissions(folder, fs::perms(0755));
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.is_regular_file()) files.push_back(entry.path());
  }
  for (const fs::path& file : files) fs::permissions(file, fs::perms(0444));
  for (const fs::path& folder : folders) fs::permissions(folder, fs::perms(0555));
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    std::string report;
    if (geteuid() == 0 && !DropFilePermissionOverrides() && (setgid(65534) != 0 || setuid(65534) != 0))
      report = "cannot become a user who may only read";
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
