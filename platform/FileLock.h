#pragma once
// An exclusive lock between processes (and between threads of one process), held on a lock file
// for the life of the object. Serialises read-modify-write steps on files that several processes
// share: the registry file, the log's rotation.

#include <string>

/// Example:
///   FileLock lock(path + ".lock");
///   if (!lock.Held()) return failure;   // lock.Error() says why
///   ... check and change the shared file ...
class FileLock {
 public:
  /// Opens `nativePath` (a path of the host's file system, created when missing, readable and
  /// writable by the owner only) and waits until no other holder has it.
  explicit FileLock(const std::string& nativePath);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool Held() const { return m_held; }
  /// Why the lock is not held (the system's error text); "" when it is.
  const std::string& Error() const { return m_error; }

 private:
  bool m_held = false;
  std::string m_error;
#ifdef _WIN32
  void* m_handle = nullptr;
#else
  int m_fd = -1;
#endif
};
