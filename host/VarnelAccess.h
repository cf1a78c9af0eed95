#pragma once
// The host configuration service (libVarnel), as the component imports it. The settings behind
// it and their file layout are described in hostapp/varnel/VarnelSettings.h.

#include "host/TString.h"

namespace Varnel {

class VarnelAccess {
 public:
  /// The address stored under `key` in section "URLs", or an empty string when there is none
  /// (or `key` is null). Built-in: "KES.UploadURL" = "https://kes.example.com/recon/upload".
  static Util::TString GetURLAddress(const char* key);

  /// Current state of the switch `key` of `section`. Built-in: both "ZRSSettings" switches
  /// "NetworkAdapter.EnableLogContext" and "NetworkAdapter.IndentXML" are on.
  /// A switch that nobody set is off, unless `third` is a boolean text ("true", "1", "yes",
  /// "on", "false", ...), which then gives its state; null `section` or `key` gives false.
  /// Answered from memory without allocating; safe to call from any thread.
  static bool GetFeatureParamAsBool(const char* section, const char* key, const char* third);
};

}  // namespace Varnel
