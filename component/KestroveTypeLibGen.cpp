// Kestrove.so's type library for the build's generator, which turns it into the module's
// TYPELIB resource.

#include "component/KestroveTypeLib.h"

const TypeLibDesc& TypeLibraryToGenerate() { return KestroveTypeLibrary(); }
