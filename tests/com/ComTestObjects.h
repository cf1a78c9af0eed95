#pragma once
// Interfaces and a two-faced object for the object-support tests, with what they count.

#include "platform/com/ComObject.h"

struct IAlpha : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Alpha(LONG* out) = 0;
};
KESTROVE_DEFINE_IID(IAlpha, "0A0A0A0A-0000-4000-8000-000000000001");
struct IBeta : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Beta(LONG* out) = 0;
};
KESTROVE_DEFINE_IID(IBeta, "0B0B0B0B-0000-4000-8000-000000000002");
struct IGamma : IUnknown {};
KESTROVE_DEFINE_IID(IGamma, "0C0C0C0C-0000-4000-8000-000000000003");

// What the objects made in a test count: live objects, module locks, final releases.
inline int g_live = 0;
inline int g_locks = 0;
inline int g_finalReleases = 0;

class CPair : public ComObjectRootEx<ComSingleThreadModel>, public IAlpha, public IBeta {
 public:
  KESTROVE_COM_MAP_BEGIN(CPair)
  KESTROVE_COM_INTERFACE(IAlpha)
  KESTROVE_COM_INTERFACE(IBeta)
  KESTROVE_COM_MAP_END()
  CPair() { ++g_live; }
  ~CPair() { --g_live; }
  static void ModuleLock() noexcept { ++g_locks; }
  static void ModuleUnlock() noexcept { --g_locks; }
  void FinalRelease() noexcept { ++g_finalReleases; }
  HRESULT STDMETHODCALLTYPE Alpha(LONG* out) override {
    *out = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Beta(LONG* out) override {
    *out = 2;
    return S_OK;
  }
};
