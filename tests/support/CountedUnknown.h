#pragma once
// An IUnknown that only counts its references, for tests of code that holds or hands on
// references: the count shows every AddRef and Release, the sanitizer nothing else.

#include "platform/Unknwn.h"

struct CountedUnknown : IUnknown {
  ULONG refs = 1;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
};
