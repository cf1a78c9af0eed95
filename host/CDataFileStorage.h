#pragma once
// One data file record of the host's open company file: select it by name and identifier, then
// read, write or delete its properties. Every failing step is logged and answered with a code.

#include <cstdint>

#include "ola/OLAString.h"
#include "platform/CComPtr.h"
#include "platform/OleAuto.h"

struct IHostCompany;
struct IDataFileRecord;

/// Access to one data file record of the open company file.
///
/// Results of every operation: 0 done, kStepFailed (-9995) a step failed (the log names it),
/// kLockRefused (-9997) the record's lock was not granted within kLockAttempts requests.
///
/// Example:
/// @code
///   CDataFileStorage storage;
///   VARIANT token; VariantInit(&token);
///   if (storage.SelectDFR("Velmor:NetworkAdapter:RecvPaymentSyncRs", 1) == 0 &&
///       storage.ReadProperty("token", &token) == 0) { ... }
///   VariantClear(&token);
/// @endcode
///
/// Writes and deletions take the record's lock; every path that obtained it gives it back.
/// Nothing is thrown to the caller. The object holds one reference to the company and one to the
/// last record; it is used by one thread.
class CDataFileStorage {
 public:
  static constexpr std::int32_t kDone = 0;
  static constexpr std::int32_t kStepFailed = -9995;
  static constexpr std::int32_t kLockRefused = -9997;
  /// Lock requests per write or deletion, each refusal followed by a pause.
  static constexpr int kLockAttempts = 5;
  /// The pause after a refused lock request (milliseconds, through Sleep).
  static constexpr DWORD kLockPauseMs = 100;
  /// The data version stamped on every write.
  static constexpr LONG kDataVersion = 1;

  /// Holds nothing; nothing is asked of the host.
  CDataFileStorage();
  /// Releases the record, then the company.
  virtual ~CDataFileStorage();
  CDataFileStorage(const CDataFileStorage&) = delete;
  CDataFileStorage& operator=(const CDataFileStorage&) = delete;

  /// Attaches to the host's open company file and remembers the record `name`/`id`; may be
  /// called again to turn to another record. 0 or -9995. A name that cannot be stored (out of
  /// memory, or over 32,766 characters) is logged as "Failed to store data file record name."
  /// with E_OUTOFMEMORY and leaves no record selected: later reads and writes fail until a
  /// selection succeeds.
  std::int32_t SelectDFR(const char* name, LONG id);
  /// Reads the property `name` of the selected record into `value` (the record is added when
  /// missing; no lock). 0 or -9995.
  std::int32_t ReadProperty(const char* name, VARIANT* value);
  /// Writes the property `name` (the caller keeps ownership of `value`), stamps data version 1,
  /// saves and unlocks. 0, -9995 or -9997.
  std::int32_t WriteProperty(const char* name, VARIANT value);
  /// Deletes the selected record (after adding it when missing). 0, -9995 or -9997.
  std::int32_t DeleteDFR();

 protected:
  /// Fetches the selected record anew into m_pRecord, adding it when missing. 0 or -9995.
  std::int32_t InitDFRPointer();

 private:
  /// The lock loop shared by writes and deletions: kDone when granted, kStepFailed (logged with
  /// `context`) for a failing request, kLockRefused after the last refusal and its pause (logged
  /// only with `logRefusal`).
  std::int32_t AcquireRecordLock(const char* context, bool logRefusal);

  CComPtr<IHostCompany> m_pCompany;
  CComPtr<IDataFileRecord> m_pRecord;
  OLAString m_dfrName;
  std::int32_t m_dfrID;
};
