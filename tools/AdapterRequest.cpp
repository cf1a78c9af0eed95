/*
 * Drives a network adapter through COM from creation to its send parameters, and looks for stored
 * texts that are too long for the component. BuildRequest runs strictly in order and returns at
 * the first failing HRESULT, so the result keeps whatever was read before that point. The response
 * types go in before BuildXML, and the parameters are read from the same adapter instance
 * afterwards. TextOverTheComponentLimit needs no adapter: it examines only the company file.
 */
#include "tools/AdapterRequest.h"

#include "component/INA_Kestrove.h"
#include "host/HostClassIds.h"
#include "host/INA_Base3.h"
#include "platform/CComBSTR.h"
#include "platform/CComPtr.h"
#include "platform/CComVariant.h"
#include "platform/CodePageText.h"
#include "platform/com/ComRuntime.h"
#include "tools/CommandText.h"

namespace KestroveTool {

HRESULT BuildRequest(const RequestOptions& options, RequestResult* result) {
  *result = RequestResult();
  // Stays in force when no adapter is named; CLSIDFromProgID is then not called at all.
  CLSID adapterClass = CLSID_NA_Kestrove;
  HRESULT hr = S_OK;
  if (!options.adapter.empty()) {
    CComBSTR progId;
    hr = BstrFromCodePage(CP_UTF8, options.adapter.data(), static_cast<int>(options.adapter.size()), &progId);
    if (SUCCEEDED(hr)) hr = CLSIDFromProgID(progId, &adapterClass);
    // One check covers the conversion and the lookup, so a name that cannot be converted is
    // reported under CLSIDFromProgID too.
    if (FAILED(hr)) {
      result->failedStep = "CLSIDFromProgID";
      return hr;
    }
  }
  CComPtr<INA_Base3> adapter;
  hr = CoCreateInstance(adapterClass, nullptr, CLSCTX_INPROC_SERVER, IidOf<INA_Base3>(),
                        reinterpret_cast<void**>(&adapter));
  if (FAILED(hr)) {
    result->failedStep = "CoCreateInstance";
    return hr;
  }
  // Presence decides, not content: an empty rType is still written, while an absent one leaves the
  // adapter untouched and does not require INA_Kestrove of it.
  if (options.rType) {
    CComPtr<INA_Kestrove> automation;
    hr = adapter.QueryInterface(&automation);
    if (FAILED(hr)) {
      result->failedStep = "QueryInterface(INA_Kestrove)";
      return hr;
    }
    CComBSTR list;
    hr = BstrFromCodePage(CP_UTF8, options.rType->data(), static_cast<int>(options.rType->size()), &list);
    if (FAILED(hr)) return hr;
    hr = automation->put_rType(list);
    if (FAILED(hr)) {
      result->failedStep = "rType";
      return hr;
    }
  }

  CComBSTR document;
  hr = adapter->BuildXML(options.indentLevel, &document);
  if (FAILED(hr)) {
    result->failedStep = "BuildXML";
    return hr;
  }
  result->document = Utf8FromBstr(document);

  // Pairs a getter with the result field it fills, so a new text parameter needs only a row here
  // and a field in RequestResult.
  struct TextParameter {
    const char* name;
    HRESULT (STDMETHODCALLTYPE INA_Base3::*read)(BSTR*);
    std::optional<std::string> RequestResult::*field;
  };
  static const TextParameter kParameters[] = {
      {"URL", &INA_Base3::get_URL, &RequestResult::url},
      {"ContentType", &INA_Base3::get_ContentType, &RequestResult::contentType},
      {"XMLDocType", &INA_Base3::get_XMLDocType, &RequestResult::xmlDocType},
      {"DTD_ID", &INA_Base3::get_DTD_ID, &RequestResult::dtdId},
      {"DTD_Version", &INA_Base3::get_DTD_Version, &RequestResult::dtdVersion},
      {"ServiceID", &INA_Base3::get_ServiceID, &RequestResult::serviceId},
  };
  for (const TextParameter& parameter : kParameters) {
    // Declared inside the loop so that each getter receives an empty BSTR and the previous text is
    // freed.
    CComBSTR text;
    hr = (adapter.p->*parameter.read)(&text);
    if (FAILED(hr)) {
      result->failedStep = parameter.name;
      return hr;
    }
    result->*parameter.field = Utf8FromBstr(text);
  }
  NALoginType login = naltSTANDARDLOGIN;
  hr = adapter->get_LoginType(&login);
  if (FAILED(hr)) {
    result->failedStep = "LoginType";
    return hr;
  }
  result->loginType = static_cast<LONG>(login);
  return S_OK;
}

std::string TextOverTheComponentLimit(HostApp::CompanyFile& company) {
  const auto over = [](std::size_t characters) {
    return " has " + std::to_string(characters) + " characters, over the component's limit of 32,766";
  };
  std::size_t uidCharacters = 0;
  for (unsigned char c : company.UniqueId())
    if ((c & 0xC0) != 0x80) ++uidCharacters;  // UTF-8: count the first byte of each character
  // The comparison is strict, so a text of exactly the limit passes.
  if (uidCharacters > kMaxComponentText) return "the company identifier" + over(uidCharacters);
  static const struct {
    const char* what;
    const char* record;
    const char* property;
  } kStored[] = {
      {"token", "Velmor:NetworkAdapter:RecvPaymentSyncRs", "token"},
      {"watermark", "Velmor:BVMS:Recon:Funding", "Watermark"},
  };
  for (const auto& stored : kStored) {
    CComVariant value;
    // A property that cannot be read or is not a string is passed over, and the next one is still
    // checked.
    if (FAILED(company.ReadProperty(stored.record, 1, stored.property, &value)) || value.vt != VT_BSTR) continue;
    const std::size_t characters = SysStringLen(value.bstrVal);
    if (characters > kMaxComponentText)
      return std::string("the stored ") + stored.what + " (property \"" + stored.property + "\" of record " +
             stored.record + " 1)" + over(characters);
  }
  return std::string();
}

}  // namespace KestroveTool
