#include "platform/WinBase.h"

#include <dlfcn.h>
#include <link.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

thread_local DWORD tLastError = ERROR_SUCCESS;

std::mutex gHookMutex;
void (*gSleepHook)(DWORD) = nullptr;

struct ResourceKey {
  HINSTANCE module;
  std::string type;
  UINT id;
  bool operator<(const ResourceKey& o) const { return std::tie(module, type, id) < std::tie(o.module, o.type, o.id); }
};

std::mutex gResourceMutex;
std::map<ResourceKey, std::vector<unsigned char>>& Resources() {
  static std::map<ResourceKey, std::vector<unsigned char>> resources;
  return resources;
}

// Copies `text` (length n) into the caller's buffer the platform's way: cut to size-1 with a NUL.
DWORD CopyCut(const char* text, std::size_t n, char* out, DWORD size) {
  if (size == 0 || out == nullptr) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (n >= size) {
    std::memcpy(out, text, size - 1);
    out[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(out, text, n);
  out[n] = '\0';
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(n);
}

// The libraries LoadLibraryA opened, by module handle (the library's base address, as
// GetModuleHandleForAddress names it): the loader's own handle and the uses not yet freed.
struct LoadedLibrary {
  void* handle;
  unsigned uses;
};
std::mutex gLibraryMutex;
std::map<HMODULE, LoadedLibrary>& LoadedLibraries() {
  static auto* libraries = new std::map<HMODULE, LoadedLibrary>();  // outlives static destructors
  return *libraries;
}
thread_local std::string tLoadFailure;

// The base address of a library the loader opened: that of the object holding its dynamic section.
HMODULE LibraryBase(void* handle) {
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return nullptr;
  Dl_info info{};
  if (dladdr(map->l_ld, &info) == 0) return nullptr;
  return info.dli_fbase;
}

std::string MainExecutablePath() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return std::string();
  return std::string(path, static_cast<std::size_t>(n));
}

}  // namespace

DWORD GetLastError() { return tLastError; }
void SetLastError(DWORD error) { tLastError = error; }

void Sleep(DWORD ms) {
  void (*hook)(DWORD);
  {
    std::lock_guard<std::mutex> lock(gHookMutex);
    hook = gSleepHook;
  }
  if (hook != nullptr) {
    hook(ms);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SetSleepHook(void (*hook)(DWORD ms)) {
  std::lock_guard<std::mutex> lock(gHookMutex);
  gSleepHook = hook;
}

void RegisterModuleResource(HINSTANCE module, const char* type, UINT id, const void* data, std::size_t size) {
  if (type == nullptr) return;
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::lock_guard<std::mutex> lock(gResourceMutex);
  Resources()[ResourceKey{module, type, id}] =
      bytes != nullptr ? std::vector<unsigned char>(bytes, bytes + size) : std::vector<unsigned char>();
}

bool FindModuleResource(HINSTANCE module, const char* type, UINT id, const void** data, std::size_t* size) {
  if (type == nullptr) return false;
  std::lock_guard<std::mutex> lock(gResourceMutex);
  const auto it = Resources().find(ResourceKey{module, type, id});
  if (it == Resources().end()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return false;
  }
  if (data != nullptr) *data = it->second.data();
  if (size != nullptr) *size = it->second.size();
  return true;
}

void UnregisterModuleResources(HINSTANCE module) {
  std::lock_guard<std::mutex> lock(gResourceMutex);
  auto& all = Resources();
  for (auto it = all.begin(); it != all.end();) {
    if (module == nullptr || it->first.module == module)
      it = all.erase(it);
    else
      ++it;
  }
}

int LoadStringA(HINSTANCE module, UINT id, char* buffer, int bufferMax) {
  if (buffer == nullptr || bufferMax < 1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::mutex> lock(gResourceMutex);
  const auto it = Resources().find(ResourceKey{module, "STRING", id});
  if (it == Resources().end()) {
    buffer[0] = '\0';
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  // A registered string may or may not carry its NUL; the text ends at the first one.
  const auto& bytes = it->second;
  std::size_t n = 0;
  while (n < bytes.size() && bytes[n] != 0) ++n;
  if (n > static_cast<std::size_t>(bufferMax - 1)) n = static_cast<std::size_t>(bufferMax - 1);
  std::memcpy(buffer, bytes.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

DWORD GetModuleFileNameA(HMODULE module, char* fileName, DWORD size) {
  std::string path;
  if (module == nullptr) {
    path = MainExecutablePath();
  } else {
    Dl_info info{};
    if (dladdr(module, &info) == 0 || info.dli_fbase != module) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    // The dynamic linker names the main program "" (or by its command name); ask the kernel.
    if (info.dli_fname != nullptr && info.dli_fname[0] == '/')
      path = info.dli_fname;
    else
      path = MainExecutablePath();
  }
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  return CopyCut(path.c_str(), path.size(), fileName, size);
}

HMODULE GetModuleHandleForAddress(const void* addressInModule) {
  Dl_info info{};
  if (addressInModule == nullptr || dladdr(addressInModule, &info) == 0) return nullptr;
  return info.dli_fbase;
}

HMODULE LoadLibraryA(const char* fileName) {
  if (fileName == nullptr || fileName[0] == '\0') {
    tLoadFailure = "no module named";
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  void* handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    tLoadFailure = why != nullptr ? why : "";
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  const HMODULE base = LibraryBase(handle);
  if (base == nullptr) {
    dlclose(handle);
    tLoadFailure = std::string(fileName) + " has no base address";
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(gLibraryMutex);
  LoadedLibrary& loaded = LoadedLibraries()[base];
  loaded.handle = handle;  // the loader gives one handle per library, however often it is opened
  ++loaded.uses;
  SetLastError(ERROR_SUCCESS);
  return base;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
  void* handle = nullptr;
  {
    std::lock_guard<std::mutex> lock(gLibraryMutex);
    auto it = LoadedLibraries().find(module);
    if (it != LoadedLibraries().end()) handle = it->second.handle;
  }
  if (handle == nullptr || name == nullptr) {
    SetLastError(handle == nullptr ? ERROR_INVALID_HANDLE : ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void* entry = dlsym(handle, name);
  if (entry == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(entry);
}

BOOL FreeLibrary(HMODULE module) {
  void* handle = nullptr;
  {
    std::lock_guard<std::mutex> lock(gLibraryMutex);
    auto it = LoadedLibraries().find(module);
    if (it == LoadedLibraries().end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    handle = it->second.handle;
    if (--it->second.uses == 0) LoadedLibraries().erase(it);
  }
  dlclose(handle);
  return TRUE;
}

std::string LastLoadFailureText() { return tLoadFailure; }

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

bool IsProcessAlive(DWORD pid) {
  if (pid == 0 || pid > 0x7FFFFFFFu) return false;
  // EPERM: it exists but belongs to someone else.
  if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
  // A process that has exited but is not yet reaped by its parent (a zombie) still answers
  // kill; it holds nothing any more. Its state is the field after the parenthesised name,
  // which may itself hold blanks and parentheses. Without /proc the kill answer stands.
  char file[32];
  std::snprintf(file, sizeof file, "/proc/%u/stat", static_cast<unsigned>(pid));
  FILE* stat = std::fopen(file, "r");
  if (stat == nullptr) return true;
  char text[512];
  const std::size_t length = std::fread(text, 1, sizeof text - 1, stat);
  std::fclose(stat);
  text[length] = '\0';
  const char* close = std::strrchr(text, ')');
  if (close == nullptr || close[1] != ' ') return true;
  return close[2] != 'Z' && close[2] != 'X';
}
