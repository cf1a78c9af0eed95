// Kestrove.so in the stand-in's registry file and runtime: the file's exact content, a corrupt or
// stale registry, the library resource in the stand-in's form and the library it gives.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "component/KestroveTypeLib.h"
#include "platform/WinBase.h"
#include "platform/com/Registry.h"
#include "platform/com/TypeLib.h"
#include "tests/component/KestroveHostTest.h"

namespace {

constexpr const char* kClassKey = "CLSID\\{828E5386-74CF-4019-B356-C857CD028A7D}";

std::string Canonical(const std::string& path) {
  std::error_code ec;
  auto p = std::filesystem::canonical(path, ec);
  return ec ? path : p.string();
}

// HKCR as the registration must leave it, for the module file `path`.
RegistryKey ExpectedRegistration(const std::string& path) {
  auto s = [](const char* t) { return RegistryValue::String(t); };
  RegistryKey root;
  RegistryKey& prog = root.Create("Kestrove.NA_Kestrove");
  prog.SetValue("", s("NA_Kestrove Class"));
  prog.Create("CLSID").SetValue("", s("{828E5386-74CF-4019-B356-C857CD028A7D}"));
  prog.Create("CurVer").SetValue("", s("Kestrove.NA_Kestrove"));
  RegistryKey& cls = root.Create(kClassKey);
  cls.SetValue("", s("NA_Kestrove Class"));
  cls.Create("ProgID").SetValue("", s("Kestrove.NA_Kestrove"));
  cls.Create("VersionIndependentProgID").SetValue("", s("Kestrove.NA_Kestrove"));
  cls.Create("Programmable");
  cls.Create("InprocServer32").SetValue("", RegistryValue::String(path));
  cls.Create("TypeLib").SetValue("", s("{632EDB48-A68F-4e84-9E85-C5543BB69AD8}"));
  RegistryKey& version = root.Create("TypeLib\\{632EDB48-A68F-4E84-9E85-C5543BB69AD8}\\1.0");
  version.SetValue("", s("Kestrove 15.0 Type Library"));
  version.Create("409\\win32").SetValue("", RegistryValue::String(path));
  version.Create("FLAGS").SetValue("", s("0"));
  version.Create("HELPDIR").SetValue("", RegistryValue::String(path.substr(0, path.find_last_of('/'))));
  return root;
}

std::string RegisteredPath(const RegistryKey& root) {
  const RegistryKey* k = root.Find(std::string(kClassKey) + "\\InprocServer32");
  return k && k->Value("") ? k->Value("")->text : std::string();
}

}  // namespace

