/*
 * Builds one small type library description in memory and checks what the type library code does
 * with it: the round trip through serialised bytes, name lookup, dispatch, and registration. The
 * fixture turns the description into a live library and fetches its dispatch interface before each
 * test that uses it. The dispatch tests pass that type info, a Target and Thunk to
 * TypeInfoDispatch, then read the result and the Target to see what reached the member. The
 * registration test works on registry keys instead.
 */
#include "platform/com/TypeLib.h"

#include <gtest/gtest.h>

#include "platform/CComPtr.h"
#include "platform/ComText.h"
#include "tests/support/TempRegistryTest.h"

namespace {

constexpr GUID kLib = MakeGuid("5E5E5E5E-0000-4000-8000-000000000001");
constexpr GUID kIface = MakeGuid("5E5E5E5E-0000-4000-8000-000000000002");

// The tests index into this description, so order matters: type 0 is the interface, type 1 the
// enum, and Scale is function 2. The minor version is 10 so that decimal and hexadecimal text
// differ.
TypeLibDesc SmallLibrary() {
  TypeLibDesc d{"SmallLib", kLib, 2, 10, 0x409, "Small Library", {"stdole2.tlb"}, {}};
  TypeLibTypeDesc t{TKIND_DISPATCH, "ISmall", kIface, "ISmall Interface", TYPEFLAG_FDUAL, "IDispatch", {}, {}, {}};
  // The two Name entries share member identifier 1 and differ by invoke kind, so an identifier
  // alone does not select a function.
  t.funcs = {
      {"Name", 1, INVOKE_PROPERTYGET, {{"pVal", VT_BSTR | VT_BYREF, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}}, "get", 7},
      {"Name", 1, INVOKE_PROPERTYPUT, {{"", VT_BSTR, PARAMFLAG_FIN}}, "put", 8},
      {"Scale",
       2,
       INVOKE_FUNC,
       {{"factor", VT_I4, PARAMFLAG_FIN},
        {"offset", VT_I2, PARAMFLAG_FIN},
        {"pOut", VT_I4 | VT_BYREF, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}},
       "scale",
       9},
  };
  d.types.push_back(t);
  TypeLibTypeDesc e{TKIND_ENUM, "Colour", GUID_NULL, "", 0, "", {}, {{"red", 0}, {"blue", 7}}, {}};
  d.types.push_back(e);
  return d;
}

// A thunk that records its arguments: Name keeps a text, Scale gives factor * 10 + offset.
struct Target {
  std::u16string name = u"start";
  LONG lastFactor = 0;
  // Any value other than S_OK makes Thunk return it before it touches the name, the factor or the
  // result.
  HRESULT fail = S_OK;
};

// Expects arguments in declared order, already converted to the declared types, and without the
// return value: Scale declares three parameters but arrives with a count of 2. Anything else gives
// E_UNEXPECTED, so a missed conversion fails the calling test.
HRESULT Thunk(void* instance, MEMBERID memid, INVOKEKIND kind, VARIANT* args, UINT count, VARIANT* result) {
  auto* t = static_cast<Target*>(instance);
  if (t->fail != S_OK) return t->fail;
  if (memid == 1 && kind == INVOKE_PROPERTYGET && count == 0) {
    result->vt = VT_BSTR;
    // The new string passes to the caller, which frees it with VariantClear.
    result->bstrVal = SysAllocStringLen(t->name.data(), static_cast<UINT>(t->name.size()));
    return S_OK;
  }
  if (memid == 1 && kind == INVOKE_PROPERTYPUT && count == 1 && args[0].vt == VT_BSTR) {
    t->name.assign(args[0].bstrVal, SysStringLen(args[0].bstrVal));
    return S_OK;
  }
  if (memid == 2 && count == 2 && args[0].vt == VT_I4 && args[1].vt == VT_I2) {
    t->lastFactor = args[0].lVal;
    result->vt = VT_I4;
    result->lVal = args[0].lVal * 10 + args[1].iVal;
    return S_OK;
  }
  return E_UNEXPECTED;
}

class TypeLibTest : public TempRegistryTest {
 protected:
  // A failed ASSERT here makes GoogleTest skip the test body, so the tests use info_ without
  // checking it.
  void SetUp() override {
    TempRegistryTest::SetUp();
    ASSERT_EQ(CreateTypeLibFromDesc(SmallLibrary(), &lib_), S_OK);
    ASSERT_EQ(lib_->GetTypeInfoOfGuid(kIface, &info_), S_OK);
  }
  void TearDown() override {
    // Fixture members are destroyed only after TearDown, so without these explicit releases both
    // objects would outlive the base class cleanup.
    info_.Release();
    lib_.Release();
    TempRegistryTest::TearDown();
  }
  CComPtr<ITypeLib> lib_;
  CComPtr<ITypeInfo> info_;
};

VARIANT Int(LONG v) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_I4;
  x.lVal = v;
  return x;
}

}  // namespace

