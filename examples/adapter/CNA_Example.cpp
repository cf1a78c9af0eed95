/*
 * Answers BuildXML with a small XML request holding one stored value. LastSeen reads that value
 * and falls back to "0", so a failed read still yields a document; BuildXML turns exceptions into
 * result codes, so none crosses the COM boundary.
 */
#include "CNA_Example.h"

#include <new>

#include "host/CDataFileStorage.h"
#include "logging/CNALogger.h"
#include "platform/BStrT.h"
#include "platform/CComVariant.h"
#include "platform/ComError.h"
#include "platform/OleAuto.h"
#include "xml/OlaBuild.h"

namespace {

constexpr const char kContext[] = "KestroveExample:CNA_Example::BuildXML(short, BSTR*)";
constexpr const char kRecord[] = "Example:Adapter:Sync";
constexpr LONG kRecordId = 1;
constexpr int kDocumentCapacity = 1024;

/// The stored day as text, or "0" when there is none to be had.
OLAString LastSeen() {
  CComVariant value;
  CDataFileStorage storage;
  // VT_EMPTY is tested before ChangeType, since an empty variant can convert to empty text and
  // would then miss the "0".
  if (storage.SelectDFR(kRecord, kRecordId) != CDataFileStorage::kDone ||
      storage.ReadProperty("LastSeen", &value) != CDataFileStorage::kDone || value.vt == VT_EMPTY ||
      FAILED(value.ChangeType(VT_BSTR))) {
    return OLAString("0");
  }
  OLAString text;
  // The true asks _bstr_t for a copy, so value and the temporary each free their own string.
  text = _bstr_t(value.bstrVal, true);
  return text;
}

}  // namespace

HRESULT CNA_Example::BuildXML(SHORT indentLevel, BSTR* pXML) {
  if (pXML == nullptr) return E_POINTER;
  *pXML = nullptr;
  try {
    XMLBuilder builder(indentLevel, kDocumentCapacity);
    OLAString attributes[2];
    builder.BeginAggregate("ExampleSyncRq", attributes);
    builder.AddElement("LastSeen", LastSeen());
    builder.EndAggregate("ExampleSyncRq");
    builder.CopyToBSTR(pXML);
    return S_OK;
  } catch (const _com_error& error) {
    CNALogger::Log(kContext, "Failed to build the example request.", error.Error());
    return error.Error();
  } catch (const std::bad_alloc&) {
    CNALogger::Log(kContext, "Failed to build the example request.", E_OUTOFMEMORY);
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}
