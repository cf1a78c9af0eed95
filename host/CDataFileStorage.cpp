#include "host/CDataFileStorage.h"

#include <climits>
#include <cstring>

#include "host/HostClassIds.h"
#include "host/IAddInGoodies.h"
#include "host/IDataFilePropertyBag.h"
#include "host/IDataFileRecord.h"
#include "host/IDataFileRecords.h"
#include "host/IHostAppLocator.h"
#include "host/IHostApplication.h"
#include "host/IHostCompany.h"
#include "logging/CNALogger.h"
#include "platform/CodePageText.h"
#include "platform/Crt.h"
#include "platform/WinBase.h"
#include "platform/com/ComRuntime.h"

namespace {

const char kSelectContext[] = "NetworkAdapterManager:CDataFileStorage::SelectDFR(const char*, long)";
const char kInitContext[] = "NetworkAdapterManager:CDataFileStorage::InitDFRPointer()";
const char kReadContext[] = "NetworkAdapterManager:CDataFileStorage::ReadProperty(const char*, VARIANT*)";
const char kWriteContext[] = "NetworkAdapterManager:CDataFileStorage::WriteProperty(const char*, VARIANT)";
const char kDeleteContext[] = "NetworkAdapterManager:CDataFileStorage::DeleteDFR()";

const char kNotSelectedRead[] = "Must first call SelectDFR() to initialize this class.";
const char kNotSelected[] = "Must first call SelectDFR() to initialize this class";
const char kAcquireFailed[] = "Failed to acquire lock for data file record in BV.";
const char kLockNotGranted[] = "Could not acquire data file record lock in BV.";
const char kNoBag[] = "Failed to get property bag from data file record in BV.";
const char kUnlockFailed[] = "Failed to unlock data file record in BV.";

// The message area of the two messages that carry a property name.
constexpr int kMessageArea = 1024;

template <class T>
void ReleaseAndClear(T*& p) {
  if (p != nullptr) {
    T* old = p;
    p = nullptr;
    old->Release();
  }
}

// An owned BSTR of ANSI text; null when it could not be made.
class AnsiBstr {
 public:
  explicit AnsiBstr(const char* text) { BstrFromCodePage(CP_ACP, text, -1, &bstr_); }
  ~AnsiBstr() { SysFreeString(bstr_); }
  AnsiBstr(const AnsiBstr&) = delete;
  AnsiBstr& operator=(const AnsiBstr&) = delete;
  BSTR get() const { return bstr_; }

 private:
  BSTR bstr_ = nullptr;
};

// A host call that reports success but hands out no object is treated as that step failing.
// Takes the result of a call made before it: argument order would not guarantee that.
HRESULT OrNoObject(HRESULT hr, const void* object) { return SUCCEEDED(hr) && object == nullptr ? E_POINTER : hr; }

}  // namespace

CDataFileStorage::CDataFileStorage() : m_pCompany(nullptr), m_pRecord(nullptr), m_dfrName(), m_dfrID(0) {}

CDataFileStorage::~CDataFileStorage() {
  ReleaseAndClear(m_pRecord);
  ReleaseAndClear(m_pCompany);
}

