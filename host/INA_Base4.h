#pragma once
// The network adapter interface's fourth part (see INA_Base.h).

#include "host/INA_Base3.h"

/// Member 20, defined by the host: two 32-bit arguments whose meaning only the host knows.
/// Not in the component's type library, and the component does not answer for it in
/// QueryInterface; the identifier here is the host's, used only to check that refusal.
struct INA_Base4 : INA_Base3 {
  virtual HRESULT STDMETHODCALLTYPE Base4Reserved(LONG first, LONG second) = 0;

 protected:
  ~INA_Base4() = default;
};
KESTROVE_DEFINE_IID(INA_Base4, "5A8C2E61-0D4F-4B7E-8F3A-6C1B9D2E4F70");
