/*
 * Builds, as plain data, the description of one type library: a class, its dual interface, a chain
 * of three custom interfaces and an enumeration. Build fills one TypeLibTypeDesc per type and
 * moves them all into the library; KestroveTypeLibrary runs it on the first call and hands out the
 * same object from then on. Types refer to each other by name strings, and member ids and slots
 * are written by hand, so both must be kept in step with the C++ interfaces.
 */
#include "component/KestroveTypeLib.h"

#include "component/INA_Kestrove.h"
#include "host/INA_Base3.h"

namespace {

constexpr WORD TYPEFLAG_FDISPATCHABLE_ = 0x1000;
constexpr USHORT kIn = PARAMFLAG_FIN;
constexpr USHORT kOutRetval = PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;
constexpr VARTYPE kOutBstr = VT_BSTR | VT_BYREF;

// The slot is the third argument here but the last field of TypeLibFuncDesc, whose braces are
// filled by position.
TypeLibFuncDesc Method(const char* name, MEMBERID id, SHORT slot, std::vector<TypeLibParamDesc> params,
                       const char* help) {
  return TypeLibFuncDesc{name, id, INVOKE_FUNC, std::move(params), help, slot};
}
TypeLibFuncDesc Get(const char* name, MEMBERID id, SHORT slot, std::vector<TypeLibParamDesc> params, const char* help) {
  return TypeLibFuncDesc{name, id, INVOKE_PROPERTYGET, std::move(params), help, slot};
}

TypeLibDesc Build() {
  TypeLibDesc lib;
  lib.name = "KESTROVELib";
  lib.libid = LIBID_KESTROVELib;
  lib.major = 1;
  lib.minor = 0;
  lib.lcid = 0x409;
  lib.help = "Kestrove 15.0 Type Library";
  lib.imports = {"stdole2.tlb"};

  TypeLibTypeDesc coclass{
      TKIND_COCLASS, "NA_Kestrove", CLSID_NA_Kestrove, "NA_Kestrove Class", TYPEFLAG_FCANCREATE, "", {}, {}, {}};
  // Only INA_Kestrove carries IMPLTYPEFLAG_FDEFAULT, which makes it the default interface of the
  // class.
  coclass.implTypes = {{"INA_Kestrove", IMPLTYPEFLAG_FDEFAULT}, {"INA_Base", 0}, {"INA_Base2", 0}, {"INA_Base3", 0}};

  // Slots 7 and 8 follow the seven members of IDispatch.
  TypeLibTypeDesc kestrove{TKIND_DISPATCH,
                           "INA_Kestrove",
                           IidOf<INA_Kestrove>(),
                           "INA_Kestrove Interface",
                           static_cast<WORD>(TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE_),
                           "IDispatch",
                           {},
                           {},
                           {}};
  const char* rTypeHelp = "property rType - this can be a comma-separated list with no spaces";
  // Reader and writer share member id 1 because they are one property; the invoke kind tells them
  // apart. The writer is spelled out since Get would mark it as a property read.
  kestrove.funcs = {
      Get("rType", 1, 7, {{"pVal", kOutBstr, kOutRetval}}, rTypeHelp),
      TypeLibFuncDesc{"rType", 1, INVOKE_PROPERTYPUT, {{"", VT_BSTR, kIn}}, rTypeHelp, 8},
  };

  TypeLibTypeDesc base{TKIND_INTERFACE, "INA_Base", IidOf<INA_Base>(), "", 0, "IUnknown", {}, {}, {}};
  // Slots count from 3, after the three members of IUnknown, and ids from 1, so a slot is its id
  // plus 2: LoginType has id 3 and slot 5. The sum holds through INA_Base3, and slots must follow
  // the order of the virtual functions.
  base.funcs = {
      Method("BuildXML", 1, 3, {{"indentLevel", VT_I2, kIn}, {"pXML", kOutBstr, kOutRetval}}, "method BuildXML"),
      Method("OnSynchCompleted", 2, 4, {}, "method OnSynchCompleted"),
      Get("LoginType", 3, 5, {{"pLoginType", VT_I4 | VT_BYREF, kOutRetval, "NALoginType"}}, "property LoginType"),
  };

  TypeLibTypeDesc loginType{TKIND_ENUM, "NALoginType", GUID_NULL, "", 0, "", {}, {}, {}};
  // LoginType's parameter refers to this enumeration by name, so the two strings must match; VT_I4
  // there agrees with its 32-bit size.
  loginType.values = {{"naltSTANDARDLOGIN", naltSTANDARDLOGIN},
                      {"naltANONYMOUSLOGIN", naltANONYMOUSLOGIN},
                      {"naltENSURELOGINONLY", naltENSURELOGINONLY}};

  TypeLibTypeDesc base2{TKIND_INTERFACE, "INA_Base2", IidOf<INA_Base2>(), "", 0, "INA_Base", {}, {}, {}};
  // Just the members added here are listed; the first three come from the base named above.
  // Numbering goes on from there, with id 4 at slot 6.
  base2.funcs = {
      Get("DTD_ID", 4, 6, {{"pDtdIdToUse", kOutBstr, kOutRetval}},
          "property DTD_ID - returns the DTD identifier that should be used for the XML request sent to the server."),
      Get("DTD_Version", 5, 7, {{"pDtdVersionToUse", kOutBstr, kOutRetval}},
          "property DTD_Version - returns the DTD version number that should be used for the XML request sent to the "
          "server."),
      Get("IsAnotherSynchNeeded", 6, 8, {{"pDoItAgain", VT_BOOL | VT_BYREF, kOutRetval}},
          "property IsAnotherSynchNeeded - returns VARIANT_TRUE if we need to send more to the server."),
      Get("ResponseTypesToParse", 7, 9, {{"pResponseTypes", kOutBstr, kOutRetval}},
          "property ResponseTypesToParse - comma-separated list of tag names for XML aggregates from the server "
          "response that we want to parse."),
      Method("ParseResponse", 8, 10, {{"pIXMLDOMNode", VT_UNKNOWN, kIn}},
             "method ParseResponse - expects an MSXML::IXMLDOMNode whose name is in the list returned by "
             "ResponseTypesToParse."),
      Get("ServiceID", 9, 11, {{"pServiceID", kOutBstr, kOutRetval}},
          "property ServiceID - returns the serviceID that should be used for the bvn login URL parameter.  By "
          "default, this is NULL."),
  };

  TypeLibTypeDesc base3{TKIND_INTERFACE, "INA_Base3", IidOf<INA_Base3>(), "", 0, "INA_Base2", {}, {}, {}};
  // Continues at id 10, slot 12, and ends at id 19, slot 21. BuildData's pointer is an output
  // without the retval flag, unlike the results of the property readers.
  base3.funcs = {
      Method("Initialize", 10, 12, {}, "initialize state"),
      Method("BuildData", 11, 13, {{"pData", VT_PTR | VT_BYREF, PARAMFLAG_FOUT}}, "method BuildData"),
      Get("DataSize", 12, 14, {{"pVal", VT_I4 | VT_BYREF, kOutRetval}}, "property DataSize"),
      Get("URL", 13, 15, {{"pVal", kOutBstr, kOutRetval}}, "property URL"),
      Get("ContentType", 14, 16, {{"pVal", kOutBstr, kOutRetval}}, "property ContentType"),
      Get("RequestHeaderParams", 15, 17, {{"pVal", kOutBstr, kOutRetval}}, "property RequestHeaderParams"),
      Get("NumResponseHeaderParams", 16, 18, {{"pVal", VT_I2 | VT_BYREF, kOutRetval}},
          "property number of response header params"),
      Get("ResponseHeaderParamName", 17, 19, {{"index", VT_I2, kIn}, {"pVal", kOutBstr, kOutRetval}},
          "property response header param name"),
      Method("SetResponseHeaderParamValue", 18, 20, {{"name", VT_BSTR, kIn}, {"value", VT_BSTR, kIn}},
             "method set response header param value"),
      Get("XMLDocType", 19, 21, {{"pVal", kOutBstr, kOutRetval}}, "property XML DocType"),
  };

  // Each description must be complete by now: its contents are moved away, so a member added to a
  // local afterwards would not reach the library.
  lib.types = {std::move(coclass),   std::move(kestrove), std::move(base),
               std::move(loginType), std::move(base2),    std::move(base3)};
  return lib;
}

}  // namespace

const TypeLibDesc& KestroveTypeLibrary() {
  static const TypeLibDesc lib = Build();
  return lib;
}
