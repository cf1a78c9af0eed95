#pragma once
// A scripted host for the code that reaches the host through COM: the locator, the application,
// the add-in goodies, the company (with or without its identity), the record collection, a
// record and its property bag. Each answers as the test's HostScript says: a failing result, or
// success without an object. Every call lands in the script's call list, in order, and every
// object but the locator counts itself while it lives, so a test sees each reference given back.
//
//   HostScript script;                  // defaults: every call succeeds
//   script.attach = E_FAIL;
//   ScriptedHost host(script);          // CLSID_HostAppLocator for this process while it lives
//   ... code under test ...
//   EXPECT_EQ(script.calls, (std::vector<std::string>{"GetApplication", ...}));

#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/HostClassIds.h"
#include "host/IAddInGoodies.h"
#include "host/IDataFilePropertyBag.h"
#include "host/IDataFileRecord.h"
#include "host/IDataFileRecords.h"
#include "host/IHostAppLocator.h"
#include "host/IHostApplication.h"
#include "host/IHostCompany.h"
#include "host/IHostCompanyIdentity.h"
#include "platform/CodePageText.h"
#include "platform/com/ComObject.h"

/// What the scripted host answers. Results are returned as they are; a `...Null` flag makes a
/// successful call hand out no object.
struct HostScript {
  HRESULT getApplication = S_OK;
  bool applicationOffersHostApplication = true;  // false: the application offers IUnknown alone
  HRESULT getAddInGoodies = S_OK;
  bool goodiesNull = false;
  // A misbehaving host: GetAddInGoodies throws instead of answering.
  enum class Throw { kNothing, kNoMemory, kOther } getAddInGoodiesThrows = Throw::kNothing;
  HRESULT attach = S_OK;
  bool companyNull = false;
  bool companyOffersIdentity = true;
  HRESULT getUniqueId = S_OK;  // the text below is handed out whatever the result
  const OLECHAR* uniqueId = OLESTR("{11111111-2222-3333-4444-555555555555}");
  HRESULT getRecords = S_OK;
  bool recordsNull = false;
  HRESULT exists = S_OK;
  bool recordExists = true;
  HRESULT item = S_OK;
  HRESULT add = S_OK;
  bool recordNull = false;
  // AcquireLock answers in order: {result, granted}; past the end every request is refused.
  std::vector<std::pair<HRESULT, bool>> locks;
  HRESULT putVersion = S_OK;
  HRESULT unlock = S_OK;
  HRESULT save = S_OK;
  HRESULT remove = S_OK;
  HRESULT getBag = S_OK;
  bool bagNull = false;
  HRESULT read = S_OK;  // a successful Read answers VT_I4 42
  HRESULT write = S_OK;

  std::vector<std::string> calls;
  std::size_t lockRequests = 0;
  int liveObjects = 0;
};

