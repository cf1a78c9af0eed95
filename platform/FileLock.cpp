/*
 * Takes an exclusive lock in the constructor, waiting until it is free, and gives it up in the
 * destructor. Windows locks one byte of the file, other hosts the whole file with flock. A failed
 * open or lock leaves its reason in m_error and m_held false.
 */
#include "platform/FileLock.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#ifdef _WIN32

FileLock::FileLock(const std::string& nativePath) {
  // Others may open, lock and even delete the lock file while it is open here.
  HANDLE handle = CreateFileA(nativePath.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    m_error = "cannot open " + nativePath + " (error " + std::to_string(GetLastError()) + ")";
    return;
  }
  // Zeroed, it gives offset 0, so the first byte is locked; the destructor must unlock the same
  // range.
  OVERLAPPED where{};
  if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &where)) {
    m_error = "cannot lock " + nativePath + " (error " + std::to_string(GetLastError()) + ")";
    CloseHandle(handle);
    return;
  }
  m_handle = handle;
  m_held = true;
}

FileLock::~FileLock() {
  if (!m_held) return;
  OVERLAPPED where{};
  UnlockFileEx(static_cast<HANDLE>(m_handle), 0, 1, 0, &where);
  CloseHandle(static_cast<HANDLE>(m_handle));
}

#else

FileLock::FileLock(const std::string& nativePath) {
  m_fd = ::open(nativePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (m_fd < 0) {
    m_error = "cannot open " + nativePath + ": " + std::strerror(errno);
    return;
  }
  // A signal can end the wait early with EINTR, which only means waiting again.
  while (::flock(m_fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    m_error = "cannot lock " + nativePath + ": " + std::strerror(errno);
    ::close(m_fd);
    // The destructor tests m_fd, so a closed descriptor must not stay in it.
    m_fd = -1;
    return;
  }
  m_held = true;
}

FileLock::~FileLock() {
  if (m_fd < 0) return;
  ::flock(m_fd, LOCK_UN);
  ::close(m_fd);
}

#endif
