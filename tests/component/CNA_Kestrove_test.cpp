// NA_Kestrove's own members, its interface map, aggregation, lifetime and dispatch, reached as a
// host reaches them.
#include "component/CNA_Kestrove.h"

#include "tests/component/KestroveHostTest.h"

namespace {

// The pointer starts as 1, not null, so a null that comes back was written by get_ServiceID and
// did not survive from the initial value. Take turns that null into nullopt.
std::optional<std::string> ServiceID(INA_Base2* obj) {
  BSTR b = reinterpret_cast<BSTR>(static_cast<std::uintptr_t>(1));
  EXPECT_EQ(obj->get_ServiceID(&b), S_OK);
  return KestroveHostTest::Take(b);
}

// An empty list reads back as an empty text and a null as nullopt, so callers can tell the two
// apart.
std::optional<std::string> ReadRType(INA_Kestrove* obj) {
  BSTR b = nullptr;
  EXPECT_EQ(obj->get_rType(&b), S_OK);
  return KestroveHostTest::Take(b);
}

// The length is passed explicitly, so a NUL inside the text reaches put_rType as part of the BSTR.
// The BSTR is freed right after the call, so later reads rely on the object holding its own copy.
void WriteRType(INA_Kestrove* obj, const OleText& text) {
  BSTR b = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  EXPECT_EQ(obj->put_rType(b), S_OK);
  SysFreeString(b);
}

// Runs the filter for its effect on ServiceID. The pointer starts null because SysFreeString
// accepts null, which covers a request that fails without giving a document.
void Build(INA_Base* obj) {
  BSTR xml = nullptr;
  obj->BuildXML(0, &xml);  // its result is the request's business; the filter runs first either way
  SysFreeString(xml);
}

// Reads the count without changing it: with one reference held, AddRef makes it 2 and Release
// returns 1. The object must be alive on entry.
ULONG RefCount(IUnknown* p) {
  p->AddRef();
  return p->Release();
}

// The controlling object of an aggregate holding NA_Kestrove's non-delegating IUnknown.
class Outer final : public IUnknown {
 public:
  // Only IUnknown is answered here, which makes this object the identity of the whole aggregate.
  // Other interfaces come from the inner object, whose answers then count on this one. While inner
  // is still null, as during creation, the request is refused.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  // Plain counting with no deletion: the object lives on the test's stack, so reaching zero
  // destroys nothing.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  // Starts at 1 for the test's own hold, so each interface of the inner object handed out shows as
  // one more.
  ULONG refs = 1;
  // The non-delegating IUnknown filled in by CoCreateInstance. Its reference belongs to the test,
  // which releases it by hand.
  IUnknown* inner = nullptr;
};

}  // namespace

using KestroveTest = KestroveHostTest;

// Catches a filter that splits, trims or compares the list wrongly, judged by ServiceID after
// BuildXML.
TEST_F(KestroveTest, ResponseTypeFilterDecidesServiceID) {
  struct Case {
    OleText list;
    bool selected;
  };
  // An item counts only as a whole, ignoring case but not spaces. An empty list selects
  // everything, while ",,," holds nothing but empty items and selects nothing.
  // "ReconFunding,SyncItem" splits into two items, neither of which matches.
  const Case cases[] = {
      {OLESTR(""), true},
      {OLESTR("ReconFundingSyncItem"), true},
      {OLESTR("reconfundingsyncitem"), true},
      {OLESTR("rECONfUNDINGsYNCiTEM"), true},
      {OLESTR("OtherSyncItem"), false},
      {OLESTR(",,ReconFundingSyncItem,"), true},
      {OLESTR(",,,"), false},
      {OLESTR("OtherSyncItem,ReconFundingSyncItem"), true},
      {OLESTR("ReconFundingSyncItem,OtherSyncItem"), true},
      {OLESTR(" ReconFundingSyncItem"), false},
      {OLESTR("ReconFundingSyncItem "), false},
      {OLESTR("ReconFundingSyncItemX"), false},
      {OLESTR("ReconFundingSyncIte"), false},
      {OLESTR("ReconFunding,SyncItem"), false},
      {OLESTR("ReconFundingSyncItem\u00E9"), false},
  };
  for (const Case& c : cases) {
    // Each case gets a new object, so no flag from an earlier case can decide the answer, and
    // ServiceID must be null until the filter has run.
    auto obj = Create<INA_Kestrove>();
    ASSERT_TRUE(obj);
    CComPtr<INA_Base2> base;
    ASSERT_EQ(obj.QueryInterface(&base), S_OK);
    WriteRType(obj, c.list);
    EXPECT_EQ(ServiceID(base), std::nullopt) << "before BuildXML";
    Build(base);
    const auto id = ServiceID(base);
    EXPECT_EQ(id, c.selected ? std::optional<std::string>("1002") : std::nullopt)
        << ComUtf8FromOle(c.list) << " -> " << Show(id);
    // The filter leaves the stored list as it was written.
    EXPECT_EQ(ReadRType(obj), ComUtf8FromOle(c.list));
  }
}

