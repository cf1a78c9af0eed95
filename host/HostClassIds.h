#pragma once
// Class identifiers of the host objects that the component creates itself, and the host's
// own failure results.

#include "platform/Guid.h"
#include "platform/WinTypes.h"

/// The locator (asked for IHostAppLocator).
inline constexpr CLSID CLSID_HostAppLocator = MakeGuid("1143B0F7-C473-41E6-A3D3-5BE6747C4BF2");
/// The object factory (asked for IHostObjectFactory).
inline constexpr CLSID CLSID_HostObjectFactory = MakeGuid("E53C85D6-E6D9-4BCF-A623-72062A99AA7F");

/// The host's own failure results (facility ITF).
constexpr HRESULT HOST_E_NOCOMPANY = MakeHResult(0x80040201u);  ///< no company file is open
constexpr HRESULT HOST_E_STORAGE = MakeHResult(0x80040202u);    ///< the company file could not be read or written
constexpr HRESULT HOST_E_NOTLOCKED = MakeHResult(0x80040203u);  ///< another holder has the record's lock
constexpr HRESULT HOST_E_NORECORD = MakeHResult(0x80040204u);   ///< no such data file record