std::int32_t CDataFileStorage::SelectDFR(const char* name, LONG id) {
  IHostApplication* application = nullptr;
  {
    IHostAppLocator* locator = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_HostAppLocator, nullptr, CLSCTX_INPROC_SERVER, IidOf<IHostAppLocator>(),
                                  reinterpret_cast<void**>(&locator));
    hr = OrNoObject(hr, locator);
    IUnknown* answer = nullptr;
    if (SUCCEEDED(hr)) hr = locator->GetApplication(&answer);
    // An answer without an object is the "no application" case below, not a creation failure.
    if (SUCCEEDED(hr) && answer != nullptr) {
      hr = answer->QueryInterface(IidOf<IHostApplication>(), reinterpret_cast<void**>(&application));
      if (hr == E_NOINTERFACE) {
        application = nullptr;
        hr = S_OK;
      }
    }
    ReleaseAndClear(answer);
    ReleaseAndClear(locator);
    if (FAILED(hr)) {
      ReleaseAndClear(application);
      CNALogger::Log(kSelectContext, "Failed to create COM object.", hr);
      return kStepFailed;
    }
  }

  m_dfrName = name;
  m_dfrID = id;

  if (application == nullptr) {
    CNALogger::Log(kSelectContext, "Failed to get BV Application ptr.", 0);
    return kStepFailed;
  }

  IAddInGoodies* goodies = nullptr;
  HRESULT hr = application->GetAddInGoodies(&goodies);
  hr = OrNoObject(hr, goodies);
  if (FAILED(hr)) {
    CNALogger::Log(kSelectContext, "Failed to get add-in goodies from BV application.", hr);
    ReleaseAndClear(goodies);
    ReleaseAndClear(application);
    return kStepFailed;
  }

  ReleaseAndClear(m_pCompany);
  hr = goodies->AttachToCurrentCompany(&m_pCompany);
  hr = OrNoObject(hr, m_pCompany);
  ReleaseAndClear(goodies);
  ReleaseAndClear(application);
  if (FAILED(hr)) {
    ReleaseAndClear(m_pCompany);
    CNALogger::Log(kSelectContext, "Failed to attach to current company from add-in goodies in BV.", hr);
    return kStepFailed;
  }
  return kDone;
}

std::int32_t CDataFileStorage::InitDFRPointer() {
  ReleaseAndClear(m_pRecord);

  IDataFileRecords* records = nullptr;
  HRESULT hr = E_OUTOFMEMORY;
  {
    AnsiBstr recordName(m_dfrName.GetText());
    if (recordName.get() != nullptr) hr = m_pCompany->GetDataFileRecords(recordName.get(), &records);
  }
  hr = OrNoObject(hr, records);
  if (FAILED(hr)) {
    ReleaseAndClear(records);
    CNALogger::Log(kInitContext, "Failed to get data file records from company file in BV.", hr);
    return kStepFailed;
  }

  VARIANT_BOOL exists = VARIANT_FALSE;
  hr = records->Exists(m_dfrID, &exists);
  if (FAILED(hr)) {
    ReleaseAndClear(records);
    CNALogger::Log(kInitContext, "Failed to determine if a data file record exists from data file records in BV.", hr);
    return kStepFailed;
  }

  const bool adding = exists == VARIANT_FALSE;
  hr = adding ? records->Add(m_dfrID, &m_pRecord) : records->Item(m_dfrID, &m_pRecord);
  hr = OrNoObject(hr, m_pRecord);
  ReleaseAndClear(records);
  if (FAILED(hr)) {
    ReleaseAndClear(m_pRecord);
    CNALogger::Log(
        kInitContext,
        adding ? "Failed to add from data file records in BV." : "Failed to ask for item from data file records in BV.",
        hr);
    return kStepFailed;
  }
  return kDone;
}

std::int32_t CDataFileStorage::ReadProperty(const char* name, VARIANT* value) {
  if (m_pCompany == nullptr) {
    CNALogger::Log(kReadContext, kNotSelectedRead, 0);
    return kStepFailed;
  }
  const std::int32_t init = InitDFRPointer();
  if (init != kDone) return init;

  IDataFilePropertyBag* bag = nullptr;
  HRESULT hr = m_pRecord->GetPropertyBag(&bag);
  hr = OrNoObject(hr, bag);
  if (FAILED(hr)) {
    ReleaseAndClear(bag);
    CNALogger::Log(kReadContext, kNoBag, hr);
    return kStepFailed;
  }

  {
    AnsiBstr propertyName(name);
    hr = propertyName.get() != nullptr ? bag->Read(propertyName.get(), value) : E_OUTOFMEMORY;
  }
  ReleaseAndClear(bag);
  if (FAILED(hr)) {
    char message[kMessageArea];
    CrtSnprintf(message, sizeof message, "Failed to read property \"%s\" from property bag in BV.",
                name != nullptr ? name : "");
    CNALogger::Log(kReadContext, message, hr);
    return kStepFailed;
  }
  return kDone;
}

