#pragma once
// Windows: sleeping, module files, processes and the module's own resources are the platform's
// (kernel32). Ours: the sleep seam, a module's resources read back by type and number, the module
// that holds an address, and whether a process is alive.

#include <cstddef>

/// Pauses through the sleep hook when one is set, else the platform's Sleep. Code above platform/
/// calls Sleep, which names this here, so the hook sees its pauses on both builds.
void PlatformSleep(DWORD ms);
#define Sleep PlatformSleep
/// Test seam: replace the pause of Sleep; nullptr restores real sleeping.
void SetSleepHook(void (*hook)(DWORD ms));

/// Test seam: a resource of `module` kept in memory under (type, id), found before the module's
/// own; string tables use type "STRING" and hold the string's ANSI bytes. Registering the same
/// (module, type, id) again replaces it.
void RegisterModuleResource(HINSTANCE module, const char* type, UINT id, const void* data, std::size_t size);
/// Removes every in-memory resource of `module` (all modules when null).
void UnregisterModuleResources(HINSTANCE module);
/// LoadStringA that sees the in-memory strings first; code above platform/ calls LoadStringA,
/// which names this here.
int PlatformLoadStringA(HINSTANCE module, UINT id, char* buffer, int bufferMax);
#define LoadStringA PlatformLoadStringA

/// The bytes of resource `id` of `type` ("REGISTRY", "TYPELIB", "MANIFEST" for the platform's
/// RT_MANIFEST ...) in `module`'s resource section; they stay valid while the module is loaded.
/// False when there is none.
bool FindModuleResource(HINSTANCE module, const char* type, UINT id, const void** data, std::size_t* size);

/// The module (DLL or executable) that contains the address, or null.
HMODULE GetModuleHandleForAddress(const void* addressInModule);

/// True when a process with that id exists.
bool IsProcessAlive(DWORD pid);
