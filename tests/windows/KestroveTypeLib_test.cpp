// Kestrove.dll's type library as the platform reads it, member by member against the
// description that the Linux module embeds and that the library was generated from.

#include <string>

#include "component/KestroveTypeLib.h"
#include "tests/windows/KestroveServer.h"

namespace {

// The description's form of a parameter type: one pointer level as VT_BYREF, and a pointer to a
// pointer (the byte buffer handed out) as VT_PTR | VT_BYREF.
VARTYPE Encoded(const TYPEDESC& t) {
  // A BSTR passed by value stays VT_BSTR (8), while a BSTR* arrives as VT_PTR to VT_BSTR and
  // becomes VT_BSTR | VT_BYREF (0x4008).
  if (t.vt != VT_PTR) return t.vt;
  if (t.lptdesc->vt == VT_PTR) return VT_PTR | VT_BYREF;
  return static_cast<VARTYPE>(t.lptdesc->vt | VT_BYREF);
}

// MEMBERID_NIL asks for the name of the type itself instead of one of its members.
std::string TypeName(ITypeInfo* info) {
  BSTR name = nullptr;
  info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
  return Take(name);
}

std::string ImplName(ITypeInfo* info, UINT index) {
  HREFTYPE ref = 0;
  ITypeInfo* other = nullptr;
  if (FAILED(info->GetRefTypeOfImplType(index, &ref)) || FAILED(info->GetRefTypeInfo(ref, &other))) return "<none>";
  const std::string name = TypeName(other);
  other->Release();
  return name;
}

// Finds the member by identifier and kind, then compares its texts, slot and parameters with the
// description. It returns void because the fatal assertions need that; one of them ends only this
// member's comparison, and the caller goes on to the next.
void CompareMember(ITypeInfo* info, const TypeLibTypeDesc& type, const TypeLibFuncDesc& want) {
  const std::string where = type.name + "." + want.name;
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  const WORD count = attr->cFuncs;
  info->ReleaseTypeAttr(attr);
  FUNCDESC* found = nullptr;
  for (WORD i = 0; i < count && found == nullptr; ++i) {
    FUNCDESC* f = nullptr;
    if (FAILED(info->GetFuncDesc(i, &f))) continue;
    // The identifier alone is not enough, since a property's get and put share it. A match is held
    // until the end of the function; the others are released at once.
    if (f->memid == want.memid && f->invkind == want.kind)
      found = f;
    else
      info->ReleaseFuncDesc(f);
  }
  ASSERT_NE(found, nullptr) << where << " is missing";
  BSTR name = nullptr;
  BSTR help = nullptr;
  EXPECT_EQ(info->GetDocumentation(want.memid, &name, &help, nullptr, nullptr), S_OK) << where;
  EXPECT_EQ(Take(name), want.name) << where;
  // A member without help comes back as a null BSTR, which Take turns into "<null>"; the
  // description holds an empty string for the same case.
  EXPECT_EQ(Take(help), want.help.empty() ? "<null>" : want.help) << where;
  ASSERT_EQ(found->cParams, static_cast<SHORT>(want.params.size())) << where;
  if (type.kind == TKIND_INTERFACE) {
    // oVft is a byte offset, so the index is scaled by the pointer size: slot 7 is 28 with 4-byte
    // pointers.
    EXPECT_EQ(found->oVft, static_cast<SHORT>(want.vtableIndex * sizeof(void*))) << where << " slot";
  }
  BSTR names[8] = {};
  UINT named = 0;
  // GetNames puts the member's own name first, so parameter p is at names[p + 1], and eight places
  // cover up to seven parameters. For a put the call is skipped and the count stays 0, which also
  // turns off the name check and the freeing below.
  if (want.kind != INVOKE_PROPERTYPUT) info->GetNames(want.memid, names, 8, &named);
  for (SHORT p = 0; p < found->cParams; ++p) {
    const TypeLibParamDesc& param = want.params[p];
    const TYPEDESC& type = found->lprgelemdescParam[p].tdesc;
    if (param.userType.empty()) {
      EXPECT_EQ(Encoded(type), param.vt) << where << " parameter " << p;
    } else {
      // The description's VT_I4 is the automation form of the enumeration the library names.
      const bool byRef = (param.vt & VT_BYREF) != 0;
      // Strips the one pointer level of an out parameter to reach the enumeration: NALoginType* is
      // VT_PTR to VT_USERDEFINED. Inside this block the name hides the count of names, which the
      // check after it uses again.
      const TYPEDESC& named = byRef && type.vt == VT_PTR ? *type.lptdesc : type;
      EXPECT_EQ(byRef, type.vt == VT_PTR) << where << " parameter " << p;
      // hreftype shares a union with lptdesc and holds a type reference only for VT_USERDEFINED,
      // so this must be settled before it is read.
      ASSERT_EQ(named.vt, VT_USERDEFINED) << where << " parameter " << p;
      ITypeInfo* enumeration = nullptr;
      ASSERT_EQ(info->GetRefTypeInfo(named.hreftype, &enumeration), S_OK);
      EXPECT_EQ(TypeName(enumeration), param.userType) << where << " parameter " << p;
      enumeration->Release();
    }
    EXPECT_EQ(found->lprgelemdescParam[p].paramdesc.wParamFlags, param.flags) << where << " parameter " << p;
    if (want.kind != INVOKE_PROPERTYPUT && static_cast<UINT>(p + 1) < named) {
      EXPECT_EQ(Text(names[p + 1]), param.name) << where << " parameter " << p;
    }
  }
  for (UINT i = 0; i < named; ++i) SysFreeString(names[i]);
  info->ReleaseFuncDesc(found);
}

// Compares the type at one position of the library with the description's entry for the same
// position, then branches on the kind for members, implemented interfaces or values.
void CompareType(ITypeLib* lib, UINT index, const TypeLibTypeDesc& want) {
  TYPEKIND kind{};
  ASSERT_EQ(lib->GetTypeInfoType(index, &kind), S_OK);
  EXPECT_EQ(kind, want.kind) << want.name;
  BSTR name = nullptr;
  BSTR help = nullptr;
  ASSERT_EQ(lib->GetDocumentation(static_cast<INT>(index), &name, &help, nullptr, nullptr), S_OK);
  EXPECT_EQ(Take(name), want.name);
  EXPECT_EQ(Take(help), want.help.empty() ? "<null>" : want.help) << want.name;

  ITypeInfo* info = nullptr;
  ASSERT_EQ(lib->GetTypeInfo(index, &info), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  // An enumeration's identifier is left out of the comparison.
  if (want.kind != TKIND_ENUM) {
    EXPECT_TRUE(IsEqualGUID(attr->guid, want.guid)) << want.name;
  }
  // These are copied because attr may not be read after its release. The flags are not const: the
  // dispatch branch may add a bit.
  WORD flags = attr->wTypeFlags;
  const WORD implTypes = attr->cImplTypes;
  const WORD vars = attr->cVars;
  info->ReleaseTypeAttr(attr);

  if (want.kind == TKIND_DISPATCH) {
    // A dual interface's members, with their parameters and slots, are those of its virtual-table
    // half (the dispatch half folds the return value into the member); the IDL compiler marks
    // automation compatibility on that half.
    HREFTYPE ref = 0;
    ITypeInfo* table = nullptr;
    // Index -1 asks a dual interface's dispatch half for its virtual-table half; the call fails
    // for an interface that is not dual.
    ASSERT_EQ(info->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref), S_OK) << want.name << " is not dual";
    ASSERT_EQ(info->GetRefTypeInfo(ref, &table), S_OK);
    TYPEATTR* tableAttr = nullptr;
    ASSERT_EQ(table->GetTypeAttr(&tableAttr), S_OK);
    EXPECT_EQ(tableAttr->typekind, TKIND_INTERFACE);
    // Only this one bit is carried over, so other flags of the virtual-table half cannot disturb
    // the comparison below.
    flags |= tableAttr->wTypeFlags & TYPEFLAG_FOLEAUTOMATION;
    table->ReleaseTypeAttr(tableAttr);
    EXPECT_EQ(ImplName(table, 0), want.baseName) << want.name;
    TypeLibTypeDesc asTable = want;
    // CompareMember checks slots only for TKIND_INTERFACE, so the copy is relabelled to have them
    // checked here too.
    asTable.kind = TKIND_INTERFACE;
    for (const TypeLibFuncDesc& f : want.funcs) CompareMember(table, asTable, f);
    table->Release();
  } else if (want.kind == TKIND_INTERFACE) {
    EXPECT_EQ(ImplName(info, 0), want.baseName) << want.name;
    for (const TypeLibFuncDesc& f : want.funcs) CompareMember(info, want, f);
  }
  // Has to follow the branches above, where a dual interface's flags are completed.
  EXPECT_EQ(flags, want.flags) << want.name;
  if (want.kind == TKIND_COCLASS) {
    // Fatal, because the loop indexes the description by the library's count.
    ASSERT_EQ(implTypes, want.implTypes.size()) << want.name;
    for (UINT i = 0; i < implTypes; ++i) {
      EXPECT_EQ(ImplName(info, i), want.implTypes[i].name);
      INT flags = -1;
      EXPECT_EQ(info->GetImplTypeFlags(i, &flags), S_OK);
      EXPECT_EQ(flags, want.implTypes[i].flags) << want.implTypes[i].name;
    }
  } else if (want.kind == TKIND_ENUM) {
    ASSERT_EQ(vars, want.values.size()) << want.name;
    for (UINT i = 0; i < vars; ++i) {
      VARDESC* v = nullptr;
      ASSERT_EQ(info->GetVarDesc(i, &v), S_OK);
      BSTR valueName = nullptr;
      info->GetDocumentation(v->memid, &valueName, nullptr, nullptr, nullptr);
      EXPECT_EQ(Take(valueName), want.values[i].name);
      // lpvarValue is the valid union member only for a constant, so the kind is asserted before
      // the value is read.
      ASSERT_EQ(v->varkind, VAR_CONST);
      VARIANT number;
      VariantInit(&number);
      // Converting to VT_I4 first makes lVal the right field to read, whichever integer type the
      // library stored.
      EXPECT_EQ(VariantChangeType(&number, v->lpvarValue, 0, VT_I4), S_OK);
      EXPECT_EQ(number.lVal, want.values[i].value) << want.values[i].name;
      info->ReleaseVarDesc(v);
    }
  }
  info->Release();
}

class KestroveTypeLibrary : public RegisteredKestrove {};

// Catches a library whose generated definition lost or changed a type, member, identifier,
// parameter, flag or help string of the description, or put the types in another order.
TEST_F(KestroveTypeLibrary, ModuleLibraryMatchesTheDescription) {
  // The leading :: picks the global function that returns the description; the plain name here
  // would mean the fixture class.
  const TypeLibDesc& want = ::KestroveTypeLibrary();
  ITypeLib* lib = nullptr;
  // REGKIND_NONE loads the library from the module without registering it, so this test does not
  // depend on what the registry says.
  ASSERT_EQ(LoadTypeLibEx(ModulePath().c_str(), REGKIND_NONE, &lib), S_OK);
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
  EXPECT_TRUE(IsEqualGUID(attr->guid, want.libid));
  EXPECT_EQ(attr->lcid, want.lcid);
  EXPECT_EQ(attr->wMajorVerNum, want.major);
  EXPECT_EQ(attr->wMinorVerNum, want.minor);
  EXPECT_EQ(attr->syskind, SYS_WIN32);
  lib->ReleaseTLibAttr(attr);
  BSTR name = nullptr;
  BSTR help = nullptr;
  // Index -1 stands for the library itself, where 0 and up are its types.
  ASSERT_EQ(lib->GetDocumentation(-1, &name, &help, nullptr, nullptr), S_OK);
  EXPECT_EQ(Take(name), want.name);
  EXPECT_EQ(Take(help), want.help);

  // Must hold before the loop, which pairs types by position.
  ASSERT_EQ(lib->GetTypeInfoCount(), want.types.size());
  for (UINT i = 0; i < want.types.size(); ++i) CompareType(lib, i, want.types[i]);
  lib->Release();
}

// Catches a registration that names another file or version than the module's own library.
TEST_F(KestroveTypeLibrary, RegisteredLibraryLoadsByIdentifier) {
  const TypeLibDesc& want = ::KestroveTypeLibrary();
  ITypeLib* lib = nullptr;
  ASSERT_EQ(LoadRegTypeLib(want.libid, want.major, want.minor, want.lcid, &lib), S_OK);
  BSTR path = nullptr;
  ASSERT_EQ(QueryPathOfRegTypeLib(want.libid, want.major, want.minor, want.lcid, &path), S_OK);
  // Loading alone would not show which file was found, so the registered path is compared with the
  // module's own, ignoring case as Windows paths do.
  EXPECT_EQ(lstrcmpiW(path, ModulePath().c_str()), 0);
  SysFreeString(path);
  lib->Release();
}

}  // namespace
