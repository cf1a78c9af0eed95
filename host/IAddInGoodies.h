#pragma once
// The host's add-in services object.

#include "host/IHostCompany.h"
#include "host/IHostPlaceholders.h"

struct IAddInGoodies : IUnknown {
  KESTROVE_HOST_PLACEHOLDER(3)
  KESTROVE_HOST_PLACEHOLDER(4)
  KESTROVE_HOST_PLACEHOLDER(5)
  KESTROVE_HOST_PLACEHOLDER(6)
  KESTROVE_HOST_PLACEHOLDER(7)
  KESTROVE_HOST_PLACEHOLDER(8)
  /// Position 9. The company file open in the host, AddRef'ed. Fails (HOST_E_NOCOMPANY)
  /// when no company file is open.
  virtual HRESULT STDMETHODCALLTYPE AttachToCurrentCompany(IHostCompany** company) = 0;

 protected:
  ~IAddInGoodies() = default;
};
KESTROVE_DEFINE_IID(IAddInGoodies, "6B1D93C2-5E0A-4F7B-9C61-2A8E4D7F3B15");
