#pragma once
// What the authentication component asks of the host's company object for its identifier.
// A host that offers it on its IHostCompany object answers the identifier in one call; for a host
// without it the component falls back to the company file the host process names (see
// CPellmarkAuth).

#include "platform/Unknwn.h"

struct IHostCompanyIdentity : IUnknown {
  /// A new BSTR (the caller frees it) with the company's unique identifier, as stored in the
  /// company file. E_POINTER for a null `uid`.
  virtual HRESULT STDMETHODCALLTYPE GetUniqueID(BSTR* uid) = 0;

 protected:
  ~IHostCompanyIdentity() = default;
};
KESTROVE_DEFINE_IID(IHostCompanyIdentity, "0A00E4A0-0694-4068-84D9-F57562BF8C67");
