#pragma once
// The example adapter's identifiers: its class, its type library and its program identifier.

#include "platform/Guid.h"

/// Class NA_Example (program identifier "KestroveExample.NA_Example").
inline constexpr CLSID CLSID_NA_Example = MakeGuid("28F81494-A399-4EE4-96A1-099C697C1E1C");
/// Its type library, EXAMPLELib 1.0.
inline constexpr GUID LIBID_EXAMPLELib = MakeGuid("19CD5558-86E9-408B-AB20-5D9EBA8DE03E");
/// REGISTRY resource of ExampleAdapter.rgs.
inline constexpr UINT kExampleRegistryResourceId = 101;
