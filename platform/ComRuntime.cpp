/*
 * Finds class factories and creates objects in process. A lookup first searches the objects the
 * program registered itself, then asks the registry for a module path, loads that module and calls
 * its DllGetClassObject. Registration and lookup need an earlier CoInitialize on the same thread.
 * When the last initialised thread leaves, modules that report themselves idle are unloaded. The
 * class table and the module list each have their own mutex, while initialisation depth and error
 * text are kept per thread.
 */
#include "platform/ComRuntime.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ComText.h"
#include "platform/Registry.h"

namespace {

// Owns one reference to `object`, taken at registration and given back by CoRevokeClassObject.
struct ProcessClass {
  DWORD cookie;
  CLSID clsid;
  IUnknown* object;
  DWORD flags;
  bool used;  // a REGCLS_SINGLEUSE object serves one lookup only
};

// Listed modules have a non-null getClassObject, but canUnloadNow may be null.
struct LoadedModule {
  std::string path;
  void* handle;
  DllGetClassObjectFn getClassObject;
  DllCanUnloadNowFn canUnloadNow;
};

// A function-local static is built on first call, so static constructors elsewhere can use the
// table before this file's globals are initialised.
std::mutex& ClassMutex() {
  static std::mutex m;
  return m;
}
std::vector<ProcessClass>& Classes() {
  static std::vector<ProcessClass> v;
  return v;
}
// Guarded by ClassMutex. Zero is never issued, because a failed registration reports it.
DWORD g_nextCookie = 1;

// Module loading runs the module's constructors, which may register resources or classes, so
// it has a lock of its own.
std::recursive_mutex& ModuleMutex() {
  // Recursive, because a constructor run by dlopen under this lock may re-enter the runtime on the
  // same thread.
  static std::recursive_mutex m;
  return m;
}
std::vector<LoadedModule>& Modules() {
  static std::vector<LoadedModule> v;
  return v;
}

// Nesting depth of this thread; g_initThreads counts the threads whose depth is above zero.
thread_local int t_initCount = 0;
std::atomic<int> g_initThreads{0};
thread_local std::string t_lastError;

char HexUpper(unsigned v) { return "0123456789ABCDEF"[v & 0xF]; }

std::string ClsidText(REFCLSID id) {
  std::string s = "{";
  auto put = [&](std::uint32_t v, int digits) {
    // Highest digit first: 0x1A with two digits gives '1' (shift 4), then 'A' (shift 0).
    for (int i = digits - 1; i >= 0; --i) s += HexUpper(v >> (4 * i));
  };
  put(id.Data1, 8);
  s += '-';
  put(id.Data2, 4);
  s += '-';
  put(id.Data3, 4);
  s += '-';
  put(id.Data4[0], 2);
  put(id.Data4[1], 2);
  s += '-';
  for (int i = 2; i < 8; ++i) put(id.Data4[i], 2);
  return s + "}";
}

// Success does not clear the text, so it means something only after a failure that came through
// here.
HRESULT Fail(HRESULT hr, const std::string& message) {
  t_lastError = message;
  return hr;
}

// The module at `path`, loading it on first use.
HRESULT LoadModule(const std::string& path, LoadedModule* out) {
  // Held across dlopen, so two threads asking for the same path cannot both add an entry.
  std::lock_guard<std::recursive_mutex> lock(ModuleMutex());
  for (const LoadedModule& m : Modules()) {
    if (m.path == path) {
      *out = m;
      return S_OK;
    }
  }
  // RTLD_NOW makes unresolved functions fail here rather than at a later call; RTLD_LOCAL keeps
  // one module's exports from satisfying another's symbols.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror clears its state when read, so the text is fetched once and kept.
    const char* why = ::dlerror();
    return Fail(CO_E_DLLNOTFOUND, "cannot load the server module " + path + ": " + (why ? why : "unknown error"));
  }
  LoadedModule m{path, handle, nullptr, nullptr};
  // Function pointers from dlsym: the module exports them with exactly these signatures.
  m.getClassObject = reinterpret_cast<DllGetClassObjectFn>(::dlsym(handle, "DllGetClassObject"));
  m.canUnloadNow = reinterpret_cast<DllCanUnloadNowFn>(::dlsym(handle, "DllCanUnloadNow"));
  if (m.getClassObject == nullptr) {
    ::dlclose(handle);
    return Fail(CO_E_ERRORINDLL, "the server module " + path + " does not export DllGetClassObject");
  }
  Modules().push_back(m);
  *out = m;
  return S_OK;
}

