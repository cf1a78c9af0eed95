/*
 * Describes COM type libraries held in memory, reads and writes them as JSON, enters them in the
 * registry and runs late-bound calls from their descriptions. A description comes from the caller
 * or from a module's TYPELIB resource, and is copied once into a shared constant object that the
 * library and its type infos read. Type infos are made on request, and each holds a reference on
 * its library, so they may be released in either order. Registration works on a registry tree
 * passed in by the caller, so the same steps serve RegisterTypeLib and a direct call. The dispatch
 * code at the end sees a type only through ITypeInfo: it picks a function, converts the arguments
 * and passes them to a thunk.
 */
#include "platform/com/TypeLib.h"

#include <cstdio>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>

#include "platform/CodePageText.h"
#include "platform/ComError.h"
#include "platform/ComText.h"
#include "platform/WinBase.h"
#include "platform/com/ComObject.h"
#include "platform/com/Registry.h"

namespace {

using Json = nlohmann::ordered_json;
// Written as "format" by ToJson and compared on reading, so changing it makes every library
// serialized before the change unreadable.
constexpr const char* kFormat = "kestrove-typelib";

// Gives the braced upper-case form used both in the JSON and in registry key names. The text is
// always 38 characters, which with the terminator fits the 40-byte buffer.
std::string GuidText(REFGUID g) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

// Lower-case hexadecimal without prefix or leading zeros, as the registry's version and language
// keys are spelled: 10 gives "a" and 0x409 gives "409".
std::string Hex(unsigned v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x", v);
  return buf;
}

// Folds ASCII letters only and compares one byte of `a` with one unit of `b`. `b` must be non-null
// and zero-terminated.
bool NamesEqualNoCase(const std::string& a, const OLECHAR* b) {
  std::size_t i = 0;
  for (; i < a.size(); ++i) {
    // Stops at the end of `b` before a longer `a` could lead to reading past its terminator.
    if (b[i] == 0) return false;
    OLECHAR x = static_cast<unsigned char>(a[i]);
    OLECHAR y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<OLECHAR>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<OLECHAR>(y - 'A' + 'a');
    if (x != y) return false;
  }
  // All of `a` matched, so the names are equal only if `b` ends here too: "Add" against "Address"
  // finds 'r' at position 3 and gives false.
  return b[i] == 0;
}

// A name or help text (UTF-8) as a new BSTR; null when it cannot be allocated.
BSTR AllocText(const std::string& text) {
  BSTR made = nullptr;
  BstrFromCodePage(CP_UTF8, text.data(), static_cast<int>(text.size()), &made);
  return made;
}

// Hands out a name or help text; false when the BSTR cannot be allocated.
bool PutText(BSTR* out, const std::string& text) {
  // A null `out` means the caller did not ask for this text. That counts as success, so
  // GetDocumentation can pass its optional pointers straight through.
  if (out == nullptr) return true;
  *out = AllocText(text);
  return *out != nullptr;
}

class CTypeLib;

// The view of one entry of the shared description, chosen by index. It copies nothing from the
// description; the attribute and description structures it hands out are separate heap blocks that
// must come back through the matching Release method.
class CTypeInfo : public ComObjectRootEx<ComMultiThreadModel>, public ITypeInfo {
 public:
  KESTROVE_COM_MAP_BEGIN(CTypeInfo)
  KESTROVE_COM_INTERFACE(ITypeInfo)
  KESTROVE_COM_MAP_END()

  void Init(ITypeLib* lib, std::shared_ptr<const TypeLibDesc> desc, UINT index) {
    // Takes over a reference that the caller has already added. Init adds none itself, and
    // FinalRelease gives it back.
    lib_ = lib;
    desc_ = std::move(desc);
    index_ = index;
  }
  void FinalRelease() noexcept {
    // The pointer is still null when Init was never called.
    if (lib_) lib_->Release();
  }
  // Does no range check: CTypeLib::GetTypeInfo has refused a bad index before Init, and the
  // description cannot change afterwards.
  const TypeLibTypeDesc& Type() const { return desc_->types[index_]; }

  HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** pp) override {
    if (pp == nullptr) return E_INVALIDARG;
    auto* a = new (std::nothrow) TYPEATTR{};
    if (a == nullptr) return E_OUTOFMEMORY;
    const TypeLibTypeDesc& t = Type();
    a->guid = t.guid;
    a->lcid = desc_->lcid;
    a->memidConstructor = MEMBERID_NIL;
    a->memidDestructor = MEMBERID_NIL;
    a->typekind = t.kind;
    a->cFuncs = static_cast<WORD>(t.funcs.size());
    a->cVars = static_cast<WORD>(t.values.size());
    // A coclass counts the interfaces it implements, while any other kind has one base or none.
    // GetRefTypeOfImplType and GetImplTypeFlags accept indexes by the same rule, so the three must
    // change together.
    a->cImplTypes = static_cast<WORD>(t.kind == TKIND_COCLASS ? t.implTypes.size() : t.baseName.empty() ? 0 : 1);
    // The last slot taken by the base interface: IUnknown fills slots 0 to 2 and IDispatch 0 to 6.
    // A type without functions of its own therefore still reports the size of its base's table.
    SHORT maxSlot = t.baseName == "IDispatch" ? 6 : 2;
    for (const auto& f : t.funcs)
      if (f.vtableIndex > maxSlot) maxSlot = f.vtableIndex;
    // Slots count from 0, hence the added one: a highest slot of 8 gives 9 entries, or 72 bytes
    // with 8-byte pointers.
    a->cbSizeVft = static_cast<WORD>((maxSlot + 1) * sizeof(void*));
    a->cbAlignment = alignof(void*);
    a->wTypeFlags = t.flags;
    a->wMajorVerNum = desc_->major;
    a->wMinorVerNum = desc_->minor;
    *pp = a;
    return S_OK;
  }
  void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR* p) override { delete p; }

  HRESULT STDMETHODCALLTYPE GetTypeComp(IUnknown** pp) override {
    if (pp) *pp = nullptr;
    return E_NOTIMPL;
  }

  // Builds a FUNCDESC with a separate array for the parameters. Both belong to the caller until
  // ReleaseFuncDesc, and `*pp` stays null on every failure after the pointer check.
  HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT index, FUNCDESC** pp) override {
    if (pp == nullptr) return E_INVALIDARG;
    *pp = nullptr;
    const TypeLibTypeDesc& t = Type();
    if (index >= t.funcs.size()) return TYPE_E_ELEMENTNOTFOUND;
    const TypeLibFuncDesc& f = t.funcs[index];
    auto* d = new (std::nothrow) FUNCDESC{};
    ELEMDESC* params = f.params.empty() ? nullptr : new (std::nothrow) ELEMDESC[f.params.size()];
    // Both allocations are tried before either is checked, so one may have succeeded. Deleting the
    // null one does nothing. A null array is a failure only when the function has parameters.
    if (d == nullptr || (!f.params.empty() && params == nullptr)) {
      delete d;
      delete[] params;
      return E_OUTOFMEMORY;
    }
    d->memid = f.memid;
    d->invkind = f.kind;
    d->cParams = static_cast<SHORT>(f.params.size());
    // The description stores a slot number but oVft is a byte offset: slot 7 becomes 56 with
    // 8-byte pointers.
    d->oVft = static_cast<SHORT>(f.vtableIndex * static_cast<SHORT>(sizeof(void*)));
    for (std::size_t i = 0; i < f.params.size(); ++i) params[i] = ELEMDESC{f.params[i].vt, f.params[i].flags};
    d->lprgelemdescParam = params;
    // Each function is described as returning HRESULT. A logical result is instead a parameter
    // marked PARAMFLAG_FRETVAL, which Dispatch leaves out when it counts arguments.
    d->elemdescFunc = ELEMDESC{VT_HRESULT, PARAMFLAG_NONE};
    *pp = d;
    return S_OK;
  }
  void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC* p) override {
    if (p == nullptr) return;
    // The array goes first, because its pointer is lost once the structure is deleted.
    delete[] p->lprgelemdescParam;
    delete p;
  }

  HRESULT STDMETHODCALLTYPE GetVarDesc(UINT index, VARDESC** pp) override {
    if (pp == nullptr) return E_INVALIDARG;
    *pp = nullptr;
    const TypeLibTypeDesc& t = Type();
    if (index >= t.values.size()) return TYPE_E_ELEMENTNOTFOUND;
    // Values have no stored id, so one is made from the position: index 2 gets 0x40000002.
    // Reordering the values of a type therefore changes their ids.
    auto* v = new (std::nothrow) VARDESC{static_cast<MEMBERID>(0x40000000 + index), t.values[index].value};
    if (v == nullptr) return E_OUTOFMEMORY;
    *pp = v;
    return S_OK;
  }
  void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC* p) override { delete p; }

  HRESULT STDMETHODCALLTYPE GetNames(MEMBERID memid, BSTR* names, UINT maxNames, UINT* count) override {
    if (names == nullptr || count == nullptr) return E_INVALIDARG;
    *count = 0;
    const TypeLibFuncDesc* f = FindFunc(memid);
    if (f == nullptr) return TYPE_E_ELEMENTNOTFOUND;
    // The member's name, then its parameters' names.
    const std::size_t available = f->params.size() + 1;
    // Stops at the caller's capacity or at the last name, whichever comes first. For a function
    // with two parameters, maxNames 5 yields 3 names and maxNames 1 only the function's own.
    UINT n = 0;
    for (; n < maxNames && n < available; ++n) {
      names[n] = AllocText(n == 0 ? f->name : f->params[n - 1].name);
      // Entry n is the one that failed, so the clean-up starts at n - 1 and frees downwards.
      // `*count` is still 0, so the caller has nothing to free.
      if (names[n] == nullptr) {
        while (n > 0) SysFreeString(names[--n]);
        return E_OUTOFMEMORY;
      }
    }
    *count = n;
    return S_OK;
  }

  // The reference handed out is simply the index of the named type in this library, which
  // GetRefTypeInfo passes back to GetTypeInfo. Names are compared exactly here, with letter case.
  HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT index, DWORD* ref) override {
    if (ref == nullptr) return E_INVALIDARG;
    const TypeLibTypeDesc& t = Type();
    const std::string* name = nullptr;
    if (t.kind == TKIND_COCLASS && index < t.implTypes.size()) name = &t.implTypes[index].name;
    if (t.kind != TKIND_COCLASS && index == 0 && !t.baseName.empty()) name = &t.baseName;
    if (name == nullptr) return TYPE_E_ELEMENTNOTFOUND;
    for (std::size_t i = 0; i < desc_->types.size(); ++i) {
      if (desc_->types[i].name == *name) {
        *ref = static_cast<DWORD>(i);
        return S_OK;
      }
    }
    return TYPE_E_ELEMENTNOTFOUND;  // a base from an imported library (IUnknown, IDispatch)
  }

  HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT index, INT* flags) override {
    if (flags == nullptr) return E_INVALIDARG;
    const TypeLibTypeDesc& t = Type();
    if (t.kind == TKIND_COCLASS) {
      if (index >= t.implTypes.size()) return TYPE_E_ELEMENTNOTFOUND;
      *flags = t.implTypes[index].flags;
      return S_OK;
    }
    if (index != 0 || t.baseName.empty()) return TYPE_E_ELEMENTNOTFOUND;
    *flags = 0;
    return S_OK;
  }

  // names[0] is the function and the rest are its parameters. A parameter's id is its position in
  // the declaration: for Add(a, b), the names "Add", "b" give Add's memid and 1.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override {
    if (names == nullptr || ids == nullptr || count == 0) return E_INVALIDARG;
    const TypeLibFuncDesc* f = nullptr;
    for (const auto& func : Type().funcs) {
      if (names[0] != nullptr && NamesEqualNoCase(func.name, names[0])) {
        f = &func;
        break;
      }
    }
    // Filled before the first return that reports an unknown name, so the caller finds
    // DISPID_UNKNOWN in each entry that was not resolved.
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    if (f == nullptr) return DISP_E_UNKNOWNNAME;
    ids[0] = f->memid;
    HRESULT hr = S_OK;
    for (UINT i = 1; i < count; ++i) {
      for (std::size_t p = 0; p < f->params.size(); ++p)
        if (names[i] != nullptr && NamesEqualNoCase(f->params[p].name, names[i])) ids[i] = static_cast<MEMBERID>(p);
      // The loop goes on after an unknown name, so the other parameters still get their ids
      // although the call as a whole reports failure.
      if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }

  HRESULT STDMETHODCALLTYPE Invoke(void*, MEMBERID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc, DWORD* context,
                                             BSTR* helpFile) override {
    const std::string* n = nullptr;
    const std::string* h = nullptr;
    // MEMBERID_NIL asks about the type itself; any other id must belong to one of its functions.
    if (memid == MEMBERID_NIL) {
      n = &Type().name;
      h = &Type().help;
    } else if (const TypeLibFuncDesc* f = FindFunc(memid)) {
      n = &f->name;
      h = &f->help;
    } else {
      return TYPE_E_ELEMENTNOTFOUND;
    }
    if (context) *context = 0;
    if (helpFile) *helpFile = nullptr;
    // Both outputs are cleared before the first allocation, so the failure path can free `*name`
    // whichever text failed. SysFreeString accepts null.
    if (name) *name = nullptr;
    if (doc) *doc = nullptr;
    if (!PutText(name, *n) || !PutText(doc, *h)) {
      if (name) SysFreeString(*name), *name = nullptr;
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override {
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE GetRefTypeInfo(DWORD ref, ITypeInfo** pp) override;
  HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID, INVOKEKIND, void** ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
  HRESULT STDMETHODCALLTYPE GetMops(MEMBERID, BSTR* mops) override {
    if (mops) *mops = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib** pp, UINT* index) override {
    if (pp == nullptr) return E_INVALIDARG;
    // The caller receives a reference of its own and must release it; the one in lib_ stays with
    // this object.
    lib_->AddRef();
    *pp = lib_;
    if (index) *index = index_;
    return S_OK;
  }

 private:
  // Returns the first function with this id. Where a property's get and put share an id, names and
  // help come from whichever is declared first; Dispatch compares the kind as well.
  const TypeLibFuncDesc* FindFunc(MEMBERID memid) const {
    for (const auto& f : Type().funcs)
      if (f.memid == memid) return &f;
    return nullptr;
  }

  // An owned reference, though a plain pointer: it is added in CTypeLib::GetTypeInfo and released
  // in FinalRelease.
  ITypeLib* lib_ = nullptr;
  // Shared with the library and its other type infos. It is constant after Init, so the methods
  // read it without a lock.
  std::shared_ptr<const TypeLibDesc> desc_;
  UINT index_ = 0;
};

// The library object over a shared description. It keeps no list of the type infos it creates, so
// their references back to it form no cycle.
class CTypeLib : public ComObjectRootEx<ComMultiThreadModel>, public ITypeLib {
 public:
  KESTROVE_COM_MAP_BEGIN(CTypeLib)
  KESTROVE_COM_INTERFACE(ITypeLib)
  KESTROVE_COM_MAP_END()

  void Init(std::shared_ptr<const TypeLibDesc> desc) { desc_ = std::move(desc); }

  UINT STDMETHODCALLTYPE GetTypeInfoCount() override { return static_cast<UINT>(desc_->types.size()); }
  // Creates a new object on each call, so two calls with the same index return different pointers
  // over the same data.
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, ITypeInfo** pp) override {
    if (pp == nullptr) return E_INVALIDARG;
    *pp = nullptr;
    if (index >= desc_->types.size()) return TYPE_E_ELEMENTNOTFOUND;
    auto* info = new (std::nothrow) ComObject<CTypeInfo>();
    if (info == nullptr) return E_OUTOFMEMORY;
    // This is the reference the type info will own. It is added only after the allocation
    // succeeded, so the out-of-memory return has nothing to undo.
    AddRef();
    info->Init(this, desc_, index);
    info->AddRef();
    *pp = info;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoType(UINT index, TYPEKIND* kind) override {
    if (kind == nullptr) return E_INVALIDARG;
    if (index >= desc_->types.size()) return TYPE_E_ELEMENTNOTFOUND;
    *kind = desc_->types[index].kind;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** pp) override {
    if (pp == nullptr) return E_INVALIDARG;
    *pp = nullptr;
    // Types without an identifier carry GUID_NULL; the second test keeps a search for GUID_NULL
    // from returning the first of them.
    for (std::size_t i = 0; i < desc_->types.size(); ++i)
      if (desc_->types[i].guid == guid && guid != GUID_NULL) return GetTypeInfo(static_cast<UINT>(i), pp);
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE GetLibAttr(TLIBATTR** pp) override {
    if (pp == nullptr) return E_INVALIDARG;
    auto* a = new (std::nothrow) TLIBATTR{desc_->libid, desc_->lcid, SYS_WIN32, desc_->major, desc_->minor, 0};
    if (a == nullptr) return E_OUTOFMEMORY;
    *pp = a;
    return S_OK;
  }
  void STDMETHODCALLTYPE ReleaseTLibAttr(TLIBATTR* p) override { delete p; }
  HRESULT STDMETHODCALLTYPE GetTypeComp(IUnknown** pp) override {
    if (pp) *pp = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetDocumentation(INT index, BSTR* name, BSTR* doc, DWORD* context,
                                             BSTR* helpFile) override {
    // Index -1 means the library itself. The size is cast to INT so that the comparison stays
    // signed; as an unsigned number -1 would be larger than any size.
    if (index < -1 || index >= static_cast<INT>(desc_->types.size())) return TYPE_E_ELEMENTNOTFOUND;
    const std::string& n = index == -1 ? desc_->name : desc_->types[static_cast<std::size_t>(index)].name;
    const std::string& h = index == -1 ? desc_->help : desc_->types[static_cast<std::size_t>(index)].help;
    if (context) *context = 0;
    if (helpFile) *helpFile = nullptr;
    if (name) *name = nullptr;
    if (doc) *doc = nullptr;
    if (!PutText(name, n) || !PutText(doc, h)) {
      if (name) SysFreeString(*name), *name = nullptr;
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }
  // Searches type and function names in any ASCII letter case, but not the names of parameters or
  // values.
  HRESULT STDMETHODCALLTYPE IsName(LPOLESTR name, ULONG, BOOL* found) override {
    if (name == nullptr || found == nullptr) return E_INVALIDARG;
    *found = FALSE;
    for (const auto& t : desc_->types) {
      if (NamesEqualNoCase(t.name, name)) *found = TRUE;
      for (const auto& f : t.funcs)
        if (NamesEqualNoCase(f.name, name)) *found = TRUE;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE FindName(LPOLESTR name, ULONG, ITypeInfo** infos, MEMBERID* ids, USHORT* found) override {
    if (name == nullptr || infos == nullptr || ids == nullptr || found == nullptr) return E_INVALIDARG;
    // `*found` carries the capacity of both arrays on entry and the number of entries filled on
    // return, so it must be read before it is overwritten.
    const USHORT max = *found;
    USHORT n = 0;
    for (std::size_t i = 0; i < desc_->types.size() && n < max; ++i) {
      const auto& t = desc_->types[i];
      MEMBERID id = MEMBERID_NIL;
      bool hit = NamesEqualNoCase(t.name, name);
      // Each type gives at most one entry. Its own name comes first and leaves the id at
      // MEMBERID_NIL; otherwise the first matching function supplies its memid.
      for (const auto& f : t.funcs)
        if (!hit && NamesEqualNoCase(f.name, name)) hit = true, id = f.memid;
      // n advances only when the type info was created, so `infos` and `ids` stay in step without
      // gaps. The caller owns a reference on each returned entry.
      if (hit && SUCCEEDED(GetTypeInfo(static_cast<UINT>(i), &infos[n]))) ids[n++] = id;
    }
    *found = n;
    return S_OK;
  }

  const TypeLibDesc& Desc() const { return *desc_; }

 private:
  std::shared_ptr<const TypeLibDesc> desc_;
};

// `ref` is a type index as given by GetRefTypeOfImplType; the library checks its range.
HRESULT CTypeInfo::GetRefTypeInfo(DWORD ref, ITypeInfo** pp) {
  if (pp == nullptr) return E_INVALIDARG;
  *pp = nullptr;
  return lib_->GetTypeInfo(ref, pp);
}

HRESULT CTypeInfo::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_INVALIDARG;
  *ppv = nullptr;
  // Only a coclass can be created, since its identifier is the CLSID passed on below.
  if (Type().kind != TKIND_COCLASS) return TYPE_E_ELEMENTNOTFOUND;
  return CoCreateInstance(Type().guid, outer, CLSCTX_INPROC_SERVER, riid, ppv);
}

// Writes the field names that TypeLibDeserialize requires, so a field added or renamed here must
// change there too. Enumerations are stored as plain numbers, and ordered_json keeps the keys in
// the order written.
Json ToJson(const TypeLibDesc& d) {
  Json types = Json::array();
  for (const auto& t : d.types) {
    Json funcs = Json::array();
    for (const auto& f : t.funcs) {
      Json params = Json::array();
      for (const auto& p : f.params) params.push_back({{"name", p.name}, {"vt", p.vt}, {"flags", p.flags}});
      funcs.push_back({{"name", f.name},
                       {"memid", f.memid},
                       {"kind", static_cast<int>(f.kind)},
                       {"params", params},
                       {"help", f.help},
                       {"slot", f.vtableIndex}});
    }
    Json values = Json::array();
    for (const auto& v : t.values) values.push_back({{"name", v.name}, {"value", v.value}});
    Json impl = Json::array();
    for (const auto& i : t.implTypes) impl.push_back({{"name", i.name}, {"flags", i.flags}});
    types.push_back({{"kind", static_cast<int>(t.kind)},
                     {"name", t.name},
                     {"guid", GuidText(t.guid)},
                     {"help", t.help},
                     {"flags", t.flags},
                     {"base", t.baseName},
                     {"funcs", funcs},
                     {"values", values},
                     {"implements", impl}});
  }
  return {{"format", kFormat}, {"name", d.name}, {"libid", GuidText(d.libid)}, {"major", d.major}, {"minor", d.minor},
          {"lcid", d.lcid},    {"help", d.help}, {"imports", d.imports},       {"types", types}};
}

// Reports bad text by throwing, because it runs inside the try block of TypeLibDeserialize, which
// turns the exception into an error message.
GUID GuidFrom(const Json& j) {
  GUID g{};
  if (!ParseGuid(j.get<std::string>().c_str(), g))
    throw std::invalid_argument("bad identifier " + j.get<std::string>());
  return g;
}

}  // namespace

std::string TypeLibSerialize(const TypeLibDesc& desc) { return ToJson(desc).dump(); }

// Checks the format mark, then reads each field with at(), which throws when a key is absent.
// `error` may be null.
bool TypeLibDeserialize(const void* data, std::size_t size, TypeLibDesc* out, std::string* error) {
  if (data == nullptr || out == nullptr) {
    if (error) *error = "no library bytes";
    return false;
  }
  const char* text = static_cast<const char*>(data);
  // With exceptions off, a syntax error comes back as a discarded value, which the next test
  // catches together with JSON that is not an object.
  Json j = Json::parse(text, text + size, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object() || j.value("format", std::string{}) != kFormat) {
    if (error) *error = "not a type library";
    return false;
  }
  // The library is our own resource; a malformed one is reported, never trusted.
  try {
    // Filled locally and moved to `*out` only when complete, so a failed read leaves the caller's
    // description as it was.
    TypeLibDesc d;
    d.name = j.at("name").get<std::string>();
    d.libid = GuidFrom(j.at("libid"));
    d.major = j.at("major").get<WORD>();
    d.minor = j.at("minor").get<WORD>();
    d.lcid = j.at("lcid").get<LCID>();
    d.help = j.at("help").get<std::string>();
    d.imports = j.at("imports").get<std::vector<std::string>>();
    for (const auto& t : j.at("types")) {
      TypeLibTypeDesc td;
      td.kind = static_cast<TYPEKIND>(t.at("kind").get<int>());
      td.name = t.at("name").get<std::string>();
      td.guid = GuidFrom(t.at("guid"));
      td.help = t.at("help").get<std::string>();
      td.flags = t.at("flags").get<WORD>();
      td.baseName = t.at("base").get<std::string>();
      for (const auto& f : t.at("funcs")) {
        TypeLibFuncDesc fd;
        fd.name = f.at("name").get<std::string>();
        fd.memid = f.at("memid").get<MEMBERID>();
        fd.kind = static_cast<INVOKEKIND>(f.at("kind").get<int>());
        fd.help = f.at("help").get<std::string>();
        fd.vtableIndex = f.at("slot").get<SHORT>();
        for (const auto& p : f.at("params"))
          fd.params.push_back(
              {p.at("name").get<std::string>(), p.at("vt").get<VARTYPE>(), p.at("flags").get<USHORT>()});
        td.funcs.push_back(std::move(fd));
      }
      for (const auto& v : t.at("values"))
        td.values.push_back({v.at("name").get<std::string>(), v.at("value").get<LONG>()});
      for (const auto& i : t.at("implements"))
        td.implTypes.push_back({i.at("name").get<std::string>(), i.at("flags").get<INT>()});
      d.types.push_back(std::move(td));
    }
    *out = std::move(d);
    return true;
  } catch (const std::exception& e) {
    if (error) *error = std::string("malformed type library: ") + e.what();
    return false;
  }
}

HRESULT CreateTypeLibFromDesc(const TypeLibDesc& desc, ITypeLib** pp) {
  if (pp == nullptr) return E_POINTER;
  *pp = nullptr;
  std::shared_ptr<const TypeLibDesc> shared;
  try {
    // Copies the description, so the caller may change or destroy its own afterwards.
    shared = std::make_shared<const TypeLibDesc>(desc);
  } catch (...) {
    return ComExceptionResult();
  }
  auto* lib = new (std::nothrow) ComObject<CTypeLib>();
  if (lib == nullptr) return E_OUTOFMEMORY;
  lib->Init(std::move(shared));
  // This reference is the caller's; releasing it frees the library once no type info holds it.
  lib->AddRef();
  *pp = lib;
  return S_OK;
}

HRESULT LoadTypeLibFromResource(HINSTANCE module, UINT id, ITypeLib** pp) {
  if (pp == nullptr) return E_POINTER;
  *pp = nullptr;
  const void* data = nullptr;
  std::size_t size = 0;
  // A missing resource and an unreadable one return the same code; only the message recorded as
  // the last error tells them apart.
  if (!FindModuleResource(module, "TYPELIB", id, &data, &size)) {
    ComSetLastErrorMessage(("the module has no TYPELIB resource " + std::to_string(id)).c_str());
    return TYPE_E_CANTLOADLIBRARY;
  }
  TypeLibDesc desc;
  std::string error;
  if (!TypeLibDeserialize(data, size, &desc, &error)) {
    ComSetLastErrorMessage(("TYPELIB resource " + std::to_string(id) + ": " + error).c_str());
    return TYPE_E_CANTLOADLIBRARY;
  }
  return CreateTypeLibFromDesc(desc, pp);
}

// Adds or removes one version of the library below TypeLib in `root`. The key is built from the
// library's own attributes; version 1.10 is stored as "1.a". Paths and help text matter only when
// registering.
HRESULT TypeLibApplyRegistration(ITypeLib* ptlib, const std::string& fullPath, const std::string& helpDir,
                                 bool doRegister, RegistryKey& root) {
  if (ptlib == nullptr) return E_INVALIDARG;
  TLIBATTR* attr = nullptr;
  HRESULT hr = ptlib->GetLibAttr(&attr);
  if (FAILED(hr)) return hr;
  const std::string libKey = "TypeLib\\" + GuidText(attr->guid);
  const std::string versionKey = libKey + "\\" + Hex(attr->wMajorVerNum) + "." + Hex(attr->wMinorVerNum);
  // Whatever is needed later is copied out first, since `attr` is gone after the release below.
  const LCID lcid = attr->lcid;
  ptlib->ReleaseTLibAttr(attr);
  if (!doRegister) {
    if (!root.Remove(versionKey)) return TYPE_E_LIBNOTREGISTERED;
    // Other versions of the library live beside this one, so the library's key goes only when the
    // last of them has been removed.
    if (const RegistryKey* lib = root.Find(libKey); lib != nullptr && lib->Subkeys().empty()) root.Remove(libKey);
    return S_OK;
  }
  BSTR help = nullptr;
  hr = ptlib->GetDocumentation(-1, nullptr, &help, nullptr, nullptr);
  if (FAILED(hr)) return hr;
  const std::string helpText = ComUtf8FromOle(help);
  SysFreeString(help);
  std::string folder = helpDir;
  if (folder.empty()) {
    // Without a help folder, the folder of the library file is used, with either kind of slash:
    // "/opt/app/x.tlb" gives "/opt/app". A bare file name gives an empty folder.
    const std::size_t cut = fullPath.find_last_of("/\\");
    folder = cut == std::string::npos ? std::string{} : fullPath.substr(0, cut);
  }
  root.Remove(versionKey);  // a registration replaces what an older one left
  // Subkeys are stored by value in a vector, so a reference to one can become invalid when a
  // sibling is added. It is used at once, and the keys below are reached by path.
  RegistryKey& version = root.Create(versionKey);
  version.SetValue("", RegistryValue::String(helpText));
  root.Create(versionKey + "\\" + Hex(lcid) + "\\win32").SetValue("", RegistryValue::String(fullPath));
  root.Create(versionKey + "\\FLAGS").SetValue("", RegistryValue::String("0"));
  root.Create(versionKey + "\\HELPDIR").SetValue("", RegistryValue::String(folder));
  return S_OK;
}

HRESULT RegisterTypeLib(ITypeLib* ptlib, const OLECHAR* szFullPath, const OLECHAR* szHelpDir) {
  if (ptlib == nullptr || szFullPath == nullptr) return E_INVALIDARG;
  try {
    const std::string path = ComUtf8FromOle(szFullPath);
    const std::string help = ComUtf8FromOle(szHelpDir);
    return RegistryModify([&](RegistryKey& root) { return TypeLibApplyRegistration(ptlib, path, help, true, root); });
  } catch (...) {
    return ComExceptionResult();
  }
}

// Needs only the identifier and version, not the library itself, so it must spell the key exactly
// as TypeLibApplyRegistration does. Language and system are ignored: the whole version goes, with
// each language below it.
HRESULT UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID /*lcid*/, SYSKIND /*syskind*/) {
  try {
    const std::string libKey = "TypeLib\\" + GuidText(libID);
    const std::string versionKey = libKey + "\\" + Hex(wVerMajor) + "." + Hex(wVerMinor);
    return RegistryModify([&](RegistryKey& root) -> HRESULT {
      if (!root.Remove(versionKey)) return TYPE_E_LIBNOTREGISTERED;
      if (const RegistryKey* lib = root.Find(libKey); lib != nullptr && lib->Subkeys().empty()) root.Remove(libKey);
      return S_OK;
    });
  } catch (...) {
    return ComExceptionResult();
  }
}

namespace {

// Finds the function by id and kind, checks the argument count, converts each argument to its
// declared type and calls the thunk. Failures before the thunk return their own codes; a failure
// of the thunk itself goes into `pExcepInfo` when there is one.
HRESULT Dispatch(ITypeInfo* typeInfo, void* instance, DispatchThunk thunk, DISPID dispIdMember, WORD wFlags,
                 DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) {
  if (typeInfo == nullptr || thunk == nullptr) return E_UNEXPECTED;
  if (pDispParams == nullptr) return E_INVALIDARG;
  TYPEATTR* attr = nullptr;
  HRESULT hr = typeInfo->GetTypeAttr(&attr);
  if (FAILED(hr)) return hr;
  const UINT funcCount = attr->cFuncs;
  typeInfo->ReleaseTypeAttr(attr);

  // A caller that asks for a method or a property read (the usual "get" of script clients) may
  // be served by either.
  FUNCDESC* fd = nullptr;
  // Takes the first function that matches, in declaration order. Each candidate that is passed
  // over is released at once, and the chosen one is kept for the Releaser below.
  for (UINT i = 0; i < funcCount && fd == nullptr; ++i) {
    FUNCDESC* candidate = nullptr;
    if (FAILED(typeInfo->GetFuncDesc(i, &candidate))) continue;
    const bool kindOk = ((wFlags & DISPATCH_METHOD) && candidate->invkind == INVOKE_FUNC) ||
                        ((wFlags & DISPATCH_PROPERTYGET) && candidate->invkind == INVOKE_PROPERTYGET) ||
                        ((wFlags & DISPATCH_PROPERTYPUT) && candidate->invkind == INVOKE_PROPERTYPUT) ||
                        ((wFlags & DISPATCH_PROPERTYPUTREF) && candidate->invkind == INVOKE_PROPERTYPUTREF);
    if (candidate->memid == dispIdMember && kindOk)
      fd = candidate;
    else
      typeInfo->ReleaseFuncDesc(candidate);
  }
  if (fd == nullptr) return DISP_E_MEMBERNOTFOUND;
  // Frees the chosen description on every way out from here, including an exception from the
  // vectors or the thunk.
  struct Releaser {
    ITypeInfo* ti;
    FUNCDESC* fd;
    ~Releaser() { ti->ReleaseFuncDesc(fd); }
  } releaser{typeInfo, fd};

  const bool isPut = fd->invkind == INVOKE_PROPERTYPUT || fd->invkind == INVOKE_PROPERTYPUTREF;
  if (pDispParams->cNamedArgs > 0) {
    // The one named argument accepted is DISPID_PROPERTYPUT, by which callers mark the new value
    // of a property. Any other naming is refused rather than matched by position.
    const bool namedPut = isPut && pDispParams->cNamedArgs == 1 && pDispParams->rgdispidNamedArgs != nullptr &&
                          pDispParams->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT;
    if (!namedPut) return DISP_E_NONAMEDARGS;
  }
  std::vector<UINT> inParams;
  // The return value is a parameter in the description but not an argument of the caller, so it is
  // skipped. A function with two inputs and one FRETVAL parameter expects cArgs to be 2.
  for (SHORT i = 0; i < fd->cParams; ++i)
    if (!(fd->lprgelemdescParam[i].wParamFlags & PARAMFLAG_FRETVAL)) inParams.push_back(static_cast<UINT>(i));
  if (pDispParams->cArgs != inParams.size()) return DISP_E_BADPARAMCOUNT;
  if (pDispParams->cArgs > 0 && pDispParams->rgvarg == nullptr) return E_INVALIDARG;

  std::vector<VARIANT> args(inParams.size());
  // VariantCopy and VariantChangeType clear their target first, and so does the clearer below, so
  // each element must be a valid empty VARIANT before any of them runs.
  for (VARIANT& v : args) VariantInit(&v);
  struct ArgsClearer {
    std::vector<VARIANT>& v;
    ~ArgsClearer() {
      for (VARIANT& a : v) VariantClear(&a);
    }
  } clearer{args};
  for (std::size_t k = 0; k < inParams.size(); ++k) {
    // DISPPARAMS holds the arguments last-first.
    const UINT position = static_cast<UINT>(inParams.size() - 1 - k);
    const VARIANT& given = pDispParams->rgvarg[position];
    // The by-reference flag is dropped because the thunk receives a converted value: VT_BYREF |
    // VT_I4 is converted to VT_I4.
    const VARTYPE want = static_cast<VARTYPE>(fd->lprgelemdescParam[inParams[k]].vt & ~VT_BYREF);
    HRESULT conv = want == VT_VARIANT ? VariantCopy(&args[k], &given) : VariantChangeType(&args[k], &given, 0, want);
    if (FAILED(conv)) {
      // Reports the index within rgvarg, which runs backwards, not the number of the parameter.
      if (puArgErr) *puArgErr = position;
      return conv == E_OUTOFMEMORY ? conv : DISP_E_TYPEMISMATCH;
    }
  }
  VARIANT result;
  VariantInit(&result);
  // The arguments stay owned by this function and are cleared when it returns; the thunk only
  // fills `result`.
  hr = thunk(instance, fd->memid, fd->invkind, args.data(), static_cast<UINT>(args.size()), &result);
  if (FAILED(hr)) {
    VariantClear(&result);
    // Without an EXCEPINFO to carry it, the thunk's own code is returned directly; otherwise it
    // moves to scode and the caller sees DISP_E_EXCEPTION.
    if (pExcepInfo == nullptr) return hr;
    *pExcepInfo = EXCEPINFO{};
    pExcepInfo->scode = hr;
    return DISP_E_EXCEPTION;
  }
  if (pVarResult != nullptr)
    *pVarResult = result;  // ownership passes to the caller
  else
    VariantClear(&result);
  return S_OK;
}

}  // namespace

HRESULT TypeInfoDispatch(ITypeInfo* typeInfo, void* instance, DispatchThunk thunk, DISPID dispIdMember, WORD wFlags,
                         DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) {
  // The member's IDispatch::Invoke ends here: its argument lists are allocated.
  try {
    return Dispatch(typeInfo, instance, thunk, dispIdMember, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);
  } catch (...) {
    // A C++ exception must not cross a COM call, so a failed allocation or a throwing thunk
    // becomes an HRESULT here.
    return ComExceptionResult();
  }
}
