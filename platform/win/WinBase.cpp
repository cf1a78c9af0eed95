/*
 * Puts replaceable layers in front of kernel32 and answers a few questions about modules and
 * processes. Sleeping goes to the hook when one is set; string and resource lookups try the
 * in-memory map first and fall back to the module's own resources. One mutex guards the map, while
 * the hook is a lone atomic pointer.
 */
#include "platform/WinBase.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

namespace {

std::atomic<void (*)(DWORD)> g_sleepHook{nullptr};

using ResourceKey = std::tuple<HINSTANCE, std::string, UINT>;
std::mutex g_resourcesMutex;
std::map<ResourceKey, std::string>& Resources() {
  static auto* resources = new std::map<ResourceKey, std::string>();  // outlives static destructors
  return *resources;
}

// The pointer handed back refers to the stored string itself, so it holds until that entry is
// replaced or unregistered. Adding other entries does not move it.
bool FindInMemory(HINSTANCE module, const char* type, UINT id, const void** data, std::size_t* size) {
  std::lock_guard<std::mutex> lock(g_resourcesMutex);
  auto it = Resources().find(ResourceKey{module, type, id});
  if (it == Resources().end()) return false;
  *data = it->second.data();
  *size = it->second.size();
  return true;
}

}  // namespace

void RegisterModuleResource(HINSTANCE module, const char* type, UINT id, const void* data, std::size_t size) {
  if (type == nullptr || (data == nullptr && size != 0)) return;
  std::lock_guard<std::mutex> lock(g_resourcesMutex);
  Resources()[ResourceKey{module, type, id}] = std::string(static_cast<const char*>(data), size);
}

void UnregisterModuleResources(HINSTANCE module) {
  std::lock_guard<std::mutex> lock(g_resourcesMutex);
  // Erasing invalidates the iterator, so the loop goes on from the one erase returns.
  for (auto it = Resources().begin(); it != Resources().end();)
    it = (module == nullptr || std::get<0>(it->first) == module) ? Resources().erase(it) : std::next(it);
}

#undef LoadStringA
// The header's macro turns LoadStringA into this function; without the #undef above, the fallback
// would call itself.
int PlatformLoadStringA(HINSTANCE module, UINT id, char* buffer, int bufferMax) {
  const void* data = nullptr;
  std::size_t size = 0;
  if (!FindInMemory(module, "STRING", id, &data, &size)) return ::LoadStringA(module, id, buffer, bufferMax);
  // A size below 1 must stop here, because bufferMax - 1 would turn into a huge unsigned count
  // below.
  if (buffer == nullptr || bufferMax < 1) return 0;
  // One byte is kept for the terminator: "hello" with bufferMax 4 copies "hel" and returns 3.
  const std::size_t n = size < static_cast<std::size_t>(bufferMax - 1) ? size : static_cast<std::size_t>(bufferMax - 1);
  std::memcpy(buffer, data, n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

#undef Sleep
void PlatformSleep(DWORD ms) {
  // Loaded once, so a hook cleared by another thread after the test cannot become a null call.
  if (auto hook = g_sleepHook.load()) {
    hook(ms);
    return;
  }
  ::Sleep(ms);
}

void SetSleepHook(void (*hook)(DWORD ms)) { g_sleepHook.store(hook); }

bool FindModuleResource(HINSTANCE module, const char* type, UINT id, const void** data, std::size_t* size) {
  if (data == nullptr || size == nullptr || type == nullptr) return false;
  if (FindInMemory(module, type, id, data, size)) return true;
  // The manifest's type is a number on the platform (RT_MANIFEST); the stand-in names it.
  const char* kind = std::strcmp(type, "MANIFEST") == 0 ? MAKEINTRESOURCEA(24) : type;
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), kind);
  if (found == nullptr) return false;
  HGLOBAL loaded = LoadResource(module, found);
  if (loaded == nullptr) return false;
  *data = LockResource(loaded);
  *size = SizeofResource(module, found);
  return *data != nullptr;
}

// The handle comes without a reference of its own, so the caller must not free it.
HMODULE GetModuleHandleForAddress(const void* addressInModule) {
  HMODULE module = nullptr;
  if (addressInModule == nullptr ||
      !GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<const char*>(addressInModule), &module))
    return nullptr;
  return module;
}

bool IsProcessAlive(DWORD pid) {
  if (pid == 0) return false;
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  // Access denied means the process exists but may not be opened; other errors count as no
  // process.
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  // A process handle is signalled at exit, so a zero wait that times out means it still runs. An
  // exited process whose id can still be opened is reported as dead.
  const bool alive = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return alive;
}

std::string LastLoadFailureText() {
  // Read before anything else can overwrite it; callers must likewise ask right after the failed
  // load. With no system text for the code, the result is just "(error N)".
  const DWORD error = GetLastError();
  if (error == ERROR_SUCCESS) return std::string();
  char text[512] = {};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                           static_cast<DWORD>(sizeof text), nullptr);
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ')) --n;
  std::string why(text, n);
  if (!why.empty()) why += " ";
  return why + "(error " + std::to_string(error) + ")";
}