void FreeUnused() {
  std::lock_guard<std::recursive_mutex> lock(ModuleMutex());
  auto& modules = Modules();
  for (auto it = modules.begin(); it != modules.end();) {
    // A module without DllCanUnloadNow cannot say it is idle, so it stays, as on the platform.
    if (it->canUnloadNow != nullptr && it->canUnloadNow() == S_OK) {
      ::dlclose(it->handle);
      it = modules.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

const char* ComLastErrorMessage() { return t_lastError.c_str(); }
void ComSetLastErrorMessage(const char* message) { t_lastError = message ? message : ""; }

HRESULT CoInitializeEx(void* /*pvReserved*/, DWORD /*dwCoInit*/) {
  // Nested calls count too: after S_OK and S_FALSE, two CoUninitialize calls are needed to leave.
  if (t_initCount++ > 0) return S_FALSE;
  ++g_initThreads;
  return S_OK;
}

HRESULT CoInitialize(void* pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
  if (t_initCount == 0) return;  // unbalanced call: the platform ignores it too
  if (--t_initCount > 0) return;
  if (--g_initThreads == 0) FreeUnused();
}

HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* pUnk, DWORD /*dwClsContext*/, DWORD flags,
                              DWORD* lpdwRegister) {
  if (lpdwRegister == nullptr || pUnk == nullptr) return E_INVALIDARG;
  *lpdwRegister = 0;
  if (t_initCount == 0) return Fail(CO_E_NOTINITIALIZED, "CoRegisterClassObject before CoInitialize");
  // The table's own reference, taken before locking so that the object's code does not run under
  // ClassMutex.
  pUnk->AddRef();
  std::lock_guard<std::mutex> lock(ClassMutex());
  const DWORD cookie = g_nextCookie++;
  // After cookie 0xFFFFFFFF the counter wraps to 0 and is moved on to 1.
  if (g_nextCookie == 0) g_nextCookie = 1;
  Classes().push_back(ProcessClass{cookie, rclsid, pUnk, flags, false});
  *lpdwRegister = cookie;
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD dwRegister) {
  IUnknown* object = nullptr;
  {
    std::lock_guard<std::mutex> lock(ClassMutex());
    auto& classes = Classes();
    for (auto it = classes.begin(); it != classes.end(); ++it) {
      if (it->cookie == dwRegister) {
        object = it->object;
        classes.erase(it);
        break;
      }
    }
  }
  // Registration refuses null objects, so null here can only mean an unknown cookie.
  if (object == nullptr) return CO_E_OBJNOTREG;
  object->Release();  // outside the lock: the release may run the object's destructor
  return S_OK;
}

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void* /*pvReserved*/, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_INVALIDARG;
  *ppv = nullptr;
  if (t_initCount == 0) return Fail(CO_E_NOTINITIALIZED, "COM is not initialised on this thread (call CoInitialize)");
  const std::string clsid = ClsidText(rclsid);
  if ((dwClsContext & CLSCTX_INPROC) == 0)
    return Fail(REGDB_E_CLASSNOTREG, "class " + clsid + ": only in-process servers are available");

  IUnknown* registered = nullptr;
  {
    std::lock_guard<std::mutex> lock(ClassMutex());
    for (ProcessClass& c : Classes()) {
      // A spent single-use entry stays in the table until revoked, but lookups pass over it.
      if (c.clsid == rclsid && !(c.flags == REGCLS_SINGLEUSE && c.used)) {
        c.used = true;
        registered = c.object;
        // Taken under the lock; otherwise a concurrent revoke could release the last reference
        // before QueryInterface runs.
        registered->AddRef();
        break;
      }
    }
  }
  if (registered != nullptr) {
    const HRESULT hr = registered->QueryInterface(riid, ppv);
    registered->Release();
    return hr;
  }

  std::string path;
  HRESULT hr = RegistryGetString("CLSID\\" + clsid + "\\InprocServer32", "", &path);
  if (hr == REGDB_E_READREGDB) return hr;  // the registry's message stands
  if (FAILED(hr) || path.empty())
    return Fail(REGDB_E_CLASSNOTREG, "class " + clsid + " is not registered (no InprocServer32 in " +
                                         RegistryFilePath() + ")");
  LoadedModule module{};
  hr = LoadModule(path, &module);
  if (FAILED(hr)) return hr;
  hr = module.getClassObject(rclsid, riid, ppv);
  if (FAILED(hr)) {
    *ppv = nullptr;
    // Called only to record the message; the module's own hr is what the caller gets.
    Fail(hr, "DllGetClassObject of " + path + " refused class " + clsid);
  }
  return hr;
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  // An aggregating outer object must first ask for IUnknown, as it needs the inner object's own,
  // non-delegating one.
  if (pUnkOuter != nullptr && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(pUnkOuter, riid, ppv);
  // The factory is released whether or not creation succeeded.
  factory->Release();
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}

void CoFreeUnusedLibraries() { FreeUnused(); }

std::size_t ComLoadedModuleCount() {
  std::lock_guard<std::recursive_mutex> lock(ModuleMutex());
  return Modules().size();
}

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* pclsid) {
  if (lpszProgID == nullptr || pclsid == nullptr) return E_INVALIDARG;
  const std::string progId = ComUtf8FromOle(lpszProgID);
  // A backslash would walk into other keys of the registry.
  if (progId.empty() || progId.find('\\') != std::string::npos)
    return Fail(CO_E_CLASSSTRING, "\"" + progId + "\" is not a program identifier");
  std::string text;
  const HRESULT hr = RegistryGetString(progId + "\\CLSID", "", &text);
  if (hr == REGDB_E_READREGDB) return hr;
  // Parsed into a local, so *pclsid stays untouched on failure.
  GUID id{};
  // 38 characters are 32 hexadecimal digits, four hyphens and two braces.
  if (FAILED(hr) || text.size() != 38 || text.front() != '{' || !ParseGuid(text.c_str(), id))
    return Fail(CO_E_CLASSSTRING, "program identifier \"" + progId + "\" is not registered");
  *pclsid = id;
  return S_OK;
}

HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid) {
  if (lpsz == nullptr || pclsid == nullptr) return E_INVALIDARG;
  const std::string text = ComUtf8FromOle(lpsz);
  // An opening brace commits the text to being a class identifier; anything else is looked up as a
  // program identifier.
  if (!text.empty() && text.front() == '{') {
    GUID id{};
    if (text.size() != 38 || !ParseGuid(text.c_str(), id))
      return Fail(CO_E_CLASSSTRING, "\"" + text + "\" is not a class identifier");
    *pclsid = id;
    return S_OK;
  }
  return CLSIDFromProgID(lpsz, pclsid);
}

// malloc(0) may return null, which a caller would take for exhausted memory.
void* CoTaskMemAlloc(std::size_t cb) { return std::malloc(cb == 0 ? 1 : cb); }
void CoTaskMemFree(void* pv) { std::free(pv); }
