#pragma once
// Table slots of the host interfaces that this component never calls.
//
// The host's interfaces are wider than what we use; the operations we call must sit at the
// positions the host's tables give them, so each unused position is held by a placeholder.
// Placeholders answer E_NOTIMPL, which lets our own host implement only what it offers.

#include "host/HostClassIds.h"
#include "platform/Unknwn.h"

/// Declares the placeholder at table position `pos` (positions count from 0, QueryInterface).
#define KESTROVE_HOST_PLACEHOLDER(pos) \
  virtual HRESULT STDMETHODCALLTYPE Placeholder##pos() { return E_NOTIMPL; }
