#pragma once
// The host's locator: the way in to the running host's object model.

#include "platform/Unknwn.h"

/// Created by class identifier (host/HostClassIds.h, CLSID_HostAppLocator).
struct IHostAppLocator : IUnknown {
  /// Position 3. The running host's application object, AddRef'ed; query it for
  /// IHostApplication or IHostAppFolders. Fails when no host application is running.
  virtual HRESULT STDMETHODCALLTYPE GetApplication(IUnknown** application) = 0;

 protected:
  ~IHostAppLocator() = default;
};
KESTROVE_DEFINE_IID(IHostAppLocator, "32C6D5BB-F041-4ACE-9F38-881EF16FD33B");
