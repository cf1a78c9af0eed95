#pragma once
// IDispatch for a dual interface, driven by the interface's description in the module's type
// library (CAtlDllModule::GetTypeInfo). The class supplies the typed calls:
//
//   class CThing : ..., public IDispatchImpl<CThing, IThing> {
//     static CAtlDllModule& DispatchModule();
//     // Calls member `memid` of `kind` on the IThing face with converted arguments.
//     static HRESULT DispatchCall(IThing* self, MEMBERID memid, INVOKEKIND kind, VARIANT* args,
//                                 UINT argCount, VARIANT* result);
//   };

#include "platform/com/AtlModule.h"
#include "platform/com/TypeLib.h"

template <class Derived, class Interface>
class IDispatchImpl : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override {
    if (pctinfo == nullptr) return E_POINTER;
    *pctinfo = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID /*lcid*/, ITypeInfo** ppTInfo) override {
    if (ppTInfo == nullptr) return E_POINTER;
    *ppTInfo = nullptr;
    if (iTInfo != 0) return DISP_E_BADINDEX;
    return Derived::DispatchModule().GetTypeInfo(IidOf<Interface>(), ppTInfo);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID /*lcid*/,
                                          DISPID* rgDispId) override {
    if (riid != GUID_NULL) return DISP_E_UNKNOWNINTERFACE;
    ITypeInfo* info = nullptr;
    HRESULT hr = Derived::DispatchModule().GetTypeInfo(IidOf<Interface>(), &info);
    if (FAILED(hr)) return hr;
    hr = info->GetIDsOfNames(rgszNames, cNames, rgDispId);
    info->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID /*lcid*/, WORD wFlags,
                                   DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                                   UINT* puArgErr) override {
    if (riid != GUID_NULL) return DISP_E_UNKNOWNINTERFACE;
    ITypeInfo* info = nullptr;
    HRESULT hr = Derived::DispatchModule().GetTypeInfo(IidOf<Interface>(), &info);
    if (FAILED(hr)) return hr;
#ifdef _WIN32
    // The platform's type information calls the member through the virtual table itself.
    hr = info->Invoke(static_cast<Interface*>(this), dispIdMember, wFlags, pDispParams, pVarResult, pExcepInfo,
                      puArgErr);
#else
    hr = TypeInfoDispatch(info, static_cast<Interface*>(this), &Thunk, dispIdMember, wFlags, pDispParams, pVarResult,
                          pExcepInfo, puArgErr);
#endif
    info->Release();
    return hr;
  }

 protected:
  ~IDispatchImpl() = default;

 private:
  static HRESULT Thunk(void* instance, MEMBERID memid, INVOKEKIND kind, VARIANT* args, UINT argCount, VARIANT* result) {
    return Derived::DispatchCall(static_cast<Interface*>(instance), memid, kind, args, argCount, result);
  }
};
