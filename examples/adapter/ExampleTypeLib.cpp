// The example adapter's type library: the class and the interface the host drives first. The
// build turns it into the module's TYPELIB resource.

#include "ExampleIds.h"
#include "host/INA_Base.h"
#include "platform/com/TypeLib.h"

// The lambda runs once, on the first call; later calls return the same object, so the reference
// stays good for the caller.
const TypeLibDesc& TypeLibraryToGenerate() {
  static const TypeLibDesc lib = [] {
    constexpr USHORT kOutRetval = PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;
    TypeLibDesc d;
    d.name = "EXAMPLELib";
    d.libid = LIBID_EXAMPLELib;
    d.major = 1;
    d.minor = 0;
    d.lcid = 0x409;
    d.help = "Kestrove example adapter 1.0 Type Library";
    d.imports = {"stdole2.tlb"};
    TypeLibTypeDesc coclass{
        TKIND_COCLASS, "NA_Example", CLSID_NA_Example, "NA_Example Class", TYPEFLAG_FCANCREATE, "", {}, {}, {}};
    // INA_Base alone is listed, though the class's interface map also answers for INA_Base2 and
    // INA_Base3.
    coclass.implTypes = {{"INA_Base", IMPLTYPEFLAG_FDEFAULT}};
    TypeLibTypeDesc base{TKIND_INTERFACE, "INA_Base", IidOf<INA_Base>(), "", 0, "IUnknown", {}, {}, {}};
    // Fields go by position: name, id, invoke kind, parameters, help, slot. Slots 3 to 5 follow
    // IUnknown's three members, in the order of the virtual functions. LoginType is described as a
    // plain VT_I4, as the library has no NALoginType entry to name.
    base.funcs = {
        {"BuildXML",
         1,
         INVOKE_FUNC,
         {{"indentLevel", VT_I2, PARAMFLAG_FIN}, {"pXML", VT_BSTR | VT_BYREF, kOutRetval}},
         "method BuildXML",
         3},
        {"OnSynchCompleted", 2, INVOKE_FUNC, {}, "method OnSynchCompleted", 4},
        {"LoginType", 3, INVOKE_PROPERTYGET, {{"pLoginType", VT_I4 | VT_BYREF, kOutRetval}}, "property LoginType", 5},
    };
    d.types = {std::move(coclass), std::move(base)};
    return d;
  }();
  return lib;
}
