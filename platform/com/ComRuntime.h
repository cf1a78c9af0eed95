#pragma once
// The COM runtime for in-process servers: initialisation, the process's class table,
// object creation, loading of registered server modules and program identifiers.
//
// Lookup order of CoGetClassObject/CoCreateInstance: class objects registered by this process
// with CoRegisterClassObject first, then the registry's HKCR\CLSID\{clsid}\InprocServer32 path,
// loaded once per process and asked through its exported DllGetClassObject. A registry class is
// remembered with its loaded module while the registry file stays unchanged, so a warm lookup
// costs one stat of that file; any change to the file (another process registering or
// unregistering) is seen by the next lookup.
// Departures from the platform: there are no apartments or marshalling (objects are called
// directly on whatever thread calls them), only in-process contexts are served, and the text of
// the last failure of this thread is kept for ComLastErrorMessage.
// The runtime stays usable until the process ends, also from static destructors: its tables
// are never destroyed. Once the process has begun to exit, loaded modules are neither asked
// DllCanUnloadNow nor unloaded (their own statics may be gone by then).

// The runtime's failures are told by ComLastErrorMessage, declared with the COM error.
#include "platform/ComError.h"
#include "platform/OAIdl.h"

/// Signatures of a server module's entry points, looked up by name.
using DllGetClassObjectFn = HRESULT(STDMETHODCALLTYPE*)(REFCLSID rclsid, REFIID riid, void** ppv);
using DllCanUnloadNowFn = HRESULT(STDMETHODCALLTYPE*)();
using DllRegisterServerFn = HRESULT(STDMETHODCALLTYPE*)();

// On Windows the runtime is the platform's own (ole32).
#ifndef _WIN32
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

constexpr DWORD REGCLS_SINGLEUSE = 0;
constexpr DWORD REGCLS_MULTIPLEUSE = 1;
constexpr DWORD REGCLS_MULTI_SEPARATE = 2;

constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD COINIT_MULTITHREADED = 0x0;

constexpr HRESULT CO_E_OBJNOTREG = MakeHResult(0x800401FBu);
constexpr HRESULT CO_E_IIDSTRING = MakeHResult(0x800401F4u);
constexpr HRESULT CO_E_APPNOTFOUND = MakeHResult(0x800401F5u);
constexpr HRESULT CO_E_CLASS_CREATE_FAILED = MakeHResult(0x80080001u);

/// Enters COM on the calling thread. S_OK the first time, S_FALSE when the thread is already
/// in; every successful call needs one CoUninitialize. Creation calls on a thread that has not
/// entered fail with CO_E_NOTINITIALIZED, as on the platform.
HRESULT CoInitialize(void* pvReserved);
HRESULT CoInitializeEx(void* pvReserved, DWORD dwCoInit);
/// Leaves COM on the calling thread. When the last thread of the process leaves, modules whose
/// DllCanUnloadNow answers S_OK are unloaded (a module with live objects stays loaded).
void CoUninitialize();

/// Registers a class object for the process: later lookups of `rclsid` find it before the
/// registry. The runtime holds one reference until CoRevokeClassObject. `*lpdwRegister`
/// receives the cookie (never 0). E_INVALIDARG for a null object or cookie pointer.
HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* pUnk, DWORD dwClsContext, DWORD flags, DWORD* lpdwRegister);
/// Removes a registration and releases the runtime's reference; CO_E_OBJNOTREG for an unknown cookie.
HRESULT CoRevokeClassObject(DWORD dwRegister);

/// The class object of `rclsid`, asked for `riid`. REGDB_E_CLASSNOTREG when neither the process
/// nor the registry knows the class; CO_E_DLLNOTFOUND when the registered module cannot be
/// loaded; CO_E_ERRORINDLL when it lacks DllGetClassObject; the module's own result otherwise.
HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void* pvReserved, REFIID riid, void** ppv);
/// A new object through the class object's CreateInstance. With `pUnkOuter` the object is
/// created as part of that aggregate and `riid` must be IUnknown (CLASS_E_NOAGGREGATION
/// otherwise, and from a class that cannot be aggregated). *ppv is null on failure.
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv);

/// Unloads every loaded server module whose DllCanUnloadNow answers S_OK.
void CoFreeUnusedLibraries();

/// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces required, either letter case) or a program
/// identifier registered under HKCR. CO_E_CLASSSTRING for other text.
HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid);
/// HKCR\<progid>\CLSID's default value. CO_E_CLASSSTRING when the program identifier is not
/// registered or its value is not a class identifier; REGDB_E_READREGDB for an unreadable registry.
HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* pclsid);

/// Task memory, as the platform's allocator for memory handed between modules.
void* CoTaskMemAlloc(std::size_t cb);
void CoTaskMemFree(void* pv);

/// Number of server modules the runtime has loaded and not yet unloaded (for diagnostics and tests).
std::size_t ComLoadedModuleCount();
#endif  // _WIN32