// Catches flags that follow rType writes instead of the last BuildXML, or that stick from an
// earlier call.
TEST_F(KestroveTest, ServiceIDChangesOnlyAtBuildXML) {
  auto obj = Create<INA_Kestrove>();
  ASSERT_TRUE(obj);
  CComPtr<INA_Base2> base;
  ASSERT_EQ(obj.QueryInterface(&base), S_OK);
  // No list has been written yet, and the empty list of a new object selects all types.
  Build(base);
  EXPECT_EQ(ServiceID(base), std::optional<std::string>("1002"));
  WriteRType(obj, OLESTR("OtherSyncItem"));
  EXPECT_EQ(ServiceID(base), std::optional<std::string>("1002"));
  Build(base);
  EXPECT_EQ(ServiceID(base), std::nullopt);
  WriteRType(obj, OLESTR("OtherSyncItem,reconFundingSyncItem"));
  // The second run works on an unchanged list, so it fails to select again if the first run used
  // up or altered the stored text.
  Build(base);
  Build(base);
  EXPECT_EQ(ServiceID(base), std::optional<std::string>("1002"));
}

// Catches rType conversions that lose text, keep what follows a NUL, or give null for empty.
TEST_F(KestroveTest, RTypeIsStoredAsAnsiText) {
  auto obj = Create<INA_Kestrove>();
  ASSERT_TRUE(obj);
  BSTR b = nullptr;
  ASSERT_EQ(obj->get_rType(&b), S_OK);
  ASSERT_NE(b, nullptr) << "a new object's list is an empty text, not null";
  EXPECT_EQ(Take(b), std::optional<std::string>(""));

  struct Case {
    OleText written;
    std::string read;
  };
  // In the second case 5 characters are written, but the stored text ends at the NUL, leaving
  // "ab". In the last case each of the two unmappable characters becomes one "?".
  const Case cases[] = {
      {OLESTR("OtherSyncItem,ReconFundingSyncItem"), "OtherSyncItem,ReconFundingSyncItem"},
      {OleText(OLESTR("ab\0cd"), 5), "ab"},
      {OLESTR("\u20AC-\u00E9"), "\xE2\x82\xAC-\xC3\xA9"},  // in Windows-1252: round trip
      {OLESTR("\u0100\u4E2D"), "??"},                      // not in Windows-1252: the default character
  };
  for (const Case& c : cases) {
    WriteRType(obj, c.written);
    EXPECT_EQ(ReadRType(obj), c.read) << ComUtf8FromOle(c.written);
  }
  EXPECT_EQ(obj->put_rType(nullptr), S_OK);
  EXPECT_EQ(ReadRType(obj), std::optional<std::string>(""));
  EXPECT_EQ(obj->get_rType(nullptr), E_POINTER);
}

// Catches a map that answers INA_Base4 or strangers, or splits the object's identity.
TEST_F(KestroveTest, QueryInterfaceIdentitiesAndRefusals) {
  auto obj = Create<INA_Kestrove>();
  ASSERT_TRUE(obj);
  // Returns the pointer for comparison only: its reference is dropped at once, and obj keeps the
  // object alive. Starting from 1 shows that a refusal clears the caller's pointer.
  auto face = [&](REFIID iid) -> void* {
    void* p = reinterpret_cast<void*>(1);
    const HRESULT hr = obj->QueryInterface(iid, &p);
    if (FAILED(hr)) {
      EXPECT_EQ(hr, E_NOINTERFACE);
      EXPECT_EQ(p, nullptr);
      return nullptr;
    }
    static_cast<IUnknown*>(p)->Release();
    return p;
  };
  // The object has two faces. INA_Kestrove also serves IDispatch and IUnknown, while INA_Base,
  // INA_Base2 and INA_Base3 share one pointer at a different address.
  void* kestrove = face(IidOf<INA_Kestrove>());
  void* base = face(IidOf<INA_Base>());
  EXPECT_EQ(kestrove, static_cast<void*>(obj.p));
  EXPECT_NE(base, nullptr);
  EXPECT_NE(base, kestrove);
  EXPECT_EQ(face(IidOf<INA_Base2>()), base);
  EXPECT_EQ(face(IidOf<INA_Base3>()), base);
  EXPECT_EQ(face(IID_IDispatch), kestrove);
  EXPECT_EQ(face(IID_IUnknown), kestrove);
  EXPECT_EQ(face(IidOf<INA_Base4>()), nullptr);
  EXPECT_EQ(face(IID_IClassFactory), nullptr);
  EXPECT_EQ(face(IID_ITypeInfo), nullptr);
  EXPECT_EQ(face(MakeGuid("12345678-1234-1234-1234-123456789ABC")), nullptr);
  // IUnknown through the other face is the same object.
  CComPtr<INA_Base3> base3;
  ASSERT_EQ(obj.QueryInterface(&base3), S_OK);
  IUnknown* u = nullptr;
  ASSERT_EQ(base3->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u)), S_OK);
  EXPECT_EQ(static_cast<void*>(u), kestrove);
  u->Release();
}

