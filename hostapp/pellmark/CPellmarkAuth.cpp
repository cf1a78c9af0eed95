/*
 * Answers the open company's identifier by walking the host's object model one interface at a
 * time, each step needing the pointer the one before it returned. GetCompanyUniqueID goes from the
 * locator to the company object and hands that to IdentifierOf, which lets the company's identity
 * interface fill the caller's BSTR. The first failing HRESULT ends the walk and is returned
 * unchanged.
 */
#include "hostapp/pellmark/CPellmarkAuth.h"

#include "host/HostClassIds.h"
#include "host/IAddInGoodies.h"
#include "host/IHostAppLocator.h"
#include "host/IHostApplication.h"
#include "host/IHostCompany.h"
#include "host/IHostCompanyIdentity.h"
#include "platform/CComPtr.h"
#include "platform/ComError.h"
#include "platform/com/ComRuntime.h"

std::atomic<long> CPellmarkAuth::s_locks{0};

HRESULT STDMETHODCALLTYPE CPellmarkAuth::GetCompanyUniqueID(BSTR* uid) {
  if (uid == nullptr) return E_POINTER;
  *uid = nullptr;
  // *uid is already null here, so the handler below can tell whether text was handed out before a
  // throw.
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
    // IdentifierOf calls through this pointer unchecked, so a success that brought no company has
    // to stop here.
    if (!company) return E_POINTER;
    return IdentifierOf(company, uid);
  } catch (...) {
    // Nothing may leave a COM member, nor may text leave with a failure.
    if (*uid != nullptr) SysFreeString(*uid);
    *uid = nullptr;
    return ComExceptionResult();
  }
}

HRESULT CPellmarkAuth::IdentifierOf(IHostCompany* company, BSTR* uid) {
  CComPtr<IHostCompanyIdentity> identity;
  HRESULT hr = company->QueryInterface(IidOf<IHostCompanyIdentity>(), reinterpret_cast<void**>(&identity));
  if (FAILED(hr)) return hr;
  if (!identity) return E_POINTER;
  hr = identity->GetUniqueID(uid);
  if (FAILED(hr) && *uid != nullptr) {
    // A failing host may still have handed out text; the caller is promised none.
    SysFreeString(*uid);
    *uid = nullptr;
  }
  return hr;
}
