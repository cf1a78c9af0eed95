#pragma once
// Process-level calls: sleeping, the module's own resources and file name, processes.

#include <cstddef>
#include <string>

#include "platform/WinTypes.h"

#ifdef _WIN32
#include "platform/win/WinBase.h"
#else
constexpr DWORD MAX_PATH = 260;

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
constexpr DWORD ERROR_INVALID_FLAGS = 1004;
constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;
constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;

/// The calling thread's last error code, set by the calls that document it.
DWORD GetLastError();
void SetLastError(DWORD error);

/// Pauses the calling thread for `ms` milliseconds (through the sleep hook when one is set).
void Sleep(DWORD ms);
/// Test seam: replace Sleep (to count or skip pauses); nullptr restores real sleeping.
void SetSleepHook(void (*hook)(DWORD ms));

/// Registers a resource of `module`: a copy of `size` bytes is kept under (type, id). Registering
/// the same (module, type, id) again replaces it. String tables use type "STRING" and hold the
/// string's ANSI bytes (the platform stores UTF-16 and converts in LoadStringA).
void RegisterModuleResource(HINSTANCE module, const char* type, UINT id, const void* data, std::size_t size);
/// Finds a registered resource; the bytes stay valid until it is replaced or removed. False when
/// there is none.
bool FindModuleResource(HINSTANCE module, const char* type, UINT id, const void** data, std::size_t* size);
/// Removes every resource registered for `module` (all modules when null).
void UnregisterModuleResources(HINSTANCE module);

/// Copies string `id` of `module` into `buffer`, cut to bufferMax-1 characters, with a NUL. Returns
/// the characters copied (without the NUL); 0 when there is no such string, `buffer` is null or
/// bufferMax < 1 (the stand-in does not offer the bufferMax 0 read-only pointer form).
int LoadStringA(HINSTANCE module, UINT id, char* buffer, int bufferMax);

/// The file of `module` (null: the main executable) into `fileName`, cut to size-1 characters with
/// a NUL. Returns the length copied; `size` when the name was cut (ERROR_INSUFFICIENT_BUFFER);
/// 0 for an unknown module. The stand-in gives a host path ("/opt/x/libKestrove.so").
DWORD GetModuleFileNameA(HMODULE module, char* fileName, DWORD size);
/// The module (shared library or executable) that contains the address, or null.
HMODULE GetModuleHandleForAddress(const void* addressInModule);

/// A module's exported function, as the platform hands it out; call it through its real type
/// (GetModuleEntry).
using FARPROC = std::intptr_t (*)();
/// Loads the shared library `fileName` (a path, or a bare name found the loader's way) and counts
/// one more use of it. Returns the module's handle, the same one GetModuleHandleForAddress gives for
/// an address inside it; null on failure (ERROR_MOD_NOT_FOUND, the loader's reason in
/// LastLoadFailureText).
HMODULE LoadLibraryA(const char* fileName);
/// The function `name` that `module` exports, or null (ERROR_PROC_NOT_FOUND).
FARPROC GetProcAddress(HMODULE module, const char* name);
/// Counts one use of a module from LoadLibraryA fewer; the last one unloads it. False for a module
/// LoadLibraryA did not give (ERROR_INVALID_HANDLE).
BOOL FreeLibrary(HMODULE module);

DWORD GetCurrentProcessId();
/// True when a process with that id is running (also when it belongs to another user); one that
/// has exited but is not yet reaped (a zombie) counts as gone.
bool IsProcessAlive(DWORD pid);
#endif  // _WIN32

/// Why the calling thread's last LoadLibraryA failed, in the loader's own words; empty when it
/// gave none. Ask right after the failure: on Windows the words come from the thread's last error.
std::string LastLoadFailureText();

/// The function `name` that `module` exports, typed as `Fn` (the caller knows the real signature),
/// or null.
template <typename Fn>
Fn GetModuleEntry(HMODULE module, const char* name) {
  // Through the generic function type, which converts to any other without a cast warning.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}