// Catches a resource form that drops names, identifiers, flags or parameters.
TEST(TypeLibBytesTest, ResourceFormReadsBack) {
  const std::string bytes = TypeLibSerialize(SmallLibrary());
  TypeLibDesc back;
  std::string error;
  ASSERT_TRUE(TypeLibDeserialize(bytes.data(), bytes.size(), &back, &error)) << error;
  // Comparing the bytes covers whatever the serialiser writes, but not a field it omits; the two
  // value checks below read the parsed description directly.
  EXPECT_EQ(TypeLibSerialize(back), bytes);
  EXPECT_EQ(back.types[0].funcs[2].params[1].name, "offset");
  EXPECT_EQ(back.types[1].values[1].value, 7);
  // The bad inputs are an empty object, text that is not JSON, a valid form cut in half, and an
  // object with a format and name but nothing more.
  for (const std::string& bad : {std::string("{}"), std::string("not json"), bytes.substr(0, bytes.size() / 2),
                                 std::string(R"({"format":"kestrove-typelib","name":"x"})")}) {
    EXPECT_FALSE(TypeLibDeserialize(bad.data(), bad.size(), &back, &error)) << bad;
  }
}

// Catches case-sensitive names and parameter names mapped to the wrong positions.
TEST_F(TypeLibTest, NamesMapToMemberAndParameterIdentifiers) {
  std::u16string member = u"SCALE", p1 = u"Offset", p2 = u"nope";
  // The first name is the member and the rest are its parameters, whose identifiers are zero-based
  // positions: offset is 1.
  LPOLESTR names[] = {member.data(), p1.data(), p2.data()};
  MEMBERID ids[3] = {};
  // One unknown name fails the whole call, yet the names that were found still get their
  // identifiers.
  EXPECT_EQ(info_->GetIDsOfNames(names, 3, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], 2);
  EXPECT_EQ(ids[1], 1);
  EXPECT_EQ(ids[2], DISPID_UNKNOWN);
  std::u16string unknown = u"Missing";
  LPOLESTR one[] = {unknown.data()};
  EXPECT_EQ(info_->GetIDsOfNames(one, 1, ids), DISP_E_UNKNOWNNAME);
  // This slot held 2 from the earlier call, so the check also proves that a failed lookup
  // overwrites it.
  EXPECT_EQ(ids[0], DISPID_UNKNOWN);

  BSTR name = nullptr, doc = nullptr;
  // MEMBERID_NIL asks about the interface itself instead of one of its members.
  ASSERT_EQ(info_->GetDocumentation(MEMBERID_NIL, &name, &doc, nullptr, nullptr), S_OK);
  EXPECT_EQ(ComUtf8FromOle(name), "ISmall");
  EXPECT_EQ(ComUtf8FromOle(doc), "ISmall Interface");
  SysFreeString(name);
  SysFreeString(doc);
  BSTR names2[4] = {};
  UINT count = 0;
  ASSERT_EQ(info_->GetNames(2, names2, 4, &count), S_OK);
  // Four names are the member plus its three parameters, the return value included, which puts
  // pOut at index 3.
  ASSERT_EQ(count, 4u);
  EXPECT_EQ(ComUtf8FromOle(names2[0]), "Scale");
  EXPECT_EQ(ComUtf8FromOle(names2[3]), "pOut");
  for (BSTR b : names2) SysFreeString(b);
}

