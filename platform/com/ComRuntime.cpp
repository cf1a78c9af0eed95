#include "platform/com/ComRuntime.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ComText.h"
#include "platform/WinBase.h"
#include "platform/com/Registry.h"

namespace {

struct ProcessClass {
  DWORD cookie;
  CLSID clsid;
  IUnknown* object;
  DWORD flags;
  bool used;  // a REGCLS_SINGLEUSE object serves one lookup only
};

struct LoadedModule {
  std::string path;
  HMODULE handle;
  DllGetClassObjectFn getClassObject;
  DllCanUnloadNowFn canUnloadNow;
  bool exitHookSet;
};

// A registry class resolved to its loaded module, valid while the registry stays in the state
// `generation` names: one stat of the registry file then answers a warm lookup.
struct ResolvedClass {
  CLSID clsid;
  std::uint64_t generation;
  LoadedModule* module;
};

// The runtime's tables. Allocated once and never destroyed: COM may be left, and class objects
// revoked, from static destructors that run after this file's own statics would be gone.
struct Runtime {
  std::mutex classMutex;
  std::vector<ProcessClass> classes;
  DWORD nextCookie = 1;

  // Module loading runs the module's constructors, which may register resources or classes or
  // ask for other classes, so it has a lock of its own, and one thread may take it again.
  std::recursive_mutex moduleMutex;
  std::vector<std::unique_ptr<LoadedModule>> modules;
  std::vector<ResolvedClass> resolved;
};

Runtime& State() {
  static Runtime* runtime = new Runtime;
  return *runtime;
}

thread_local int t_initCount = 0;
std::atomic<int> g_initThreads{0};

// Set once the process has begun to exit. The statics of loaded modules may be destroyed by
// then, so their entry points are no longer called and nothing is unloaded.
std::atomic<bool> g_exiting{false};
void MarkExiting() { g_exiting = true; }

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with the NUL, as the registry's keys spell classes.
void ClsidText(REFCLSID id, char (&out)[39]) {
  char* at = out;
  auto put = [&](std::uint32_t v, int digits) {
    for (int i = digits - 1; i >= 0; --i) *at++ = "0123456789ABCDEF"[(v >> (4 * i)) & 0xF];
  };
  *at++ = '{';
  put(id.Data1, 8);
  *at++ = '-';
  put(id.Data2, 4);
  *at++ = '-';
  put(id.Data3, 4);
  *at++ = '-';
  put(id.Data4[0], 2);
  put(id.Data4[1], 2);
  *at++ = '-';
  for (int i = 2; i < 8; ++i) put(id.Data4[i], 2);
  *at++ = '}';
  *at = '\0';
}

std::string ClsidString(REFCLSID id) {
  char text[39];
  ClsidText(id, text);
  return text;
}

HRESULT Fail(HRESULT hr, const std::string& message) {
  ComSetLastErrorMessage(message.c_str());
  return hr;
}

// The module at `path`, loading it on first use. The caller holds the module lock.
HRESULT LoadModule(const std::string& path, LoadedModule** out) {
  Runtime& rt = State();
  for (const auto& m : rt.modules) {
    if (m->path == path) {
      *out = m.get();
      return S_OK;
    }
  }
  const HMODULE handle = LoadLibraryA(path.c_str());
  if (handle == nullptr) {
    const std::string why = LastLoadFailureText();
    return Fail(CO_E_DLLNOTFOUND,
                "cannot load the server module " + path + ": " + (!why.empty() ? why : "unknown error"));
  }
  auto m = std::make_unique<LoadedModule>(LoadedModule{path, handle, nullptr, nullptr, false});
  // The module exports them with exactly these signatures.
  m->getClassObject = GetModuleEntry<DllGetClassObjectFn>(handle, "DllGetClassObject");
  m->canUnloadNow = GetModuleEntry<DllCanUnloadNowFn>(handle, "DllCanUnloadNow");
  if (m->getClassObject == nullptr) {
    FreeLibrary(handle);
    return Fail(CO_E_ERRORINDLL, "the server module " + path + " does not export DllGetClassObject");
  }
  rt.modules.push_back(std::move(m));
  *out = rt.modules.back().get();
  return S_OK;
}

void Forget(REFCLSID rclsid) {
  auto& resolved = State().resolved;
  resolved.erase(
      std::remove_if(resolved.begin(), resolved.end(), [&](const ResolvedClass& c) { return c.clsid == rclsid; }),
      resolved.end());
}

// The class object of a registry class. The module lock is held through DllGetClassObject, so
// no other thread unloads the module between the lookup and the reference it hands out.
HRESULT FromRegistry(REFCLSID rclsid, REFIID riid, void** ppv) {
  std::shared_ptr<const RegistrySnapshot> registry;
  HRESULT hr = RegistryCurrent(&registry);
  if (FAILED(hr)) return hr;  // the registry's message stands
  Runtime& rt = State();
  std::lock_guard<std::recursive_mutex> lock(rt.moduleMutex);
  LoadedModule* module = nullptr;
  for (const ResolvedClass& c : rt.resolved) {
    if (c.clsid == rclsid) {
      if (c.generation == registry->generation) module = c.module;
      break;
    }
  }
  if (module == nullptr) {
    Forget(rclsid);
    char clsid[39];
    ClsidText(rclsid, clsid);
    const RegistryKey* key = registry->root.Child("CLSID");
    if (key != nullptr) key = key->Child(std::string_view(clsid, 38));
    if (key != nullptr) key = key->Child("InprocServer32");
    const RegistryValue* value = key != nullptr ? key->Value("") : nullptr;
    if (value == nullptr || value->type != RegistryValue::Type::String || value->text.empty())
      return Fail(REGDB_E_CLASSNOTREG, std::string("class ") + clsid + " is not registered (no InprocServer32 in " +
                                           RegistryFilePath() + ")");
    hr = LoadModule(value->text, &module);
    if (FAILED(hr)) return hr;
    rt.resolved.push_back(ResolvedClass{rclsid, registry->generation, module});
  }
  hr = module->getClassObject(rclsid, riid, ppv);
  if (FAILED(hr)) {
    *ppv = nullptr;
    return Fail(hr, "DllGetClassObject of " + module->path + " refused class " + ClsidString(rclsid));
  }
  // The module's statics now exist, made after the runtime's: a hook registered after them runs
  // before they are destroyed at exit.
  if (!module->exitHookSet) {
    module->exitHookSet = true;
    std::atexit(&MarkExiting);
  }
  return hr;
}

void FreeUnused() {
  if (g_exiting) return;
  Runtime& rt = State();
  std::vector<HMODULE> unload;
  {
    std::lock_guard<std::recursive_mutex> lock(rt.moduleMutex);
    auto& modules = rt.modules;
    for (auto it = modules.begin(); it != modules.end();) {
      LoadedModule* m = it->get();
      // A module without DllCanUnloadNow cannot say it is idle, so it stays, as on the platform.
      if (m->canUnloadNow != nullptr && m->canUnloadNow() == S_OK) {
        rt.resolved.erase(std::remove_if(rt.resolved.begin(), rt.resolved.end(),
                                         [&](const ResolvedClass& c) { return c.module == m; }),
                          rt.resolved.end());
        unload.push_back(m->handle);
        it = modules.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Outside the lock: a module's destructors may call back into the runtime.
  for (HMODULE handle : unload) FreeLibrary(handle);
}

}  // namespace

HRESULT CoInitializeEx(void* /*pvReserved*/, DWORD /*dwCoInit*/) {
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
  Runtime& rt = State();
  pUnk->AddRef();
  try {
    std::lock_guard<std::mutex> lock(rt.classMutex);
    const DWORD cookie = rt.nextCookie;
    rt.classes.push_back(ProcessClass{cookie, rclsid, pUnk, flags, false});
    rt.nextCookie = cookie + 1 == 0 ? 1 : cookie + 1;
    *lpdwRegister = cookie;
  } catch (...) {
    pUnk->Release();
    return ComExceptionResult();
  }
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD dwRegister) {
  IUnknown* object = nullptr;
  {
    Runtime& rt = State();
    std::lock_guard<std::mutex> lock(rt.classMutex);
    auto& classes = rt.classes;
    for (auto it = classes.begin(); it != classes.end(); ++it) {
      if (it->cookie == dwRegister) {
        object = it->object;
        classes.erase(it);
        break;
      }
    }
  }
  if (object == nullptr) return CO_E_OBJNOTREG;
  object->Release();  // outside the lock: the release may run the object's destructor
  return S_OK;
}

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void* /*pvReserved*/, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_INVALIDARG;
  *ppv = nullptr;
  try {
    if (t_initCount == 0) return Fail(CO_E_NOTINITIALIZED, "COM is not initialised on this thread (call CoInitialize)");
    if ((dwClsContext & CLSCTX_INPROC) == 0)
      return Fail(REGDB_E_CLASSNOTREG, "class " + ClsidString(rclsid) + ": only in-process servers are available");

    IUnknown* registered = nullptr;
    {
      Runtime& rt = State();
      std::lock_guard<std::mutex> lock(rt.classMutex);
      for (ProcessClass& c : rt.classes) {
        if (c.clsid == rclsid && !(c.flags == REGCLS_SINGLEUSE && c.used)) {
          c.used = true;
          registered = c.object;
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
    return FromRegistry(rclsid, riid, ppv);
  } catch (...) {
    if (*ppv != nullptr) static_cast<IUnknown*>(*ppv)->Release();
    *ppv = nullptr;
    return ComExceptionResult();
  }
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (pUnkOuter != nullptr && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(pUnkOuter, riid, ppv);
  factory->Release();
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}

void CoFreeUnusedLibraries() { FreeUnused(); }

std::size_t ComLoadedModuleCount() {
  Runtime& rt = State();
  std::lock_guard<std::recursive_mutex> lock(rt.moduleMutex);
  return rt.modules.size();
}

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* pclsid) {
  if (lpszProgID == nullptr || pclsid == nullptr) return E_INVALIDARG;
  try {
    const std::string progId = ComUtf8FromOle(lpszProgID);
    // A backslash would walk into other keys of the registry.
    if (progId.empty() || progId.find('\\') != std::string::npos)
      return Fail(CO_E_CLASSSTRING, "\"" + progId + "\" is not a program identifier");
    std::string text;
    const HRESULT hr = RegistryGetString(progId + "\\CLSID", "", &text);
    if (hr == REGDB_E_READREGDB) return hr;
    GUID id{};
    if (FAILED(hr) || text.size() != 38 || text.front() != '{' || !ParseGuid(text.c_str(), id))
      return Fail(CO_E_CLASSSTRING, "program identifier \"" + progId + "\" is not registered");
    *pclsid = id;
    return S_OK;
  } catch (...) {
    return ComExceptionResult();
  }
}

HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid) {
  if (lpsz == nullptr || pclsid == nullptr) return E_INVALIDARG;
  if (lpsz[0] == u'{') {
    // The braced form is parsed where it stands: hosts hand class texts to every creation.
    char text[39];
    std::size_t n = 0;
    while (n < 38 && lpsz[n] != 0 && lpsz[n] < 0x80) {
      text[n] = static_cast<char>(lpsz[n]);
      ++n;
    }
    text[n] = '\0';
    GUID id{};
    if (n != 38 || lpsz[38] != 0 || !ParseGuid(text, id)) {
      try {
        return Fail(CO_E_CLASSSTRING, "\"" + ComUtf8FromOle(lpsz) + "\" is not a class identifier");
      } catch (const std::bad_alloc&) {
        return CO_E_CLASSSTRING;
      }
    }
    *pclsid = id;
    return S_OK;
  }
  return CLSIDFromProgID(lpsz, pclsid);
}

void* CoTaskMemAlloc(std::size_t cb) { return std::malloc(cb == 0 ? 1 : cb); }
void CoTaskMemFree(void* pv) { std::free(pv); }
