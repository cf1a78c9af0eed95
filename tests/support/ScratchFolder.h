#pragma once
// A fresh folder below the system's temporary folder for one test or benchmark, removed with all
// it holds when the object goes. While it lives it may also be the working folder (Enter); the
// previous one comes back before the folder is removed. A machine that cannot make one ends the
// program: nothing that needs it could run.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/CrtFile.h"

class ScratchFolder {
 public:
  ScratchFolder() {
    const std::string pattern = (std::filesystem::temp_directory_path() / "kestrove-XXXXXX").string();
    std::string made;
    if (CrtMakeTempFolder(pattern.c_str(), &made) != 0) {
      std::perror(("cannot make a scratch folder " + pattern).c_str());
      std::abort();
    }
    m_path = made;
  }
  ~ScratchFolder() {
    Leave();
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return m_path; }
  /// The path of `name` inside the folder.
  std::string operator/(const std::string& name) const { return (m_path / name).string(); }

  /// Makes the folder the working folder until Leave or the end of the object.
  void Enter() {
    if (m_previous.empty()) m_previous = std::filesystem::current_path();
    std::filesystem::current_path(m_path);
  }
  void Leave() {
    if (m_previous.empty()) return;
    std::error_code ec;
    std::filesystem::current_path(m_previous, ec);
    m_previous.clear();
  }

 private:
  std::filesystem::path m_path;
  std::filesystem::path m_previous;
};
