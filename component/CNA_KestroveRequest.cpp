// The funding sync request: BuildXML and the steps it calls, and the company identity it names.
//
// Choices this component makes where the host leaves the outcome open:
// - A stored token or watermark that the standard variant conversion cannot turn into text (an
//   object, an array, a null value) is sent as "0", as if it were absent.
// - A token too long for the 1,024-byte log message is cut inside the message only; the request
//   carries it whole.
// - The one value holder is cleared between the token read and the watermark read, so the
//   watermark read never receives the token's value.
// - A null place for the document answers E_POINTER after the response-type filter has run, and
//   nothing is built.
//
// A document that lost a piece is never handed out: every text the request prepares is checked,
// and the builder remembers any piece it could not write (`XMLBuilder::Failed`). Such a request
// fails with E_OUTOFMEMORY and no document, the funding step and BuildXML each logging it. A
// stored token or watermark over 32,766 characters, which no OLAString can hold, fails the same
// way instead of being sent empty.

#include <cstring>

#include "component/CNA_Kestrove.h"
#include "host/CDataFileStorage.h"
#include "host/HostClassIds.h"
#include "host/IHostObjectFactory.h"
#include "host/IPellmarkAuth.h"
#include "logging/CNALogger.h"
#include "ola/OLAString.h"
#include "platform/BStrT.h"
#include "platform/CComBSTR.h"
#include "platform/CComPtr.h"
#include "platform/CComVariant.h"
#include "platform/ComError.h"
#include "platform/Crt.h"
#include "platform/OleAuto.h"
#include "platform/com/ComRuntime.h"
#include "xml/OlaBuild.h"

namespace {

constexpr const char kBuildXMLContext[] = "Kestrove:CNA_Kestrove::BuildXML(short, BSTR*)";
constexpr const char kSyncMsgsContext[] = "Kestrove:CNA_Kestrove::BuildBVSyncMsgsRq(XMLBuilder&)";
constexpr const char kFundingContext[] = "Kestrove:CNA_Kestrove::BuildReconFundingSyncRq(XMLBuilder&, OLAString&)";
constexpr const char kCompanyUIDContext[] = "Kestrove:CNA_Kestrove::RetreiveCompanyUID(OLAString*)";

constexpr const char kTokenRecord[] = "Velmor:NetworkAdapter:RecvPaymentSyncRs";
constexpr const char kWatermarkRecord[] = "Velmor:BVMS:Recon:Funding";
constexpr LONG kRecordId = 1;
constexpr int kDocumentCapacity = 4096;
constexpr int kMessageArea = 1024;
// The area the class identifier is formatted into for the host's factory (wide characters); the
// braced form takes 38 and its NUL.
constexpr int kClassTextArea = 200;

/// Text of a stored value: a BSTR as it stands, anything else through the standard conversion.
/// False when the value has no text form.
bool ValueAsText(VARIANT& value, _bstr_t& text) {
  if (value.vt == VT_BSTR) {
    text = _bstr_t(value.bstrVal, true);
    return true;
  }
  VARIANT converted;
  VariantInit(&converted);
  if (FAILED(VariantChangeType(&converted, &value, 0, VT_BSTR))) return false;
  text = _bstr_t(converted.bstrVal, false);  // takes the converted BSTR over
  return true;
}

}  // namespace

HRESULT CNA_Kestrove::BuildXML(short indentLevel, BSTR* pXML) {
  try {
    XMLBuilder builder(static_cast<std::int32_t>(indentLevel), kDocumentCapacity);
    ApplyRTypeFilter();
    if (pXML == nullptr) return E_POINTER;

    const HRESULT hr = BuildBVSyncMsgsRq(builder);
    if (FAILED(hr)) {
      CNALogger::Log(kBuildXMLContext, "Failed to build XML for BVMS Recon Sync request.", hr);
      return hr;
    }
    builder.CopyToBSTR(pXML);
    return S_OK;
  } catch (...) {
    // A host object, the document's COM string or the heap failed, and the builder raised its
    // result: that failure is logged like the others. Anything else is only answered.
    bool raised = false;
    const HRESULT hr = ComExceptionResult(&raised);
    if (raised) CNALogger::Log(kBuildXMLContext, "Failed to build XML for BVMS Recon Sync request.", hr);
    return hr;
  }
}

HRESULT CNA_Kestrove::BuildBVSyncMsgsRq(XMLBuilder& builder) {
  builder.BeginAggregate("BVSyncMsgsRq", {{"version", "1"}});
  if (builder.Failed()) return E_OUTOFMEMORY;

  // The identifier is fetched even when no funding request follows: the host relies on the
  // failure of an unreachable authentication component failing every sync.
  OLAString companyUID;
  HRESULT hr = RetreiveCompanyUID(&companyUID);
  if (FAILED(hr)) {
    CNALogger::Log(kSyncMsgsContext, "Failed while getting company unique ID.", hr);
    return hr;
  }

  if (m_bAllTypes || m_bReconFunding) {
    // What the step raises (a host object's failure, the heap) is its failure, logged here too.
    try {
      hr = BuildReconFundingSyncRq(builder, companyUID);
    } catch (...) {
      hr = ComExceptionResult();
    }
    if (SUCCEEDED(hr) && builder.Failed()) hr = E_OUTOFMEMORY;
    if (FAILED(hr)) {
      CNALogger::Log(kSyncMsgsContext, "Failed to build XML for BVMS Recon Funding sync.", hr);
      return hr;
    }
  }

  builder.EndAggregate("BVSyncMsgsRq");
  return builder.Failed() ? E_OUTOFMEMORY : S_OK;
}

