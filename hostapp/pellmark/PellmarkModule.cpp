// The module's four entry points and its one cached class factory.

#include <mutex>
#include <string>

#include "PellmarkScript.h"
#include "hostapp/pellmark/CPellmarkAuth.h"
#include "platform/WinBase.h"
#include "platform/com/Registrar.h"

#define PELLMARK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using Factory = ComObjectCached<ComClassFactory<CPellmarkAuth>>;

// One factory per module, made on first request; the module keeps the first reference, so a
// client's references are the ones that count as module locks.
struct CachedFactory {
  std::mutex mutex;
  Factory* factory = nullptr;
  ~CachedFactory() {
    if (factory != nullptr) factory->Release();
  }
};
CachedFactory g_cached;

HRESULT RunScript(bool doRegister) {
  char path[MAX_PATH * 4] = {};
  const DWORD n = GetModuleFileNameA(GetModuleHandleForAddress(reinterpret_cast<const void*>(&RunScript)), path,
                                     static_cast<DWORD>(sizeof path));
  if (n == 0 || n >= sizeof path) return E_UNEXPECTED;
  return RegistrarRun(kPellmarkRegistrationScript, doRegister, {{"MODULE", std::string(path, n)}});
}

}  // namespace

PELLMARK_EXPORT HRESULT STDMETHODCALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (rclsid != CLSID_PellmarkAuth) return CLASS_E_CLASSNOTAVAILABLE;
  std::lock_guard<std::mutex> guard(g_cached.mutex);
  if (g_cached.factory == nullptr) {
    Factory* made = new (std::nothrow) Factory();
    if (made == nullptr) return E_OUTOFMEMORY;
    made->AddRef();
    g_cached.factory = made;
  }
  return g_cached.factory->QueryInterface(riid, ppv);
}

PELLMARK_EXPORT HRESULT STDMETHODCALLTYPE DllCanUnloadNow() { return CPellmarkAuth::LockCount() == 0 ? S_OK : S_FALSE; }

PELLMARK_EXPORT HRESULT STDMETHODCALLTYPE DllRegisterServer() { return RunScript(true); }

PELLMARK_EXPORT HRESULT STDMETHODCALLTYPE DllUnregisterServer() { return RunScript(false); }
