#pragma once
// File calls on the paths and descriptors of the machine the program runs on, as its own C
// runtime takes them (no Windows-form path mapping, unlike CrtFile.h): the standard streams of a
// command and whether it may write a file.

#include <cstddef>

/// True when descriptor `fd` is open in this process.
bool NativeIsOpen(int fd);
/// Opens the null device for reading (fd 0) or writing on the lowest free descriptor, which is
/// `fd` when every lower one is open. False when it could not be opened there (a descriptor
/// opened elsewhere is closed again).
bool NativeOpenNullOn(int fd);
/// Writes up to `size` bytes to descriptor `fd` unchanged; the bytes written, or -1 with errno
/// set (EINTR: try again).
long NativeWrite(int fd, const void* data, std::size_t size);
/// Makes descriptor `fd` pass bytes as they are: the Windows C runtime opens the standard streams
/// in text mode, which writes "\n" as "\r\n". Nothing to do on Linux.
void NativeSetBinary(int fd);
/// 0 when this process may write `path`; else the reason as an errno value (ENOENT, EACCES, or
/// EROFS for a read-only file system, which Windows reports as EACCES).
int NativeWriteAccess(const char* path);

/// How the file of a loadable module ends: "Kestrove" NATIVE_MODULE_SUFFIX is "Kestrove.so" on
/// Linux and "Kestrove.dll" on Windows.
#ifdef _WIN32
#define NATIVE_MODULE_SUFFIX ".dll"
#else
#define NATIVE_MODULE_SUFFIX ".so"
#endif
