#pragma once
// The interface-definition form of a type library description: what the Windows build's IDL
// compiler turns into the module's real type library, so both builds' libraries come from the
// one description.

#include <string>

#include "platform/com/TypeLib.h"

/// The IDL text of `desc`: the library block with its types in the description's order, each
/// interface with its members' identifiers, kinds, parameters and help strings. False (with the
/// reason in `error`) for a description IDL cannot express (an unknown parameter type, a base
/// interface that is neither IUnknown, IDispatch nor a type of the library).
bool TypeLibToIdl(const TypeLibDesc& desc, std::string* idl, std::string* error);
