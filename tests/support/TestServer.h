#pragma once
// The class served by the test server module (ComTestServer.so), which the runtime tests and
// benchmark load.
#include "platform/Unknwn.h"

struct ITestThing : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Answer(LONG* value) = 0;

 protected:
  ~ITestThing() = default;
};
KESTROVE_DEFINE_IID(ITestThing, "A1B2C3D4-0001-4000-8000-00000000A001");
inline constexpr CLSID CLSID_TestThing = MakeGuid("A1B2C3D4-0002-4000-8000-00000000A002");
