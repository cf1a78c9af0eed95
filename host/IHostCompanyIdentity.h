#pragma once
// The company object's identity: the unique identifier of the open company file, as the host's
// authentication component hands it to add-ins.

#include "platform/Unknwn.h"

/// Offered by the host's company object (query IHostCompany for it).
struct IHostCompanyIdentity : IUnknown {
  /// Position 3. A new BSTR (the caller frees it) with the company's unique identifier as the
  /// company file stores it, e.g. "{0C4F2B7E-93A1-4D58-B6E0-7A2D19C3F845}". E_POINTER for a null
  /// `uid`; E_OUTOFMEMORY with *uid null when the text cannot be made.
  virtual HRESULT STDMETHODCALLTYPE GetUniqueID(BSTR* uid) = 0;

 protected:
  ~IHostCompanyIdentity() = default;
};
KESTROVE_DEFINE_IID(IHostCompanyIdentity, "0A00E4A0-0694-4068-84D9-F57562BF8C67");
