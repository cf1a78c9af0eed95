#pragma once
// The type library KESTROVELib: the one description of the component's types, from which the
// TYPELIB resource and the dispatch of INA_Kestrove both come.

#include "platform/com/TypeLib.h"

/// KESTROVELib 1.0, locale 0x409: coclass NA_Kestrove, the dual interface INA_Kestrove, the
/// custom interfaces INA_Base to INA_Base3 with their member identifiers, parameter names and
/// help strings, and the enumeration NALoginType. INA_Base4 is the host's and not in it.
const TypeLibDesc& KestroveTypeLibrary();
