#include "hostapp/pellmark/CPellmarkAuth.h"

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
#include "platform/CrtFile.h"

std::atomic<long> CPellmarkAuth::s_locks{0};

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
  CrtStatInfo info{};
  // Only an existing file counts: opening a missing one would create a new company.
  if (path == nullptr || path[0] == '\0' || CrtStat(path, &info) != 0 || info.isDirectory) return HOST_E_NOCOMPANY;
  std::string why;
  const std::shared_ptr<HostApp::CompanyFile> file = HostApp::CompanyFile::Open(path, std::string(), &why);
  if (!file) return HOST_E_STORAGE;
  return BstrFromUtf8(file->UniqueId(), uid);
}
