/*
 * Wraps the C runtime's descriptor and access calls twice, once for Windows and once for POSIX, so
 * callers see one set of functions. Nothing is kept between calls. A null descriptor lands on the
 * lowest free number, so closed standard streams have to be filled in ascending order: 0, then 1,
 * then 2.
 */
#include "platform/NativeFiles.h"

#include <fcntl.h>

#include <cerrno>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#ifdef _WIN32

bool NativeIsOpen(int fd) { return _get_osfhandle(fd) != -1; }

bool NativeOpenNullOn(int fd) {
  const int filler = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
  if (filler < 0) return false;
  if (filler == fd) return true;
  _close(filler);
  return false;
}

long NativeWrite(int fd, const void* data, std::size_t size) {
  // _write takes an unsigned int count: large writes go in parts.
  const unsigned part = size > 0x40000000u ? 0x40000000u : static_cast<unsigned>(size);
  return _write(fd, data, part);
}

void NativeSetBinary(int fd) { _setmode(fd, _O_BINARY); }

int NativeWriteAccess(const char* path) {
  if (_access(path, 2) == 0) return 0;
  return errno;
}

#else

// A failure other than EBADF still means that the descriptor exists; errno is looked at only after
// fcntl failed.
bool NativeIsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

bool NativeOpenNullOn(int fd) {
  const int filler = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
  if (filler < 0) return false;
  if (filler == fd) return true;
  ::close(filler);
  return false;
}

long NativeWrite(int fd, const void* data, std::size_t size) { return static_cast<long>(::write(fd, data, size)); }

void NativeSetBinary(int /*fd*/) {}

int NativeWriteAccess(const char* path) {
  if (::access(path, W_OK) == 0) return 0;
  return errno;
}

#endif
