#pragma once
// The authentication component's one class: it answers the unique identifier of the company file
// open in the host.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "host/IPellmarkAuth.h"
#include "platform/ComObject.h"

struct IHostCompany;

/// The object behind CLSID_PellmarkAuth. Every call walks the host's object model afresh
/// (locator, application, add-in goodies, current company), so it always names the company file
/// open at that moment; nothing is cached between calls.
///
/// The identifier comes from the company object's IHostCompanyIdentity when the host offers it.
/// Otherwise it is read from the company file that the host process names in the environment
/// variable KESTROVE_COMPANY (the `kestrove` command sets it to the file it made current); a host
/// that offers neither answers HOST_E_NOCOMPANY. The identifier read from a named file is kept
/// while that same file (device, inode, size, modification time) stays at the path.
class CPellmarkAuth : public ComObjectRootEx<ComSingleThreadModel>, public IPellmarkAuth {
 public:
  KESTROVE_COM_MAP_BEGIN(CPellmarkAuth)
  KESTROVE_COM_INTERFACE(IPellmarkAuth)
  KESTROVE_COM_MAP_END()
  static constexpr bool kAggregatable = false;

  /// Environment variable in which the host process names its company file (fallback road).
  static constexpr const char* kCompanyVariable = "KESTROVE_COMPANY";

  /// Every live object and every class-factory lock counts here; DllCanUnloadNow reads it.
  static void ModuleLock() noexcept { s_locks.fetch_add(1); }
  static void ModuleUnlock() noexcept { s_locks.fetch_sub(1); }
  static long LockCount() noexcept { return s_locks.load(); }

  /// S_OK with a new BSTR in *uid; E_POINTER for null `uid`; the failing host call's result
  /// (REGDB_E_CLASSNOTREG when no host is running, HOST_E_NOCOMPANY without a company file),
  /// E_POINTER for a host call that succeeded without handing out its object, E_OUTOFMEMORY.
  HRESULT STDMETHODCALLTYPE GetCompanyUniqueID(BSTR* uid) override;

 private:
  static HRESULT IdentifierOf(IHostCompany* company, BSTR* uid);
  static HRESULT IdentifierFromNamedFile(BSTR* uid);

  /// What tells one company file from another at the same path.
  struct FileIdentity {
    std::string path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    bool operator==(const FileIdentity& o) const {
      return path == o.path && device == o.device && inode == o.inode && size == o.size &&
             modifiedSeconds == o.modifiedSeconds && modifiedNanoseconds == o.modifiedNanoseconds;
    }
  };

  static std::atomic<long> s_locks;
  // The last identifier read from a named company file, with that file's identity.
  static std::mutex s_cacheMutex;
  static bool s_cacheValid;
  static FileIdentity s_cachedFile;
  static std::string s_cachedUid;
};
