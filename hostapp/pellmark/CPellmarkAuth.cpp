#include "hostapp/pellmark/CPellmarkAuth.h"

#include <sys/stat.h>

#include <memory>
#include <string>

#include "host/HostClassIds.h"
#include "host/IAddInGoodies.h"
#include "host/IHostAppLocator.h"
#include "host/IHostApplication.h"
#include "host/IHostCompany.h"
#include "hostapp/company/CompanyFile.h"
#include "hostapp/pellmark/IHostCompanyIdentity.h"
#include "platform/ComPtr.h"
#include "platform/ComText.h"
#include "platform/Crt.h"

std::atomic<long> CPellmarkAuth::s_locks{0};
std::mutex CPellmarkAuth::s_cacheMutex;
bool CPellmarkAuth::s_cacheValid = false;
CPellmarkAuth::FileIdentity CPellmarkAuth::s_cachedFile;
std::string CPellmarkAuth::s_cachedUid;

namespace {

HRESULT BstrFromUtf8(const std::string& text, BSTR* out) {
  const std::u16string wide = ComOleFromUtf8(text);
  *out = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

HRESULT STDMETHODCALLTYPE CPellmarkAuth::GetCompanyUniqueID(BSTR* uid) {
  if (uid == nullptr) return E_POINTER;
  *uid = nullptr;
  try {
    CComPtr<IHostAppLocator> locator;
    HRESULT hr = CoCreateInstance(CLSID_HostAppLocator, nullptr, CLSCTX_INPROC_SERVER, IidOf<IHostAppLocator>(),
                                  reinterpret_cast<void**>(&locator));
    if (FAILED(hr)) return hr;
    if (!locator) return E_POINTER;

    CComPtr<IUnknown> application;
    hr = locator->GetApplication(&application);
    if (FAILED(hr)) return hr;
    CComPtr<IHostApplication> hostApp;
    hr = application.QueryInterface(&hostApp);
    if (FAILED(hr)) return hr;

    CComPtr<IAddInGoodies> goodies;
    hr = hostApp->GetAddInGoodies(&goodies);
    if (FAILED(hr)) return hr;
    if (!goodies) return E_POINTER;

    CComPtr<IHostCompany> company;
    hr = goodies->AttachToCurrentCompany(&company);
    if (FAILED(hr)) return hr;
    if (!company) return E_POINTER;
    return IdentifierOf(company, uid);
  } catch (...) {
    // Nothing may leave a COM member; what can throw here is allocation.
    if (*uid != nullptr) SysFreeString(*uid);
    *uid = nullptr;
    return E_OUTOFMEMORY;
  }
}

HRESULT CPellmarkAuth::IdentifierOf(IHostCompany* company, BSTR* uid) {
  CComPtr<IHostCompanyIdentity> identity;
  const HRESULT hr = company->QueryInterface(IidOf<IHostCompanyIdentity>(), reinterpret_cast<void**>(&identity));
  if (SUCCEEDED(hr) && identity) {
    const HRESULT got = identity->GetUniqueID(uid);
    if (FAILED(got) && *uid != nullptr) {
      SysFreeString(*uid);
      *uid = nullptr;
    }
    return got;
  }
  return IdentifierFromNamedFile(uid);
}

HRESULT CPellmarkAuth::IdentifierFromNamedFile(BSTR* uid) {
  const char* path = CrtGetEnv(kCompanyVariable);
  struct stat info {};
  // Only an existing file counts: opening a missing one would create a new company.
  if (path == nullptr || path[0] == '\0' || ::stat(path, &info) != 0 || !S_ISREG(info.st_mode))
    return HOST_E_NOCOMPANY;

  // A file's identifier never changes, and opening the company file costs far more than the
  // rest of the call; so the last answer is kept for as long as the very same file is there.
  // Device, inode, size and modification time together tell a replaced file from the old one.
  const FileIdentity identity{path,
                              static_cast<std::uint64_t>(info.st_dev),
                              static_cast<std::uint64_t>(info.st_ino),
                              static_cast<std::int64_t>(info.st_size),
                              static_cast<std::int64_t>(info.st_mtim.tv_sec),
                              static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
  {
    std::lock_guard<std::mutex> guard(s_cacheMutex);
    if (s_cacheValid && s_cachedFile == identity) return BstrFromUtf8(s_cachedUid, uid);
  }
  std::string why;
  const std::shared_ptr<HostApp::CompanyFile> file = HostApp::CompanyFile::Open(path, std::string(), &why);
  if (!file) return HOST_E_STORAGE;
  const std::string answer = file->UniqueId();
  {
    std::lock_guard<std::mutex> guard(s_cacheMutex);
    s_cachedFile = identity;
    s_cachedUid = answer;
    s_cacheValid = true;
  }
  return BstrFromUtf8(answer, uid);
}
