#include "host/CDataFileStorage.h"

#include "host/HostClassIds.h"
#include "host/IAddInGoodies.h"
#include "host/IDataFilePropertyBag.h"
#include "host/IDataFileRecord.h"
#include "host/IDataFileRecords.h"
#include "host/IHostAppLocator.h"
#include "host/IHostApplication.h"
#include "host/IHostCompany.h"
#include "logging/CNALogger.h"
#include "platform/CComBSTR.h"
#include "platform/CComPtr.h"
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

// A host call that reports success but hands out no object is treated as that step failing.
// Takes the result of a call made before it: argument order would not guarantee that.
HRESULT OrNoObject(HRESULT hr, const void* object) { return SUCCEEDED(hr) && object == nullptr ? E_POINTER : hr; }

// The host's application object, through the locator. An answer without an object, or one that
// does not offer IHostApplication, leaves `application` null with S_OK: that is the "no
// application" case, not a creation failure.
HRESULT FindApplication(CComPtr<IHostApplication>& application) {
  CComPtr<IHostAppLocator> locator;
  HRESULT hr = CoCreateInstance(CLSID_HostAppLocator, nullptr, CLSCTX_INPROC_SERVER, IidOf<IHostAppLocator>(),
                                reinterpret_cast<void**>(&locator));
  hr = OrNoObject(hr, locator);
  if (FAILED(hr)) return hr;
  CComPtr<IUnknown> answer;
  hr = locator->GetApplication(&answer);
  if (FAILED(hr) || !answer) return hr;
  hr = answer.QueryInterface(&application);
  if (hr == E_NOINTERFACE) {
    // What a refusing query leaves in its out parameter is no reference of ours.
    application.Detach();
    return S_OK;
  }
  return hr;
}

// The result of `call` with ANSI text `name` as a BSTR, freed afterwards; E_OUTOFMEMORY, without
// the call, when the BSTR cannot be made.
template <class Call>
HRESULT WithBstr(const char* name, Call call) {
  CComBSTR text;
  if (FAILED(BstrFromCodePage(CP_ACP, name, -1, &text))) return E_OUTOFMEMORY;
  return call(static_cast<BSTR>(text));
}

// The entry `format` forms with property `name` in the message area (a longer name is cut there).
void LogNamingProperty(const char* context, const char* format, const char* name, HRESULT hr) {
  char message[kMessageArea];
  CrtSnprintf(message, sizeof message, format, name != nullptr ? name : "");
  CNALogger::Log(context, message, hr);
}

// The steps of a write made under the record's lock: bag, property, data version, save. The first
// that fails is logged and ends the steps (false). The bag stays with the caller, who releases it
// only after the unlock.
bool WriteUnderLock(IDataFileRecord* record, const char* name, const VARIANT& value,
                    CComPtr<IDataFilePropertyBag>& bag) {
  HRESULT hr = record->GetPropertyBag(&bag);
  hr = OrNoObject(hr, bag);
  if (FAILED(hr)) {
    CNALogger::Log(kWriteContext, kNoBag, hr);
    return false;
  }
  hr = WithBstr(name, [&](BSTR propertyName) { return bag->Write(propertyName, value); });
  if (FAILED(hr)) {
    LogNamingProperty(kWriteContext, "Failed to write property \"%s\" to property bag in BV.", name, hr);
    return false;
  }
  hr = record->PutDataVersion(CDataFileStorage::kDataVersion);
  if (FAILED(hr)) {
    CNALogger::Log(kWriteContext, "Failed to put data version to data file record in BV.", hr);
    return false;
  }
  hr = record->Save();
  if (FAILED(hr)) {
    CNALogger::Log(kWriteContext, "Failed to save data file record in BV.", hr);
    return false;
  }
  return true;
}

}  // namespace

CDataFileStorage::CDataFileStorage() : m_pCompany(), m_pRecord(), m_dfrName(), m_dfrID(0) {}

CDataFileStorage::~CDataFileStorage() {
  m_pRecord.Release();
  m_pCompany.Release();
}

