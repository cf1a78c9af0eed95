#pragma once
// Type libraries: a description in code, its resource bytes, the ITypeLib/ITypeInfo built from
// it, registration under HKCR\TypeLib, and dispatch through a type description.
//
// A module describes its library once (a TypeLibDesc); the TYPELIB resource holds
// TypeLibSerialize of it (JSON text, our own resource format), and the objects' IDispatch is
// driven by the ITypeInfo loaded back from that resource, so names, identifiers and parameters
// have one source.
//
// Departure from the platform: ITypeInfo::Invoke cannot call an arbitrary virtual-table slot
// without the platform's call machinery; it answers E_NOTIMPL. Objects dispatch with
// TypeInfoDispatch, which checks and converts the arguments from the type description and then
// calls the object's typed thunk.

#include <string>
#include <vector>

#include "platform/OAIdl.h"

class RegistryKey;

struct TypeLibParamDesc {
  std::string name;
  VARTYPE vt;    ///< automation type; VT_BYREF added for out parameters (VT_BSTR | VT_BYREF)
  USHORT flags;  ///< PARAMFLAG_FIN, PARAMFLAG_FOUT, PARAMFLAG_FRETVAL
  /// The library's enumeration whose value the parameter carries ("" for none). The stand-in's
  /// library describes such a parameter by `vt` alone (VT_I4); the Windows build's real library
  /// names the enumeration.
  std::string userType = {};
};

struct TypeLibFuncDesc {
  std::string name;
  MEMBERID memid;
  INVOKEKIND kind;
  std::vector<TypeLibParamDesc> params;
  std::string help;
  SHORT vtableIndex;  ///< position in the interface's virtual table, counting QueryInterface as 0
};

struct TypeLibEnumValue {
  std::string name;
  LONG value;
};

struct TypeLibImplType {
  std::string name;  ///< an interface of the same library
  INT flags;         ///< IMPLTYPEFLAG_FDEFAULT for the default interface
};

struct TypeLibTypeDesc {
  TYPEKIND kind;
  std::string name;
  GUID guid;  ///< GUID_NULL for an enumeration
  std::string help;
  WORD flags;            ///< TYPEFLAG_*
  std::string baseName;  ///< interfaces: "IUnknown", "IDispatch" or an interface of the library
  std::vector<TypeLibFuncDesc> funcs;
  std::vector<TypeLibEnumValue> values;    ///< enumerations
  std::vector<TypeLibImplType> implTypes;  ///< coclasses
};

struct TypeLibDesc {
  std::string name;
  GUID libid;
  WORD major;
  WORD minor;
  LCID lcid;
  std::string help;
  std::vector<std::string> imports;  ///< e.g. "stdole2.tlb"
  std::vector<TypeLibTypeDesc> types;
};

/// The library a type-library generator program writes out (tools/typelibgen): defined by the
/// description source linked into that program, never by a module.
const TypeLibDesc& TypeLibraryToGenerate();

/// The resource form of `desc`.
std::string TypeLibSerialize(const TypeLibDesc& desc);
/// Reads the resource form; false (with the reason) for bytes that are not a valid library.
bool TypeLibDeserialize(const void* data, std::size_t size, TypeLibDesc* desc, std::string* error);

/// An ITypeLib over `desc` (one reference). E_POINTER, E_OUTOFMEMORY.
HRESULT CreateTypeLibFromDesc(const TypeLibDesc& desc, ITypeLib** ppTLib);
/// The library in resource `id` of type "TYPELIB" of `module`. TYPE_E_CANTLOADLIBRARY (with a
/// message in ComLastErrorMessage) when there is no such resource or it is not a library.
HRESULT LoadTypeLibFromResource(HINSTANCE module, UINT id, ITypeLib** ppTLib);

#ifndef _WIN32  // the platform's own on Windows
/// Writes HKCR\TypeLib\{libid}\<major.minor hex>: default value the help string, "<lcid hex>\win32"
/// the module path, FLAGS "0", HELPDIR the help folder (the module's folder when null).
HRESULT RegisterTypeLib(ITypeLib* ptlib, const OLECHAR* szFullPath, const OLECHAR* szHelpDir);
/// Removes that version key, and the library key when no other version is left.
/// TYPE_E_LIBNOTREGISTERED when the version is not registered.
HRESULT UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid, SYSKIND syskind);
#endif
/// The same two changes on a tree in memory, so a module can register its script and its
/// library in one registry change.
HRESULT TypeLibApplyRegistration(ITypeLib* ptlib, const std::string& fullPath, const std::string& helpDir,
                                 bool doRegister, RegistryKey& root);

/// Calls one member of an object. `args` holds the in-parameters converted to their declared
/// types, in declared order (not the reversed order of DISPPARAMS); `result` receives the
/// out-retval parameter's value (VT_EMPTY for none).
using DispatchThunk = HRESULT (*)(void* instance, MEMBERID memid, INVOKEKIND kind, VARIANT* args, UINT argCount,
                                  VARIANT* result);

/// IDispatch::Invoke through `typeInfo`: finds the member (DISP_E_MEMBERNOTFOUND), checks the
/// argument count (DISP_E_BADPARAMCOUNT) and named arguments (DISP_E_NONAMEDARGS; a property write
/// may name DISPID_PROPERTYPUT), converts each argument to its declared type (DISP_E_TYPEMISMATCH,
/// with its DISPPARAMS position in *puArgErr) and calls `thunk`. A failing member gives
/// DISP_E_EXCEPTION with its result in pExcepInfo->scode (or the result itself without pExcepInfo).
HRESULT TypeInfoDispatch(ITypeInfo* typeInfo, void* instance, DispatchThunk thunk, DISPID dispIdMember, WORD wFlags,
                         DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr);
