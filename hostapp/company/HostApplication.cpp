#include "hostapp/company/HostApplication.h"

#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "host/HostClassIds.h"
#include "host/IAddInGoodies.h"
#include "host/IDataFilePropertyBag.h"
#include "host/IDataFileRecord.h"
#include "host/IDataFileRecords.h"
#include "host/IHostAppFolders.h"
#include "host/IHostAppLocator.h"
#include "host/IHostApplication.h"
#include "host/IHostCompany.h"
#include "host/IHostCompanyIdentity.h"
#include "host/IHostObjectFactory.h"
#include "hostapp/varnel/VarnelSettings.h"
#include "platform/CComPtr.h"
#include "platform/CodePageText.h"
#include "platform/ComError.h"
#include "platform/WinBase.h"
#include "platform/com/ComObject.h"

namespace HostApp {

namespace {

std::mutex g_stateMutex;
std::shared_ptr<CompanyFile> g_company;

// Names are UTF-8 inside the host. A name that cannot be converted for lack of memory fails the
// call as the std::string holding it would: with std::bad_alloc, which the members turn into
// E_OUTOFMEMORY.
std::string Utf8FromBstr(BSTR text) {
  std::string out;
  if (FAILED(CodePageFromOle(CP_UTF8, text, static_cast<int>(SysStringLen(text)), &out))) throw std::bad_alloc();
  return out;
}

// A record object holds the record as it was fetched (Item or Add) and answers reads from that
// snapshot, overlaid with its own unsaved writes. A change committed through the same company
// file (by any record object) makes the next read fetch the record again; changes by other
// processes show in record objects fetched after them.
//
// The record is its own property bag: a bag reads and writes nothing but its record's values,
// so GetPropertyBag hands out another face of the record instead of making an object per read.
class CDataFileRecord : public ComObjectRootEx<ComSingleThreadModel>,
                        public IDataFileRecord,
                        public IDataFilePropertyBag {
 public:
  KESTROVE_COM_MAP_BEGIN(CDataFileRecord)
  KESTROVE_COM_INTERFACE(IDataFileRecord)
  KESTROVE_COM_INTERFACE(IDataFilePropertyBag)
  KESTROVE_COM_MAP_END()

  CDataFileRecord(std::shared_ptr<CompanyFile> company, std::string name, LONG id, RecordSnapshot stored)
      : company_(std::move(company)), name_(std::move(name)), id_(id), stored_(std::move(stored)) {}

  // A record object that goes away while holding the lock gives it back.
  void FinalRelease() noexcept {
    if (holdsLock_) {
      try {
        company_->ReleaseLock(name_, id_, holder_, nullptr);
      } catch (...) {
      }
    }
  }

  HRESULT STDMETHODCALLTYPE PutDataVersion(LONG version) override {
    version_ = version;
    hasVersion_ = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AcquireLock(VARIANT_BOOL* granted) override {
    if (granted == nullptr) return E_POINTER;
    *granted = VARIANT_FALSE;
    try {
      bool ok = false;
      const HRESULT hr = company_->AcquireLock(name_, id_, Holder(), &ok);
      if (FAILED(hr)) return hr;
      if (ok) holdsLock_ = true;
      *granted = ok ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    } catch (...) {
      return ComExceptionResult();
    }
  }
  HRESULT STDMETHODCALLTYPE Unlock() override {
    try {
      bool released = false;
      const HRESULT hr = company_->ReleaseLock(name_, id_, Holder(), &released);
      if (FAILED(hr)) return hr;
      holdsLock_ = false;
      return released ? S_OK : S_FALSE;
    } catch (...) {
      return ComExceptionResult();
    }
  }
  HRESULT STDMETHODCALLTYPE Save() override {
    try {
      std::vector<StoredProperty> changes;
      changes.reserve(pending_.size());
      for (const auto& entry : pending_) changes.push_back(entry.second);
      const HRESULT hr = company_->SaveRecord(name_, id_, hasVersion_ ? &version_ : nullptr, changes, Holder());
      if (SUCCEEDED(hr)) {
        pending_.clear();
        hasVersion_ = false;
      }
      return hr;
    } catch (...) {
      return ComExceptionResult();
    }
  }
  HRESULT STDMETHODCALLTYPE Delete() override {
    try {
      const HRESULT hr = company_->DeleteRecord(name_, id_, Holder());
      if (SUCCEEDED(hr)) {
        pending_.clear();
        hasVersion_ = false;
      }
      return hr;
    } catch (...) {
      return ComExceptionResult();
    }
  }
  HRESULT STDMETHODCALLTYPE GetPropertyBag(IDataFilePropertyBag** bag) override {
    if (bag == nullptr) return E_POINTER;
    *bag = nullptr;
    return InternalQueryInterface(IidOf<IDataFilePropertyBag>(), reinterpret_cast<void**>(bag));
  }

  HRESULT STDMETHODCALLTYPE Read(BSTR name, VARIANT* value) override {
    if (value == nullptr) return E_POINTER;
    try {
      const std::string key = Utf8FromBstr(name);
      const auto written = pending_.find(key);
      if (written != pending_.end()) {
        VariantClear(value);
        return VariantCopy(value, &written->second.Value());
      }
      if (stored_.generation != company_->Generation()) {
        RecordSnapshot fresh;
        const HRESULT hr = company_->ReadRecord(name_, id_, &fresh);
        if (FAILED(hr)) return hr;
        stored_ = std::move(fresh);
      }
      VariantClear(value);
      const StoredProperty* stored = stored_.Find(key);
      return stored != nullptr ? VariantCopy(value, &stored->Value()) : S_OK;
    } catch (...) {
      return ComExceptionResult();
    }
  }
  HRESULT STDMETHODCALLTYPE Write(BSTR name, VARIANT value) override {
    if (!CompanyFile::IsStorableType(value.vt)) return DISP_E_BADVARTYPE;
    try {
      std::string key = Utf8FromBstr(name);
      StoredProperty property(key, value);
      if (property.Value().vt != value.vt) return E_OUTOFMEMORY;  // the copy failed
      pending_[std::move(key)] = std::move(property);
      return S_OK;
    } catch (...) {
      return ComExceptionResult();
    }
  }

 private:
  // The lock holder's token is drawn only when the lock is first asked for: most record
  // objects are only read.
  const LockHolder& Holder() {
    if (holder_.token.empty()) {
      holder_.pid = GetCurrentProcessId();
      holder_.token = company_->NewHolderToken();
    }
    return holder_;
  }

  std::shared_ptr<CompanyFile> company_;
  std::string name_;
  LONG id_;
  RecordSnapshot stored_;
  LockHolder holder_;
  bool holdsLock_ = false;
  LONG version_ = 0;
  bool hasVersion_ = false;
  std::map<std::string, StoredProperty> pending_;
};

// The records filed under one name. Exists reads the whole record; an Item for the same
// identifier that comes directly after it (nothing else asked of this collection in between,
// nothing changed through this company file) hands out that read, so the usual Exists-then-Item
// costs one read of the file, as if Item had been asked at the moment of Exists.
class CDataFileRecords : public ComObjectRootEx<ComSingleThreadModel>, public IDataFileRecords {
 public:
  KESTROVE_COM_MAP_BEGIN(CDataFileRecords)
  KESTROVE_COM_INTERFACE(IDataFileRecords)
  KESTROVE_COM_MAP_END()

  CDataFileRecords(std::shared_ptr<CompanyFile> company, std::string name)
      : company_(std::move(company)), name_(std::move(name)) {}

  HRESULT STDMETHODCALLTYPE Item(LONG id, IDataFileRecord** record) override {
    if (record == nullptr) return E_POINTER;
    *record = nullptr;
    try {
      RecordSnapshot stored;
      if (!TakeFetched(id, &stored)) {
        // The record and its properties in one read: its existence and what the object answers.
        const HRESULT hr = company_->ReadRecord(name_, id, &stored);
        if (FAILED(hr)) return hr;
      }
      if (!stored.exists) return HOST_E_NORECORD;
      return MakeRecord(id, std::move(stored), record);
    } catch (...) {
      return ComExceptionResult();
    }
  }
  HRESULT STDMETHODCALLTYPE Exists(LONG id, VARIANT_BOOL* exists) override {
    if (exists == nullptr) return E_POINTER;
    hasFetched_ = false;
    try {
      // Callers ask Exists and then Item (or Add): the one read here serves both.
      RecordSnapshot stored;
      const HRESULT hr = company_->ReadRecord(name_, id, &stored);
      if (FAILED(hr)) return hr;
      *exists = stored.exists ? VARIANT_TRUE : VARIANT_FALSE;
      if (stored.exists) {
        fetched_ = std::move(stored);
        fetchedId_ = id;
        hasFetched_ = true;
      }
      return S_OK;
    } catch (...) {
      return ComExceptionResult();
    }
  }
  HRESULT STDMETHODCALLTYPE Add(LONG id, IDataFileRecord** record) override {
    if (record == nullptr) return E_POINTER;
    *record = nullptr;
    hasFetched_ = false;
    try {
      RecordSnapshot stored;
      const HRESULT hr = company_->AddRecord(name_, id, &stored);
      if (FAILED(hr)) return hr;
      return MakeRecord(id, std::move(stored), record);
    } catch (...) {
      return ComExceptionResult();
    }
  }

 private:
  HRESULT MakeRecord(LONG id, RecordSnapshot stored, IDataFileRecord** record) {
    return ComCreateObject<CDataFileRecord>(record, company_, name_, id, std::move(stored));
  }

  // The record that the call just before fetched, when it is `id` and nothing has changed
  // through this company file since; used once.
  bool TakeFetched(LONG id, RecordSnapshot* stored) {
    const bool usable = hasFetched_ && fetchedId_ == id && fetched_.generation == company_->Generation();
    hasFetched_ = false;
    if (usable) *stored = std::move(fetched_);
    return usable;
  }

  std::shared_ptr<CompanyFile> company_;
  std::string name_;
  // What the last Exists fetched, for an Item that follows it directly.
  RecordSnapshot fetched_;
  LONG fetchedId_ = 0;
  bool hasFetched_ = false;
};

class CHostCompany : public ComObjectRootEx<ComSingleThreadModel>, public IHostCompany, public IHostCompanyIdentity {
 public:
  KESTROVE_COM_MAP_BEGIN(CHostCompany)
  KESTROVE_COM_INTERFACE(IHostCompany)
  KESTROVE_COM_INTERFACE(IHostCompanyIdentity)
  KESTROVE_COM_MAP_END()

  explicit CHostCompany(std::shared_ptr<CompanyFile> company) : company_(std::move(company)) {}

  HRESULT STDMETHODCALLTYPE GetDataFileRecords(BSTR name, IDataFileRecords** records) override {
    if (records == nullptr) return E_POINTER;
    *records = nullptr;
    try {
      return ComCreateObject<CDataFileRecords>(records, company_, Utf8FromBstr(name));
    } catch (...) {
      return ComExceptionResult();
    }
  }
  HRESULT STDMETHODCALLTYPE GetUniqueID(BSTR* uid) override {
    if (uid == nullptr) return E_POINTER;
    const std::string& text = company_->UniqueId();
    return BstrFromCodePage(CP_UTF8, text.data(), static_cast<int>(text.size()), uid);
  }

 private:
  std::shared_ptr<CompanyFile> company_;
};

class CAddInGoodies : public ComObjectRootEx<ComSingleThreadModel>, public IAddInGoodies {
 public:
  KESTROVE_COM_MAP_BEGIN(CAddInGoodies)
  KESTROVE_COM_INTERFACE(IAddInGoodies)
  KESTROVE_COM_MAP_END()

  HRESULT STDMETHODCALLTYPE AttachToCurrentCompany(IHostCompany** company) override {
    if (company == nullptr) return E_POINTER;
    *company = nullptr;
    try {
      std::shared_ptr<CompanyFile> current = CurrentCompany();
      if (!current) return HOST_E_NOCOMPANY;
      return ComCreateObject<CHostCompany>(company, std::move(current));
    } catch (...) {
      return ComExceptionResult();
    }
  }
};

// The application and its add-in services carry no state of their own, so the process keeps one
// of each while its host classes are registered, and every locator hands out the same ones.
class CHostApplication : public ComObjectRootEx<ComSingleThreadModel>, public IHostApplication, public IHostAppFolders {
 public:
  KESTROVE_COM_MAP_BEGIN(CHostApplication)
  KESTROVE_COM_INTERFACE(IHostApplication)
  KESTROVE_COM_INTERFACE(IHostAppFolders)
  KESTROVE_COM_MAP_END()

  HRESULT STDMETHODCALLTYPE GetAddInGoodies(IAddInGoodies** goodies) override {
    if (goodies == nullptr) return E_POINTER;
    *goodies = nullptr;
    if (!goodies_) {
      const HRESULT hr = ComCreateObject<CAddInGoodies>(&goodies_);
      if (FAILED(hr)) return hr;
    }
    *goodies = goodies_;
    goodies_->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetFolderPath(LONG kind, BSTR* path) override {
    if (path == nullptr) return E_POINTER;
    *path = nullptr;
    if (kind != hfkLogFiles) return E_INVALIDARG;
    try {
      const std::string folder = Varnel::VarnelSettings::LogFolder();
      return BstrFromCodePage(CP_ACP, folder.data(), static_cast<int>(folder.size()), path);
    } catch (...) {
      return ComExceptionResult();
    }
  }

 private:
  CComPtr<IAddInGoodies> goodies_;
};

HRESULT SharedApplication(IHostApplication** application);

class CHostAppLocator : public ComObjectRootEx<ComSingleThreadModel>, public IHostAppLocator {
 public:
  KESTROVE_COM_MAP_BEGIN(CHostAppLocator)
  KESTROVE_COM_INTERFACE(IHostAppLocator)
  KESTROVE_COM_MAP_END()
  static constexpr bool kAggregatable = false;

  HRESULT STDMETHODCALLTYPE GetApplication(IUnknown** application) override {
    if (application == nullptr) return E_POINTER;
    *application = nullptr;
    IHostApplication* app = nullptr;
    const HRESULT hr = SharedApplication(&app);
    if (FAILED(hr)) return hr;
    *application = app;  // IHostApplication is the object's first face, so also its IUnknown
    return S_OK;
  }
};

class CHostObjectFactory : public ComObjectRootEx<ComSingleThreadModel>, public IHostObjectFactory {
 public:
  KESTROVE_COM_MAP_BEGIN(CHostObjectFactory)
  KESTROVE_COM_INTERFACE(IHostObjectFactory)
  KESTROVE_COM_MAP_END()
  static constexpr bool kAggregatable = false;

  HRESULT STDMETHODCALLTYPE CreateObject(BSTR classId, IUnknown** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    CLSID clsid{};
    static const OLECHAR kEmpty[] = {0};
    const HRESULT hr = CLSIDFromString(classId != nullptr ? classId : kEmpty, &clsid);
    if (FAILED(hr)) return hr;
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(object));
  }
};

struct Registrations {
  ComProcessClassRegistration<CHostAppLocator> locator{CLSID_HostAppLocator};
  ComProcessClassRegistration<CHostObjectFactory> factory{CLSID_HostObjectFactory};
  CComPtr<IHostApplication> application;
};
std::unique_ptr<Registrations> g_registrations;

// The registered host's one application object; a new one when the classes are not registered.
HRESULT SharedApplication(IHostApplication** application) {
  std::lock_guard<std::mutex> guard(g_stateMutex);
  if (!g_registrations) return ComCreateObject<CHostApplication>(application);
  if (!g_registrations->application) {
    const HRESULT hr = ComCreateObject<CHostApplication>(&g_registrations->application);
    if (FAILED(hr)) return hr;
  }
  *application = g_registrations->application;
  (*application)->AddRef();
  return S_OK;
}

}  // namespace

void SetCurrentCompany(std::shared_ptr<CompanyFile> company) {
  std::lock_guard<std::mutex> guard(g_stateMutex);
  g_company = std::move(company);
}

std::shared_ptr<CompanyFile> CurrentCompany() {
  std::lock_guard<std::mutex> guard(g_stateMutex);
  return g_company;
}

HRESULT RegisterHostClassObjects() {
  std::lock_guard<std::mutex> guard(g_stateMutex);
  if (g_registrations) return S_OK;
  std::unique_ptr<Registrations> made(new (std::nothrow) Registrations());
  if (!made) return E_OUTOFMEMORY;
  if (FAILED(made->locator.Result())) return made->locator.Result();
  if (FAILED(made->factory.Result())) return made->factory.Result();
  g_registrations = std::move(made);
  return S_OK;
}

void RevokeHostClassObjects() {
  std::unique_ptr<Registrations> gone;
  {
    std::lock_guard<std::mutex> guard(g_stateMutex);
    gone = std::move(g_registrations);
  }
}

}  // namespace HostApp
