#pragma once
// The authentication component's one class: it answers the unique identifier of the company file
// open in the host.

#include <atomic>

#include "host/IPellmarkAuth.h"
#include "platform/com/ComObject.h"

struct IHostCompany;

/// The object behind CLSID_PellmarkAuth. Every call walks the host's object model afresh
/// (locator, application, add-in goodies, current company) and asks the company object's
/// IHostCompanyIdentity, so it always names the company file open in the host at that moment;
/// nothing is cached between calls and nothing outside the host's object model is consulted.
class CPellmarkAuth : public ComObjectRootEx<ComSingleThreadModel>, public IPellmarkAuth {
 public:
  KESTROVE_COM_MAP_BEGIN(CPellmarkAuth)
  KESTROVE_COM_INTERFACE(IPellmarkAuth)
  KESTROVE_COM_MAP_END()
  static constexpr bool kAggregatable = false;

  /// Every live object and every class-factory lock counts here; DllCanUnloadNow reads it.
  static void ModuleLock() noexcept { s_locks.fetch_add(1); }
  static void ModuleUnlock() noexcept { s_locks.fetch_sub(1); }
  static long LockCount() noexcept { return s_locks.load(); }

  /// S_OK with a new BSTR in *uid; E_POINTER for null `uid`; the failing host call's result
  /// (REGDB_E_CLASSNOTREG when no host is running, HOST_E_NOCOMPANY without a company file,
  /// E_NOINTERFACE for a company object without IHostCompanyIdentity), E_POINTER for a host call
  /// that succeeded without handing out its object, E_OUTOFMEMORY. *uid is null on failure.
  HRESULT STDMETHODCALLTYPE GetCompanyUniqueID(BSTR* uid) override;

 private:
  static HRESULT IdentifierOf(IHostCompany* company, BSTR* uid);

  static std::atomic<long> s_locks;
};
