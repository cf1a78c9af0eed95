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
/// The company file could not be written: the disk (or the user's quota) is full.
constexpr HRESULT HOST_E_DISKFULL = MakeHResult(0x80040205u);
/// The company file may only be read here (a read-only file, folder or mount): reads work, writes fail.
constexpr HRESULT HOST_E_READONLY = MakeHResult(0x80040206u);
/// Another process kept the company file busy for longer than the host waits.
constexpr HRESULT HOST_E_BUSY = MakeHResult(0x80040207u);
/// The company file is damaged (a malformed page, a stored value unlike its type, a failed check).
constexpr HRESULT HOST_E_CORRUPT = MakeHResult(0x80040208u);
/// The file is not a company file (another kind of file, an empty file, a foreign database).
constexpr HRESULT HOST_E_NOTCOMPANYFILE = MakeHResult(0x80040209u);
