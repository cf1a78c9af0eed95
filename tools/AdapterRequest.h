#pragma once
// One request through the adapter, made as the host makes it: the class from the registry,
// the response types, BuildXML, then the send parameters.

#include <optional>
#include <string>

#include "hostapp/company/CompanyFile.h"
#include "platform/OleAuto.h"

namespace KestroveTool {

/// The program identifier of the adapter the command drives unless told otherwise.
inline constexpr const char kDefaultAdapter[] = "Kestrove.NA_Kestrove";

struct RequestOptions {
  /// The adapter's program identifier (UTF-8); empty for the command's own (CLSID_NA_Kestrove).
  std::string adapter;
  std::optional<std::string> rType;  ///< written to the adapter when given (UTF-8)
  SHORT indentLevel = 0;
};

/// What the adapter answered. Texts are UTF-8; nullopt stands for a null BSTR.
struct RequestResult {
  std::optional<std::string> document;
  std::optional<std::string> url;
  std::optional<std::string> contentType;
  std::optional<std::string> xmlDocType;
  std::optional<std::string> dtdId;
  std::optional<std::string> dtdVersion;
  std::optional<std::string> serviceId;
  LONG loginType = 0;
  /// The adapter member that failed ("BuildXML", "URL", ...), empty on success.
  std::string failedStep;
};

/// Creates the adapter through the registry (CoCreateInstance, as the host does; the class of
/// `adapter` when one is named, through CLSIDFromProgID), writes
/// `rType` when given, calls BuildXML and reads the send parameters. Needs an open session.
/// S_OK, or the first failing call's HRESULT (its member in `result->failedStep`).
HRESULT BuildRequest(const RequestOptions& options, RequestResult* result);

/// Why a request the component failed with E_OUTOFMEMORY may have failed: the company identifier,
/// the stored token or the stored watermark when one is longer than the 32,766 characters the
/// component's texts hold, named for the user ("the stored token (property "token" of record
/// Velmor:NetworkAdapter:RecvPaymentSyncRs 1) has 40000 characters, over the component's limit of
/// 32,766"). Empty when none of them is.
std::string TextOverTheComponentLimit(HostApp::CompanyFile& company);

}  // namespace KestroveTool