// The registry file itself, read and written whole.
class KestroveModuleTest : public KestroveHostTest {
 protected:
  std::string FileText() const {
    std::ifstream in(RegistryFilePath(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  void WriteFile(const std::string& text) const { std::ofstream(RegistryFilePath(), std::ios::binary) << text; }
  RegistryKey Root() const {
    RegistryKey root;
    EXPECT_EQ(RegistryRead(&root), S_OK) << ComLastErrorMessage();
    return root;
  }
};

// Catches any key or value more or fewer than the registration should write: CurVer naming its
// own key, no ThreadingModel, the TypeLib text in its given letter case, the library entries.
TEST_F(KestroveModuleTest, RegistrationWritesExactlyTheClassProgIdAndLibraryKeys) {
  const RegistryKey root = Root();
  const std::string path = RegisteredPath(root);
  EXPECT_EQ(Canonical(path), Canonical(KESTROVE_MODULE_PATH));
  const RegistryKey expected = ExpectedRegistration(path);
  EXPECT_TRUE(root == expected) << "registered:\n"
                                << RegistrySerialize(root) << "expected:\n"
                                << RegistrySerialize(expected);
}

// Catches a second registration that duplicates or drops entries.
TEST_F(KestroveModuleTest, RegisteringTwiceIsHarmless) {
  const std::string once = FileText();
  ASSERT_EQ(registerServer_(), S_OK) << ComLastErrorMessage();
  EXPECT_EQ(FileText(), once);
}

// Catches a module installed under a folder whose name is not UTF-8 (bytes, as file names are
// here): registration threw out of the noexcept update and ended the process; now the registry
// holds the path's exact bytes in valid JSON and the object is created from that same file.
TEST_F(KestroveModuleTest, ModuleUnderAFolderNamedInASingleByteCodePageRegistersAndLoads) {
  const std::string folder = dir_ + "/caf\xE9";
  const std::string copy = folder + "/Kestrove.so";
  std::filesystem::create_directory(folder);
  std::filesystem::copy_file(KESTROVE_MODULE_PATH, copy);
  const HMODULE module = LoadLibraryA(copy.c_str());
  ASSERT_NE(module, nullptr) << LastLoadFailureText();
  auto registerCopy = GetModuleEntry<DllRegisterServerFn>(module, "DllRegisterServer");
  ASSERT_NE(registerCopy, nullptr);
  EXPECT_EQ(registerCopy(), S_OK) << ComLastErrorMessage();
  EXPECT_TRUE(nlohmann::json::accept(FileText())) << FileText();
  EXPECT_EQ(RegisteredPath(Root()), copy);
  {
    CComPtr<IUnknown> object;
    EXPECT_EQ(CoCreateInstance(CLSID_NA_Kestrove, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              S_OK)
        << ComLastErrorMessage();
    const HMODULE from = GetModuleHandleForAddress(*reinterpret_cast<void**>(object.p));
    ASSERT_NE(from, nullptr);
    char where[MAX_PATH * 4] = {};
    GetModuleFileNameA(from, where, sizeof where);
    EXPECT_EQ(std::string(where), copy) << "the object comes from the registered file";
  }
  CoFreeUnusedLibraries();
  FreeLibrary(module);
}

// Catches a corrupt registry that crashes, is overwritten, or fails without saying why.
TEST_F(KestroveModuleTest, CorruptRegistryFailsAndStaysAsItWas) {
  const std::string corrupt = "{\"format\": \"kestrove-registry\", \"version\": 1, \"HKCR\": [";
  WriteFile(corrupt);
  for (auto call : {registerServer_, unregisterServer_}) {
    EXPECT_EQ(call(), REGDB_E_READREGDB);
    EXPECT_NE(std::string(ComLastErrorMessage()).find("corrupt"), std::string::npos) << ComLastErrorMessage();
    EXPECT_EQ(FileText(), corrupt);
  }
  void* p = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_NA_Kestrove, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), REGDB_E_READREGDB);
  EXPECT_EQ(FileText(), corrupt);
}

// Catches a registered module path that no longer holds a server: a failure with its reason,
// and the registry left alone.
TEST_F(KestroveModuleTest, RegisteredModuleThatIsGoneOrNoServerFails) {
  struct Case {
    std::string path;
    HRESULT hr;
    const char* inMessage;
  };
  const Case cases[] = {
      {dir_ + "/moved/Kestrove.so", CO_E_DLLNOTFOUND, "moved/Kestrove.so"},
      {COM_TEST_NOENTRY_MODULE, CO_E_ERRORINDLL, "DllGetClassObject"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(RegistryModify([&](RegistryKey& r) {
                r.Find(std::string(kClassKey) + "\\InprocServer32")->SetValue("", RegistryValue::String(c.path));
                return S_OK;
              }),
              S_OK);
    const std::string before = FileText();
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(CLSID_NA_Kestrove, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), c.hr) << c.path;
    EXPECT_EQ(p, nullptr);
    EXPECT_NE(std::string(ComLastErrorMessage()).find(c.inMessage), std::string::npos) << ComLastErrorMessage();
    EXPECT_EQ(FileText(), before);
  }
}

// Catches a library resource that differs from the description it is written from at build time
// (the tests compile the same description in).
TEST_F(KestroveModuleTest, TypeLibraryResourceIsItsDescription) {
  const void* data = nullptr;
  std::size_t size = 0;
  ASSERT_TRUE(FindModuleResource(module_, "TYPELIB", 1, &data, &size));
  EXPECT_EQ(std::string(static_cast<const char*>(data), size), TypeLibSerialize(KestroveTypeLibrary()));
}

// Catches a type library whose names, identifiers, flags, parameters or help strings drift
// from the interfaces the host compiles against.
TEST_F(KestroveModuleTest, TypeLibraryDescribesTheComponent) {
  const HMODULE module = module_;
  CComPtr<ITypeLib> lib;
  ASSERT_EQ(LoadTypeLibFromResource(module, 1, &lib), S_OK) << ComLastErrorMessage();
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, LIBID_KESTROVELib);
  EXPECT_EQ(attr->wMajorVerNum, 1);
  EXPECT_EQ(attr->wMinorVerNum, 0);
  EXPECT_EQ(attr->lcid, 0x409u);
  lib->ReleaseTLibAttr(attr);
  BSTR name = nullptr, help = nullptr;
  ASSERT_EQ(lib->GetDocumentation(-1, &name, &help, nullptr, nullptr), S_OK);
  EXPECT_EQ(Take(name), std::optional<std::string>("KESTROVELib"));
  EXPECT_EQ(Take(help), std::optional<std::string>("Kestrove 15.0 Type Library"));

  // Library order, kinds and identifiers.
  struct TypeCase {
    const char* name;
    TYPEKIND kind;
    GUID guid;
  };
  const TypeCase types[] = {
      {"NA_Kestrove", TKIND_COCLASS, CLSID_NA_Kestrove},  {"INA_Kestrove", TKIND_DISPATCH, IidOf<INA_Kestrove>()},
      {"INA_Base", TKIND_INTERFACE, IidOf<INA_Base>()},   {"NALoginType", TKIND_ENUM, GUID_NULL},
      {"INA_Base2", TKIND_INTERFACE, IidOf<INA_Base2>()}, {"INA_Base3", TKIND_INTERFACE, IidOf<INA_Base3>()},
  };
  ASSERT_EQ(lib->GetTypeInfoCount(), 6u);
  for (UINT i = 0; i < 6; ++i) {
    CComPtr<ITypeInfo> info;
    ASSERT_EQ(lib->GetTypeInfo(i, &info), S_OK);
    TYPEATTR* ta = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&ta), S_OK);
    EXPECT_EQ(ta->typekind, types[i].kind) << types[i].name;
    EXPECT_EQ(ta->guid, types[i].guid) << types[i].name;
    if (types[i].kind == TKIND_DISPATCH) {
      EXPECT_TRUE(ta->wTypeFlags & TYPEFLAG_FDUAL);
    }
    if (types[i].kind == TKIND_COCLASS) {
      EXPECT_TRUE(ta->wTypeFlags & TYPEFLAG_FCANCREATE);
    }
    info->ReleaseTypeAttr(ta);
    BSTR n = nullptr;
    ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &n, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(Take(n), std::optional<std::string>(types[i].name));
  }
  CComPtr<ITypeInfo> none;
  EXPECT_EQ(lib->GetTypeInfoOfGuid(IidOf<INA_Base4>(), &none), TYPE_E_ELEMENTNOTFOUND);

  // Members: identifier, position in the shared table, parameter names and help string.
  struct MemberCase {
    GUID iface;
    const char* member;
    MEMBERID id;
    SHORT slot;
    std::vector<std::string> params;
    const char* help;
  };
  const MemberCase members[] = {
      {IidOf<INA_Base>(), "BuildXML", 1, 3, {"indentLevel", "pXML"}, "method BuildXML"},
      {IidOf<INA_Base>(), "LoginType", 3, 5, {"pLoginType"}, "property LoginType"},
      {IidOf<INA_Base2>(),
       "ParseResponse",
       8,
       10,
       {"pIXMLDOMNode"},
       "method ParseResponse - expects an MSXML::IXMLDOMNode whose name is in the list returned by "
       "ResponseTypesToParse."},
      {IidOf<INA_Base2>(),
       "ServiceID",
       9,
       11,
       {"pServiceID"},
       "property ServiceID - returns the serviceID that should be used for the bvn login URL parameter.  By "
       "default, this is NULL."},
      {IidOf<INA_Base3>(), "ResponseHeaderParamName", 17, 19, {"index", "pVal"}, "property response header param name"},
      {IidOf<INA_Base3>(),
       "SetResponseHeaderParamValue",
       18,
       20,
       {"name", "value"},
       "method set response header param value"},
      {IidOf<INA_Base3>(), "XMLDocType", 19, 21, {"pVal"}, "property XML DocType"},
      {IidOf<INA_Kestrove>(),
       "rType",
       1,
       7,
       {"pVal"},
       "property rType - this can be a comma-separated list with no spaces"},
  };
  for (const MemberCase& m : members) {
    CComPtr<ITypeInfo> info;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(m.iface, &info), S_OK) << m.member;
    OleText wide = ComOleFromUtf8(m.member);
    LPOLESTR names[] = {wide.data()};
    MEMBERID id = 0;
    ASSERT_EQ(info->GetIDsOfNames(names, 1, &id), S_OK) << m.member;
    EXPECT_EQ(id, m.id) << m.member;
    BSTR got[4] = {};
    UINT count = 0;
    ASSERT_EQ(info->GetNames(id, got, 4, &count), S_OK) << m.member;
    ASSERT_EQ(count, m.params.size() + 1) << m.member;
    for (UINT k = 1; k < count; ++k) EXPECT_EQ(ComUtf8FromOle(got[k]), m.params[k - 1]) << m.member;
    for (UINT k = 0; k < count; ++k) SysFreeString(got[k]);
    BSTR doc = nullptr;
    ASSERT_EQ(info->GetDocumentation(id, nullptr, &doc, nullptr, nullptr), S_OK);
    EXPECT_EQ(Take(doc), std::optional<std::string>(m.help)) << m.member;
    TYPEATTR* ta = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&ta), S_OK);
    bool found = false;
    for (UINT f = 0; f < ta->cFuncs; ++f) {
      FUNCDESC* fd = nullptr;
      ASSERT_EQ(info->GetFuncDesc(f, &fd), S_OK);
      if (fd->memid == m.id && !found) {
        found = true;
        EXPECT_EQ(fd->oVft / static_cast<SHORT>(sizeof(void*)), m.slot) << m.member;
      }
      info->ReleaseFuncDesc(fd);
    }
    info->ReleaseTypeAttr(ta);
    EXPECT_TRUE(found) << m.member;
  }
}