// Catches counts that are off, and a module that says it can unload while objects, class
// factories held by clients or LockServer locks remain.
TEST_F(KestroveTest, ReferenceCountsAndDllCanUnloadNow) {
  // The baseline: the later checks mean something only if nothing holds the module at the start.
  EXPECT_EQ(canUnloadNow_(), S_OK);
  {
    // The inner block makes both smart pointers release before the module is asked again.
    auto obj = Create<INA_Kestrove>();
    ASSERT_TRUE(obj);
    EXPECT_EQ(RefCount(obj), 1u);
    CComPtr<INA_Base> base;
    ASSERT_EQ(obj.QueryInterface(&base), S_OK);
    // Both interfaces count on the same object, so the second one raises the count from 1 to 2.
    EXPECT_EQ(RefCount(obj), 2u);
    EXPECT_EQ(canUnloadNow_(), S_FALSE);
  }
  EXPECT_EQ(canUnloadNow_(), S_OK);

  IClassFactory* factory = nullptr;
  ASSERT_EQ(CoGetClassObject(CLSID_NA_Kestrove, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  EXPECT_EQ(canUnloadNow_(), S_FALSE) << "a client holds the class object";
  IClassFactory* again = nullptr;
  ASSERT_EQ(CoGetClassObject(CLSID_NA_Kestrove, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&again)),
            S_OK);
  EXPECT_EQ(again, factory) << "one cached class object";
  again->Release();
  // The lock is taken before the last client reference goes, so from the release on it is the lock
  // alone that keeps the module loaded.
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  factory->Release();
  EXPECT_EQ(canUnloadNow_(), S_FALSE) << "LockServer holds the module";
  // Unlocking needs a class object again, since the earlier pointer was released. The lock can be
  // undone through a newly obtained pointer.
  ASSERT_EQ(CoGetClassObject(CLSID_NA_Kestrove, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  factory->Release();
  EXPECT_EQ(canUnloadNow_(), S_OK);

  // The module refuses classes it does not serve.
  auto getClassObject = GetModuleEntry<DllGetClassObjectFn>(module_, "DllGetClassObject");
  // The module's entry point is called directly here, with an interface identifier standing where
  // a class identifier belongs.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(getClassObject(IidOf<INA_Base>(), IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(p, nullptr);
}

// Catches an inner object whose interfaces count on themselves or answer IUnknown with the
// inner object, and an aggregate request for anything but IUnknown.
TEST_F(KestroveTest, AggregationForwardsToTheOuterObject) {
  Outer outer;
  // An aggregate must be created through IUnknown, the one interface the inner object does not
  // forward to the outer one.
  ASSERT_EQ(CoCreateInstance(CLSID_NA_Kestrove, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&outer.inner)),
            S_OK)
      << ComLastErrorMessage();
  EXPECT_EQ(canUnloadNow_(), S_FALSE);
  INA_Base3* base = nullptr;
  // The request goes to the inner object, but the reference it adds lands on the outer one, taking
  // refs from 1 to 2.
  ASSERT_EQ(outer.inner->QueryInterface(IidOf<INA_Base3>(), reinterpret_cast<void**>(&base)), S_OK);
  EXPECT_EQ(outer.refs, 2u);
  // Asked through a forwarded interface, IUnknown must lead to the outer object, or the aggregate
  // would have two identities.
  IUnknown* identity = nullptr;
  ASSERT_EQ(base->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  EXPECT_EQ(identity, &outer);
  identity->Release();
  BSTR id = nullptr;
  EXPECT_EQ(base->get_DTD_ID(&id), S_OK);
  EXPECT_EQ(Take(id), std::optional<std::string>("BVMAIN"));
  INA_Kestrove* kestrove = nullptr;
  ASSERT_EQ(base->QueryInterface(IidOf<INA_Kestrove>(), reinterpret_cast<void**>(&kestrove)), S_OK);
  EXPECT_EQ(outer.refs, 3u);
  kestrove->Release();
  base->Release();
  EXPECT_EQ(outer.refs, 1u);
  // The inner IUnknown answers for itself and keeps its own count, so this reference is given back
  // on inner and outer.refs stays at 1.
  void* self = nullptr;
  ASSERT_EQ(outer.inner->QueryInterface(IID_IUnknown, &self), S_OK);
  EXPECT_EQ(self, outer.inner);
  outer.inner->Release();
  // The last inner reference: the count reaches 0, the object goes away, and the module can unload
  // again.
  EXPECT_EQ(outer.inner->Release(), 0u);
  EXPECT_EQ(canUnloadNow_(), S_OK);

  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(CLSID_NA_Kestrove, &outer, CLSCTX_INPROC_SERVER, IidOf<INA_Kestrove>(), &p),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(p, nullptr);
}

// Catches dispatch that does not come from the type library: names, identifiers, conversions.
TEST_F(KestroveTest, DispatchReadsAndWritesRType) {
  auto disp = Create<IDispatch>();
  ASSERT_TRUE(disp);
  UINT count = 0;
  EXPECT_EQ(disp->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);

  // The name is a mutable copy because GetIDsOfNames takes non-const strings. Both spellings must
  // give the same identifier, as lookup ignores case.
  for (OleText name : {OleText(OLESTR("rType")), OleText(OLESTR("RTYPE"))}) {
    LPOLESTR names[] = {name.data()};
    DISPID id = 0;
    EXPECT_EQ(disp->GetIDsOfNames(GUID_NULL, names, 1, 0x409, &id), S_OK) << ComUtf8FromOle(name);
    EXPECT_EQ(id, 1);
  }
  OleText bad = OLESTR("BuildXML");  // an INA_Base member, not a dispatch member
  LPOLESTR badNames[] = {bad.data()};
  DISPID id = 0;
  EXPECT_EQ(disp->GetIDsOfNames(GUID_NULL, badNames, 1, 0x409, &id), DISP_E_UNKNOWNNAME);
  // The name is just as unknown as in the call before, so the different error shows that the
  // interface identifier is checked before the name.
  EXPECT_EQ(disp->GetIDsOfNames(IID_IUnknown, badNames, 1, 0x409, &id), DISP_E_UNKNOWNINTERFACE);

  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_BSTR;
  arg.bstrVal = SysAllocString(OLESTR("OtherSyncItem,ReconFundingSyncItem"));
  // Automation requires the new value of a property put to be a named argument with this
  // identifier, hence one argument and one name in putParams.
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS putParams{&arg, &put, 1, 1};
  EXPECT_EQ(disp->Invoke(1, GUID_NULL, 0x409, DISPATCH_PROPERTYPUT, &putParams, nullptr, nullptr, nullptr), S_OK);
  VariantClear(&arg);
  CComPtr<INA_Kestrove> direct;
  ASSERT_EQ(disp.QueryInterface(&direct), S_OK);
  EXPECT_EQ(ReadRType(direct), std::optional<std::string>("OtherSyncItem,ReconFundingSyncItem"));

  // putParams still points at arg, so changing arg is enough for the second put. VariantClear has
  // already freed the earlier text, so overwriting vt leaks nothing.
  arg.vt = VT_I4;  // converted to text on the way in
  arg.lVal = 1234;
  EXPECT_EQ(disp->Invoke(1, GUID_NULL, 0x409, DISPATCH_PROPERTYPUT, &putParams, nullptr, nullptr, nullptr), S_OK);
  VARIANT result;
  VariantInit(&result);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  ASSERT_EQ(disp->Invoke(1, GUID_NULL, 0x409, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
  ASSERT_EQ(result.vt, VT_BSTR);
  EXPECT_EQ(ComUtf8FromOle(result.bstrVal), "1234");
  VariantClear(&result);
  EXPECT_EQ(disp->Invoke(2, GUID_NULL, 0x409, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);

  CComPtr<ITypeInfo> info;
  ASSERT_EQ(disp->GetTypeInfo(0, 0x409, &info), S_OK);
  BSTR name = nullptr;
  // MEMBERID_NIL asks for the name of the described type itself, not of one of its members.
  ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(Take(name), std::optional<std::string>("INA_Kestrove"));
  ITypeInfo* none2 = reinterpret_cast<ITypeInfo*>(1);
  // GetTypeInfoCount gave 1, so index 0 is valid and 1 is the first one out of range.
  EXPECT_EQ(disp->GetTypeInfo(1, 0x409, &none2), DISP_E_BADINDEX);
}