namespace ScriptedHostObjects {

// The script the objects follow; set by ScriptedHost.
inline HostScript* g_script = nullptr;

inline void Call(const std::string& what) {
  if (g_script != nullptr) g_script->calls.push_back(what);
}

inline std::string Ansi(BSTR text) {
  std::string out;
  CodePageFromOle(CP_ACP, text, static_cast<int>(SysStringLen(text)), &out);
  return out;
}

struct Counted {
  Counted() { ++g_script->liveObjects; }
  ~Counted() { --g_script->liveObjects; }
};

template <class T, class Q>
HRESULT Make(HRESULT scripted, bool handOutNothing, Q** out) {
  *out = nullptr;
  if (FAILED(scripted) || handOutNothing) return scripted;
  return ComCreateObject<T>(out);
}

class Bag : public ComObjectRootEx<ComSingleThreadModel>, public IDataFilePropertyBag, Counted {
 public:
  KESTROVE_COM_MAP_BEGIN(Bag)
  KESTROVE_COM_INTERFACE(IDataFilePropertyBag)
  KESTROVE_COM_MAP_END()
  // The release shows in the call list: writes must unlock the record before they let go of it.
  ~Bag() { Call("Bag released"); }
  HRESULT STDMETHODCALLTYPE Read(BSTR name, VARIANT* value) override {
    Call("Read " + Ansi(name));
    if (SUCCEEDED(g_script->read)) {
      value->vt = VT_I4;
      value->lVal = 42;
    }
    return g_script->read;
  }
  HRESULT STDMETHODCALLTYPE Write(BSTR name, VARIANT value) override {
    Call("Write " + Ansi(name) + " vt " + std::to_string(value.vt));
    return g_script->write;
  }
};

class Record : public ComObjectRootEx<ComSingleThreadModel>, public IDataFileRecord, Counted {
 public:
  KESTROVE_COM_MAP_BEGIN(Record)
  KESTROVE_COM_INTERFACE(IDataFileRecord)
  KESTROVE_COM_MAP_END()
  HRESULT STDMETHODCALLTYPE PutDataVersion(LONG version) override {
    Call("PutDataVersion " + std::to_string(version));
    return g_script->putVersion;
  }
  HRESULT STDMETHODCALLTYPE AcquireLock(VARIANT_BOOL* granted) override {
    Call("AcquireLock");
    const std::size_t n = g_script->lockRequests++;
    const auto answer = n < g_script->locks.size() ? g_script->locks[n] : std::make_pair(S_OK, false);
    *granted = answer.second ? VARIANT_TRUE : VARIANT_FALSE;
    return answer.first;
  }
  HRESULT STDMETHODCALLTYPE Unlock() override {
    Call("Unlock");
    return g_script->unlock;
  }
  HRESULT STDMETHODCALLTYPE Save() override {
    Call("Save");
    return g_script->save;
  }
  HRESULT STDMETHODCALLTYPE Delete() override {
    Call("Delete");
    return g_script->remove;
  }
  HRESULT STDMETHODCALLTYPE GetPropertyBag(IDataFilePropertyBag** bag) override {
    Call("GetPropertyBag");
    return Make<Bag>(g_script->getBag, g_script->bagNull, bag);
  }
};

class Records : public ComObjectRootEx<ComSingleThreadModel>, public IDataFileRecords, Counted {
 public:
  KESTROVE_COM_MAP_BEGIN(Records)
  KESTROVE_COM_INTERFACE(IDataFileRecords)
  KESTROVE_COM_MAP_END()
  HRESULT STDMETHODCALLTYPE Item(LONG id, IDataFileRecord** record) override {
    Call("Item " + std::to_string(id));
    return Make<Record>(g_script->item, g_script->recordNull, record);
  }
  HRESULT STDMETHODCALLTYPE Exists(LONG id, VARIANT_BOOL* exists) override {
    Call("Exists " + std::to_string(id));
    *exists = g_script->recordExists ? VARIANT_TRUE : VARIANT_FALSE;
    return g_script->exists;
  }
  HRESULT STDMETHODCALLTYPE Add(LONG id, IDataFileRecord** record) override {
    Call("Add " + std::to_string(id));
    return Make<Record>(g_script->add, g_script->recordNull, record);
  }
};

class PlainCompany : public ComObjectRootEx<ComSingleThreadModel>, public IHostCompany, Counted {
 public:
  KESTROVE_COM_MAP_BEGIN(PlainCompany)
  KESTROVE_COM_INTERFACE(IHostCompany)
  KESTROVE_COM_MAP_END()
  HRESULT STDMETHODCALLTYPE GetDataFileRecords(BSTR name, IDataFileRecords** records) override {
    Call("GetDataFileRecords " + Ansi(name));
    return Make<Records>(g_script->getRecords, g_script->recordsNull, records);
  }
};

class Company : public PlainCompany, public IHostCompanyIdentity {
 public:
  KESTROVE_COM_MAP_BEGIN(Company)
  KESTROVE_COM_INTERFACE(IHostCompany)
  KESTROVE_COM_INTERFACE(IHostCompanyIdentity)
  KESTROVE_COM_MAP_END()
  HRESULT STDMETHODCALLTYPE GetUniqueID(BSTR* uid) override {
    Call("GetUniqueID");
    *uid = SysAllocString(g_script->uniqueId);
    return g_script->getUniqueId;
  }
};

class Goodies : public ComObjectRootEx<ComSingleThreadModel>, public IAddInGoodies, Counted {
 public:
  KESTROVE_COM_MAP_BEGIN(Goodies)
  KESTROVE_COM_INTERFACE(IAddInGoodies)
  KESTROVE_COM_MAP_END()
  HRESULT STDMETHODCALLTYPE AttachToCurrentCompany(IHostCompany** company) override {
    Call("AttachToCurrentCompany");
    if (g_script->companyOffersIdentity) return Make<Company>(g_script->attach, g_script->companyNull, company);
    return Make<PlainCompany>(g_script->attach, g_script->companyNull, company);
  }
};

class Application : public ComObjectRootEx<ComSingleThreadModel>, public IHostApplication, Counted {
 public:
  KESTROVE_COM_MAP_BEGIN(Application)
  KESTROVE_COM_INTERFACE(IHostApplication)
  KESTROVE_COM_MAP_END()
  HRESULT STDMETHODCALLTYPE GetAddInGoodies(IAddInGoodies** goodies) override {
    Call("GetAddInGoodies");
    if (g_script->getAddInGoodiesThrows == HostScript::Throw::kNoMemory) throw std::bad_alloc();
    if (g_script->getAddInGoodiesThrows == HostScript::Throw::kOther) throw std::runtime_error("host state lost");
    return Make<Goodies>(g_script->getAddInGoodies, g_script->goodiesNull, goodies);
  }
};

// An application object that offers only IUnknown.
class BareApplication : public ComObjectRootEx<ComSingleThreadModel>, public IHostAppLocator, Counted {
 public:
  KESTROVE_COM_MAP_BEGIN(BareApplication)
  KESTROVE_COM_INTERFACE(IUnknown)
  KESTROVE_COM_MAP_END()
  HRESULT STDMETHODCALLTYPE GetApplication(IUnknown**) override { return E_NOTIMPL; }
};

class Locator : public ComObjectRootEx<ComSingleThreadModel>, public IHostAppLocator {
 public:
  KESTROVE_COM_MAP_BEGIN(Locator)
  KESTROVE_COM_INTERFACE(IHostAppLocator)
  KESTROVE_COM_MAP_END()
  HRESULT STDMETHODCALLTYPE GetApplication(IUnknown** application) override {
    Call("GetApplication");
    *application = nullptr;
    if (FAILED(g_script->getApplication)) return g_script->getApplication;
    if (g_script->applicationOffersHostApplication) {
      IHostApplication* app = nullptr;
      const HRESULT hr = ComCreateObject<Application>(&app);
      *application = app;
      return hr;
    }
    IUnknown* bare = nullptr;
    const HRESULT hr = ComCreateInstance<BareApplication>(nullptr, IID_IUnknown, reinterpret_cast<void**>(&bare));
    *application = bare;
    return hr;
  }
};

}  // namespace ScriptedHostObjects

/// The scripted host of this process while it lives: its locator registered as
/// CLSID_HostAppLocator, every object answering from `script`. COM must be entered.
class ScriptedHost {
 public:
  explicit ScriptedHost(HostScript& script) : m_script(Use(&script)), m_locator(CLSID_HostAppLocator) {}
  ~ScriptedHost() { Use(nullptr); }
  ScriptedHost(const ScriptedHost&) = delete;
  ScriptedHost& operator=(const ScriptedHost&) = delete;

  /// The registration's result (S_OK when the locator is registered).
  HRESULT Result() const { return m_locator.Result(); }
  /// Records `call` in the script, beside the host's own calls (e.g. the pauses between them).
  static void Note(const std::string& call) { ScriptedHostObjects::Call(call); }

 private:
  static HostScript* Use(HostScript* script) { return ScriptedHostObjects::g_script = script; }

  HostScript* m_script;  // set before the locator can be asked anything
  ComProcessClassRegistration<ScriptedHostObjects::Locator> m_locator;
};