std::int32_t CDataFileStorage::SelectDFR(const char* name, LONG id) {
  CComPtr<IHostApplication> application;
  HRESULT hr = FindApplication(application);
  if (FAILED(hr)) {
    application.Release();
    CNALogger::Log(kSelectContext, "Failed to create COM object.", hr);
    return kStepFailed;
  }

  // A name the text cannot hold (out of memory, or 32,767 characters and more) would select the
  // record named "" instead: two long names would then read and overwrite one record. No record
  // stays selected, so nothing is read or written until a selection succeeds.
  if (!m_dfrName.SetText(name)) {
    application.Release();
    m_pRecord.Release();
    m_pCompany.Release();
    CNALogger::Log(kSelectContext, "Failed to store data file record name.", E_OUTOFMEMORY);
    return kStepFailed;
  }
  m_dfrID = id;

  if (!application) {
    CNALogger::Log(kSelectContext, "Failed to get BV Application ptr.", 0);
    return kStepFailed;
  }

  CComPtr<IAddInGoodies> goodies;
  hr = application->GetAddInGoodies(&goodies);
  hr = OrNoObject(hr, goodies);
  if (FAILED(hr)) {
    CNALogger::Log(kSelectContext, "Failed to get add-in goodies from BV application.", hr);
    return kStepFailed;
  }

  m_pCompany.Release();
  hr = goodies->AttachToCurrentCompany(&m_pCompany);
  hr = OrNoObject(hr, m_pCompany);
  goodies.Release();
  application.Release();
  if (FAILED(hr)) {
    m_pCompany.Release();
    CNALogger::Log(kSelectContext, "Failed to attach to current company from add-in goodies in BV.", hr);
    return kStepFailed;
  }
  return kDone;
}

std::int32_t CDataFileStorage::InitDFRPointer() {
  m_pRecord.Release();

  CComPtr<IDataFileRecords> records;
  HRESULT hr = WithBstr(m_dfrName.GetText(),
                        [&](BSTR recordName) { return m_pCompany->GetDataFileRecords(recordName, &records); });
  hr = OrNoObject(hr, records);
  if (FAILED(hr)) {
    records.Release();
    CNALogger::Log(kInitContext, "Failed to get data file records from company file in BV.", hr);
    return kStepFailed;
  }

  VARIANT_BOOL exists = VARIANT_FALSE;
  hr = records->Exists(m_dfrID, &exists);
  if (FAILED(hr)) {
    records.Release();
    CNALogger::Log(kInitContext, "Failed to determine if a data file record exists from data file records in BV.", hr);
    return kStepFailed;
  }

  const bool adding = exists == VARIANT_FALSE;
  hr = adding ? records->Add(m_dfrID, &m_pRecord) : records->Item(m_dfrID, &m_pRecord);
  hr = OrNoObject(hr, m_pRecord);
  records.Release();
  if (FAILED(hr)) {
    m_pRecord.Release();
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

  CComPtr<IDataFilePropertyBag> bag;
  HRESULT hr = m_pRecord->GetPropertyBag(&bag);
  hr = OrNoObject(hr, bag);
  if (FAILED(hr)) {
    bag.Release();
    CNALogger::Log(kReadContext, kNoBag, hr);
    return kStepFailed;
  }

  hr = WithBstr(name, [&](BSTR propertyName) { return bag->Read(propertyName, value); });
  bag.Release();
  if (FAILED(hr)) {
    LogNamingProperty(kReadContext, "Failed to read property \"%s\" from property bag in BV.", name, hr);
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

  // From here the lock is held: every way out gives it back. The record is unlocked first and the
  // bag released afterwards (when it goes out of scope), so no write the bag may still hold
  // happens outside the lock.
  CComPtr<IDataFilePropertyBag> bag;
  if (!WriteUnderLock(m_pRecord, name, value, bag)) {
    m_pRecord->Unlock();
    return kStepFailed;
  }

  const HRESULT hr = m_pRecord->Unlock();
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