std::int32_t CDataFileStorage::AcquireRecordLock(const char* context, bool logRefusal) {
  VARIANT_BOOL granted = VARIANT_FALSE;
  HRESULT last = S_OK;
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    granted = VARIANT_FALSE;
    last = m_pRecord->AcquireLock(&granted);
    if (FAILED(last)) {
      CNALogger::Log(context, kAcquireFailed, last);
      return kStepFailed;
    }
    if (granted != VARIANT_FALSE) return kDone;
    Sleep(kLockPauseMs);
  }
  if (logRefusal) CNALogger::Log(context, kLockNotGranted, last);
  return kLockRefused;
}

std::int32_t CDataFileStorage::WriteProperty(const char* name, VARIANT value) {
  if (m_pCompany == nullptr) {
    CNALogger::Log(kWriteContext, kNotSelected, 0);
    return kStepFailed;
  }
  const std::int32_t init = InitDFRPointer();
  if (init != kDone) return init;

  const std::int32_t lock = AcquireRecordLock(kWriteContext, true);
  if (lock != kDone) return lock;

  // From here the lock is held: every way out gives it back.
  IDataFilePropertyBag* bag = nullptr;
  bool failed = false;
  HRESULT hr = m_pRecord->GetPropertyBag(&bag);
  hr = OrNoObject(hr, bag);
  if (FAILED(hr)) {
    CNALogger::Log(kWriteContext, kNoBag, hr);
    failed = true;
  }
  if (!failed) {
    {
      AnsiBstr propertyName(name);
      hr = propertyName.get() != nullptr ? bag->Write(propertyName.get(), value) : E_OUTOFMEMORY;
    }
    if (FAILED(hr)) {
      char message[kMessageArea];
      CrtSnprintf(message, sizeof message, "Failed to write property \"%s\" to property bag in BV.",
                  name != nullptr ? name : "");
      CNALogger::Log(kWriteContext, message, hr);
      failed = true;
    }
  }
  if (!failed) {
    hr = m_pRecord->PutDataVersion(kDataVersion);
    if (FAILED(hr)) {
      CNALogger::Log(kWriteContext, "Failed to put data version to data file record in BV.", hr);
      failed = true;
    }
  }
  if (!failed) {
    hr = m_pRecord->Save();
    if (FAILED(hr)) {
      CNALogger::Log(kWriteContext, "Failed to save data file record in BV.", hr);
      failed = true;
    }
  }
  ReleaseAndClear(bag);
  if (failed) {
    m_pRecord->Unlock();
    return kStepFailed;
  }

  hr = m_pRecord->Unlock();
  if (FAILED(hr)) {
    CNALogger::Log(kWriteContext, kUnlockFailed, hr);
    return kStepFailed;
  }
  return kDone;
}

std::int32_t CDataFileStorage::DeleteDFR() {
  if (m_pCompany == nullptr) {
    CNALogger::Log(kDeleteContext, kNotSelected, 0);
    return kStepFailed;
  }
  const std::int32_t init = InitDFRPointer();
  if (init != kDone) return init;

  // The further request below decides a refusal, so the loop's own refusal is not logged.
  const std::int32_t lock = AcquireRecordLock(kDeleteContext, false);
  if (lock == kStepFailed) return lock;
  const bool heldByLoop = lock == kDone;

  // One further request, whose answer decides. A lock the loop obtained is given back when that
  // answer is a failure or a refusal, so the record is never left locked.
  VARIANT_BOOL granted = VARIANT_FALSE;
  HRESULT hr = m_pRecord->AcquireLock(&granted);
  if (FAILED(hr) || granted == VARIANT_FALSE) {
    if (heldByLoop) m_pRecord->Unlock();
    CNALogger::Log(kDeleteContext, FAILED(hr) ? kAcquireFailed : kLockNotGranted, hr);
    return FAILED(hr) ? kStepFailed : kLockRefused;
  }

  hr = m_pRecord->Delete();
  if (FAILED(hr)) {
    CNALogger::Log(kDeleteContext, "Failed to delete data file record in BV.", hr);
    m_pRecord->Unlock();
    return kStepFailed;
  }
  hr = m_pRecord->Unlock();
  if (FAILED(hr)) {
    CNALogger::Log(kDeleteContext, kUnlockFailed, hr);
    return kStepFailed;
  }
  return kDone;
}