HRESULT CNA_Kestrove::BuildReconFundingSyncRq(XMLBuilder& builder, OLAString& companyUID) {
  // Declared before the storage, so the storage goes (releasing its host objects) before the value.
  CComVariant value;
  CDataFileStorage storage;

  _bstr_t token;
  if (storage.SelectDFR(kTokenRecord, kRecordId) == 0 && storage.ReadProperty("token", &value) == 0 &&
      !ValueAsText(value, token)) {
    token = _bstr_t();
  }
  if (token.length() == 0) token = "0";

  // A token the text cannot hold (out of memory, or over 32,766 characters) fails the request:
  // sent as empty it would be another token.
  OLAString tokenText;
  if (!tokenText.SetText(static_cast<const char*>(token))) return E_OUTOFMEMORY;

  // The message names the token whole when it fits; a longer one is cut here, in the log only.
  // The token gets what the area leaves after its NUL and the message's own characters: the
  // format's text around its two conversions, and the request name.
  static constexpr const char kTokenFormat[] = "Using token \"%.*s\" for %s.";
  static constexpr const char kConversions[] = "%.*s%s";
  static constexpr const char kRequestName[] = "ReconFundingSyncRq";
  constexpr int kFixed =
      static_cast<int>((sizeof kTokenFormat - 1) - (sizeof kConversions - 1) + (sizeof kRequestName - 1));
  char message[kMessageArea];
  CrtSnprintf(message, sizeof message, kTokenFormat, kMessageArea - 1 - kFixed, tokenText.GetText(), kRequestName);
  CNALogger::Log(kFundingContext, message, 0);

  builder.BeginAggregate(kRequestName, {{"token", tokenText}, {"refresh", "TRUE"}, {"rejectIfMissing", "TRUE"}});
  builder.AddElement("CompanyUID", companyUID);

  value.Clear();
  OLAString watermark;
  if (!watermark.SetText("0")) return E_OUTOFMEMORY;
  if (storage.SelectDFR(kWatermarkRecord, kRecordId) == 0 && storage.ReadProperty("Watermark", &value) == 0) {
    if (value.vt == VT_EMPTY) {
      value.vt = VT_I4;
      value.lVal = 0;
    }
    // A value with no text form keeps the default rather than being read as text. One the text
    // cannot hold fails the request, as the token does.
    if (SUCCEEDED(value.ChangeType(VT_BSTR))) {
      const _bstr_t text(value.bstrVal, true);
      if (!watermark.SetText(static_cast<const char*>(text))) return E_OUTOFMEMORY;
    }
  }
  builder.AddElement("WatermarkToUse", watermark);
  OLAString chunkIndex;
  if (!chunkIndex.SetText("0")) return E_OUTOFMEMORY;
  builder.AddElement("RequestedChunkIndex", chunkIndex);
  builder.EndAggregate(kRequestName);
  return S_OK;
}

HRESULT CNA_Kestrove::RetreiveCompanyUID(OLAString* uid) {
  // Whatever the creation handed back is released after the entry, on every way out.
  CComPtr<IPellmarkAuth> auth;
  HRESULT hr = CreateThroughHost(CLSID_PellmarkAuth, &auth);
  if (FAILED(hr)) {
    CNALogger::Log(kCompanyUIDContext, "Pellmark.dll may be missing or unregistered.", hr);
    return hr;
  }

  if (!auth) {
    hr = E_POINTER;
  } else {
    BSTR answer = nullptr;
    hr = auth->GetCompanyUniqueID(&answer);
    if (SUCCEEDED(hr)) {
      try {
        const _bstr_t owned(answer, false);  // takes the answer over and frees it
        // The assignment of a COM string to an OLAString would empty the value silently when
        // the heap is exhausted; an identifier lost that way must fail the request instead.
        const char* ansi = static_cast<const char*>(owned);
        if (!uid->SetText(ansi)) hr = E_OUTOFMEMORY;
      } catch (const _com_error&) {
        hr = E_OUTOFMEMORY;
      }
    }
  }
  if (FAILED(hr)) {
    CNALogger::Log(kCompanyUIDContext, "Failed getting company unique ID.", hr);
    return hr;
  }
  return S_OK;
}

HRESULT CNA_Kestrove::CreateThroughHost(REFCLSID classId, IPellmarkAuth** result) {
  *result = nullptr;
  OLECHAR text[kClassTextArea];
  if (StringFromGUID2(classId, text, kClassTextArea) == 0) return E_INVALIDARG;
  CComBSTR classText(text);
  if (!classText) return E_OUTOFMEMORY;

  CComPtr<IHostObjectFactory> factory;
  HRESULT hr = CoCreateInstance(CLSID_HostObjectFactory, nullptr, CLSCTX_INPROC_SERVER, IidOf<IHostObjectFactory>(),
                                reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  CComPtr<IUnknown> object;
  hr = factory->CreateObject(classText, &object);
  factory.Release();
  classText.Empty();
  if (FAILED(hr)) return hr;
  // A factory that reports success without an object has not created one.
  if (!object) return E_POINTER;
  return object.QueryInterface(result);
}
