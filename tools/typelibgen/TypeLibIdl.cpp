#include "tools/typelibgen/TypeLibIdl.h"

#include <cstdio>

namespace {

std::string GuidText(const GUID& g) {
  char text[40];
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", static_cast<unsigned>(g.Data1),
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                g.Data4[7]);
  return text;
}

// A help string as an IDL string literal.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The IDL type of an automation type; VT_BYREF adds one level of pointer. The descriptions' only
// untyped pointer is a byte buffer handed out (BYTE**).
bool TypeName(VARTYPE vt, std::string* out) {
  const bool byRef = (vt & VT_BYREF) != 0;
  std::string base;
  switch (vt & ~VT_BYREF) {
    case VT_I2:
      base = "short";
      break;
    case VT_I4:
      base = "long";
      break;
    case VT_BOOL:
      base = "VARIANT_BOOL";
      break;
    case VT_BSTR:
      base = "BSTR";
      break;
    case VT_UNKNOWN:
      base = "IUnknown*";
      break;
    case VT_DISPATCH:
      base = "IDispatch*";
      break;
    case VT_VARIANT:
      base = "VARIANT";
      break;
    case VT_PTR:
      base = "byte*";
      break;
    default:
      return false;
  }
  *out = byRef ? base + "*" : base;
  return true;
}

bool Member(const TypeLibFuncDesc& f, std::string* out, std::string* error) {
  std::string attributes;
  if (f.kind == INVOKE_PROPERTYGET) attributes = "propget, ";
  if (f.kind == INVOKE_PROPERTYPUT) attributes = "propput, ";
  if (f.kind == INVOKE_PROPERTYPUTREF) attributes = "propputref, ";
  attributes += "id(" + std::to_string(f.memid) + ")";
  if (!f.help.empty()) attributes += ", helpstring(" + Quoted(f.help) + ")";
  std::string params;
  for (std::size_t i = 0; i < f.params.size(); ++i) {
    const TypeLibParamDesc& p = f.params[i];
    std::string type;
    if (!p.userType.empty() && (p.vt & ~VT_BYREF) == VT_I4) {
      type = "enum " + p.userType + ((p.vt & VT_BYREF) ? "*" : "");
    } else if (!TypeName(p.vt, &type)) {
      *error = "parameter " + std::to_string(i) + " of " + f.name + " has a type IDL cannot name";
      return false;
    }
    std::string flags;
    if (p.flags & PARAMFLAG_FIN) flags = "in";
    if (p.flags & PARAMFLAG_FOUT) flags += flags.empty() ? "out" : ", out";
    if (p.flags & PARAMFLAG_FRETVAL) flags += ", retval";
    // A property write's value may be nameless in the description; IDL wants a name.
    const std::string name = p.name.empty() ? "value" : p.name;
    if (i > 0) params += ", ";
    params += "[" + flags + "] " + type + " " + name;
  }
  *out += "    [" + attributes + "]\n    HRESULT " + f.name + "(" + params + ");\n";
  return true;
}

std::string EnumText(const TypeLibTypeDesc& t, const char* indent) {
  std::string text = std::string(indent) + "enum " + t.name + "\n" + indent + "{\n";
  for (std::size_t i = 0; i < t.values.size(); ++i)
    text += std::string(indent) + "  " + t.values[i].name + " = " + std::to_string(t.values[i].value) +
            (i + 1 < t.values.size() ? ",\n" : "\n");
  return text + indent + "};\n";
}

bool UsedAsParameter(const TypeLibDesc& desc, const std::string& name) {
  for (const TypeLibTypeDesc& t : desc.types)
    for (const TypeLibFuncDesc& f : t.funcs)
      for (const TypeLibParamDesc& p : f.params)
        if (p.userType == name) return true;
  return false;
}

}  // namespace

// The IDL compiler numbers a library's types in the order it meets them: a type defined inside
// the library block where it stands, one declared outside it where it is first referenced. The
// description's order is what the old library had: the coclass, then the interfaces it lists as
// it lists them, with an enumeration where the first member using it names it. So interfaces are
// declared before the library and enumerations used by members defined there too; the rest stand
// inside in the description's order.
bool TypeLibToIdl(const TypeLibDesc& desc, std::string* idl, std::string* error) {
  std::string text;
  text += "// Written by the build from the module's type library description; not to be edited.\n";
  text += "import \"oaidl.idl\";\nimport \"ocidl.idl\";\n\n";
  for (const TypeLibTypeDesc& t : desc.types)
    if (t.kind == TKIND_INTERFACE || t.kind == TKIND_DISPATCH) text += "interface " + t.name + ";\n";
  for (const TypeLibTypeDesc& t : desc.types)
    if (t.kind == TKIND_ENUM && UsedAsParameter(desc, t.name)) text += "\n" + EnumText(t, "");
  text += "\n";
  text += "[\n  uuid(" + GuidText(desc.libid) + "),\n  version(" + std::to_string(desc.major) + "." +
          std::to_string(desc.minor) + "),\n";
  char lcid[16];
  std::snprintf(lcid, sizeof lcid, "0x%x", static_cast<unsigned>(desc.lcid));
  text += std::string("  lcid(") + lcid + "),\n  helpstring(" + Quoted(desc.help) + ")\n]\n";
  text += "library " + desc.name + "\n{\n";
  for (const std::string& import : desc.imports) text += "  importlib(" + Quoted(import) + ");\n";
  for (const TypeLibTypeDesc& t : desc.types) {
    if (t.kind == TKIND_ENUM && UsedAsParameter(desc, t.name)) continue;
    text += "\n";
    switch (t.kind) {
      case TKIND_COCLASS: {
        text += "  [\n    uuid(" + GuidText(t.guid) + ")";
        if (!t.help.empty()) text += ",\n    helpstring(" + Quoted(t.help) + ")";
        if ((t.flags & TYPEFLAG_FCANCREATE) == 0) text += ",\n    noncreatable";
        text += "\n  ]\n  coclass " + t.name + "\n  {\n";
        for (const TypeLibImplType& impl : t.implTypes)
          text += std::string("    ") + ((impl.flags & IMPLTYPEFLAG_FDEFAULT) ? "[default] " : "") + "interface " +
                  impl.name + ";\n";
        text += "  };\n";
        break;
      }
      case TKIND_INTERFACE:
      case TKIND_DISPATCH: {
        text += "  [\n    object,\n    uuid(" + GuidText(t.guid) + ")";
        if (t.flags & TYPEFLAG_FDUAL) text += ",\n    dual";
        if (t.flags & TYPEFLAG_FOLEAUTOMATION) text += ",\n    oleautomation";
        if (t.flags & TYPEFLAG_FNONEXTENSIBLE) text += ",\n    nonextensible";
        if (!t.help.empty()) text += ",\n    helpstring(" + Quoted(t.help) + ")";
        text += "\n  ]\n  interface " + t.name + " : " + t.baseName + "\n  {\n";
        for (const TypeLibFuncDesc& f : t.funcs)
          if (!Member(f, &text, error)) return false;
        text += "  };\n";
        break;
      }
      case TKIND_ENUM:
        text += EnumText(t, "  ");
        break;
      default:
        *error = "the type " + t.name + " is of a kind IDL is not written for";
        return false;
    }
  }
  text += "};\n";
  *idl = std::move(text);
  return true;
}