// Catches reversed argument order, missing conversions and wrong result ownership.
TEST_F(TypeLibTest, DispatchConvertsArgumentsAndReturnsTheResult) {
  Target target;
  VARIANT args[2];
  args[0] = Int(3);  // offset: the last argument comes first
  VariantInit(&args[1]);
  args[1].vt = VT_BSTR;
  args[1].bstrVal = SysAllocString(u"12");  // factor, converted from text
  DISPPARAMS params{args, nullptr, 2, 0};
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(TypeInfoDispatch(info_, &target, &Thunk, 2, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  // Factor 12 and offset 3 give 12 * 10 + 3 = 123; swapped arguments would give 3 * 10 + 12 = 42.
  EXPECT_EQ(result.lVal, 123);
  VariantClear(&args[1]);

  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(u"new");
  // A property write passes its new value as an argument named DISPID_PROPERTYPUT, hence one
  // argument and one named argument.
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS putParams{&text, &put, 1, 1};
  ASSERT_EQ(TypeInfoDispatch(info_, &target, &Thunk, 1, DISPATCH_PROPERTYPUT, &putParams, nullptr, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(target.name, u"new");
  VariantClear(&text);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  ASSERT_EQ(TypeInfoDispatch(info_, &target, &Thunk, 1, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
  ASSERT_EQ(result.vt, VT_BSTR);
  EXPECT_EQ(ComUtf8FromOle(result.bstrVal), "new");
  VariantClear(&result);
}

// Catches calls that reach the member with the wrong kind, count, names or types.
TEST_F(TypeLibTest, DispatchRefusesBadCalls) {
  Target target;
  VARIANT one = Int(1);
  VARIANT two[2] = {Int(1), Int(2)};
  VARIANT object;
  VariantInit(&object);
  object.vt = VT_UNKNOWN;
  object.punkVal = nullptr;
  // Arguments are stored last first, so index 1 is the factor. The expected argErr of 1 is
  // therefore an index into this array, not the parameter position 0.
  VARIANT wrongType[2] = {Int(2), object};  // the first parameter cannot take an object
  DISPID named = 5;
  DISPID put = DISPID_PROPERTYPUT;
  struct Case {
    const char* what;
    DISPID member;
    WORD flags;
    DISPPARAMS params;
    HRESULT hr;
  };
  const Case cases[] = {
      {"unknown member", 99, DISPATCH_METHOD, {nullptr, nullptr, 0, 0}, DISP_E_MEMBERNOTFOUND},
      {"property read as a write", 2, DISPATCH_PROPERTYPUT, {&one, &put, 1, 1}, DISP_E_MEMBERNOTFOUND},
      {"too few arguments", 2, DISPATCH_METHOD, {&one, nullptr, 1, 0}, DISP_E_BADPARAMCOUNT},
      {"argument to a read", 1, DISPATCH_PROPERTYGET, {&one, nullptr, 1, 0}, DISP_E_BADPARAMCOUNT},
      {"named argument", 2, DISPATCH_METHOD, {two, &named, 2, 1}, DISP_E_NONAMEDARGS},
      {"unconvertible argument", 2, DISPATCH_METHOD, {wrongType, nullptr, 2, 0}, DISP_E_TYPEMISMATCH},
  };
  for (const Case& c : cases) {
    DISPPARAMS params = c.params;
    // A starting value that no row expects shows whether the call really wrote the index.
    UINT argErr = 77;
    EXPECT_EQ(TypeInfoDispatch(info_, &target, &Thunk, c.member, c.flags, &params, nullptr, nullptr, &argErr), c.hr)
        << c.what;
    if (c.hr == DISP_E_TYPEMISMATCH) {
      EXPECT_EQ(argErr, 1u) << c.what;
    }
  }
  EXPECT_EQ(target.lastFactor, 0) << "no bad call reached the member";
}

// Catches a failing member reported as success, or its result lost.
TEST_F(TypeLibTest, FailingMemberBecomesAnException) {
  Target target;
  target.fail = E_ACCESSDENIED;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXCEPINFO info{};
  VARIANT result;
  VariantInit(&result);
  // With an EXCEPINFO the member's own code moves into scode and the call returns
  // DISP_E_EXCEPTION; without one, as in the second call, that code is returned directly.
  EXPECT_EQ(TypeInfoDispatch(info_, &target, &Thunk, 1, DISPATCH_PROPERTYGET, &none, &result, &info, nullptr),
            DISP_E_EXCEPTION);
  EXPECT_EQ(info.scode, E_ACCESSDENIED);
  EXPECT_EQ(result.vt, VT_EMPTY);
  EXPECT_EQ(TypeInfoDispatch(info_, &target, &Thunk, 1, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
            E_ACCESSDENIED);
}

// Catches registration keys under the wrong version or locale text, and unregistration that
// leaves an empty library key or removes another version.
TEST_F(TypeLibTest, RegistrationWritesAndRemovesTheVersionKey) {
  ASSERT_EQ(RegisterTypeLib(lib_, u"/opt/small/Small.so", nullptr), S_OK) << ComLastErrorMessage();
  // This is a copy, and version points into it, so it must stay alive for the checks below. Later
  // checks call Root() again to see changes.
  const RegistryKey root = Root();
  // Version numbers are written in hexadecimal, so 2.10 becomes 2.a.
  const RegistryKey* version = root.Find("TypeLib\\{5E5E5E5E-0000-4000-8000-000000000001}\\2.a");
  ASSERT_NE(version, nullptr) << RegistrySerialize(root);
  EXPECT_EQ(version->Value("")->text, "Small Library");
  EXPECT_EQ(version->Find("409\\win32")->Value("")->text, "/opt/small/Small.so");
  EXPECT_EQ(version->Find("FLAGS")->Value("")->text, "0");
  // No help directory was passed, so the library path's own directory is recorded.
  EXPECT_EQ(version->Find("HELPDIR")->Value("")->text, "/opt/small");

  // A bare sibling version shows that removing 2.a leaves other versions alone.
  ASSERT_EQ(RegistryModify([](RegistryKey& r) {
              r.Create("TypeLib\\{5E5E5E5E-0000-4000-8000-000000000001}\\1.0");
              return S_OK;
            }),
            S_OK);
  EXPECT_EQ(UnRegisterTypeLib(kLib, 2, 10, 0x409, SYS_WIN32), S_OK);
  EXPECT_EQ(Root().Find("TypeLib\\{5E5E5E5E-0000-4000-8000-000000000001}\\2.a"), nullptr);
  EXPECT_NE(Root().Find("TypeLib\\{5E5E5E5E-0000-4000-8000-000000000001}\\1.0"), nullptr);
  EXPECT_EQ(UnRegisterTypeLib(kLib, 2, 10, 0x409, SYS_WIN32), TYPE_E_LIBNOTREGISTERED);
  // Version 1.0 has no locale or platform subkeys, yet its removal succeeds; as the last version,
  // it takes the library key with it.
  EXPECT_EQ(UnRegisterTypeLib(kLib, 1, 0, 0x409, SYS_WIN32), S_OK);
  EXPECT_EQ(Root().Find("TypeLib\\{5E5E5E5E-0000-4000-8000-000000000001}"), nullptr);
}
