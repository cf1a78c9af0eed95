#pragma once
// Control of the host configuration service's settings (libVarnel): what the host, its tools
// and the tests use to set what `Varnel::VarnelAccess` answers.
//
// Settings file: INI form (IniReader.h). Its path is the environment variable
// KESTROVE_SETTINGS, read on the first question to the service; when it is unset or the file
// cannot be read, only the built-in defaults apply. Layout:
//
//   ; comments start with ';' or '#'
//   [URLs]                         ; address keys of GetURLAddress, value taken as written
//   KES.UploadURL = https://kes.example.com/recon/upload
//
//   [Host]
//   LogFolder = C:\Host\Logs       ; the host's log folder (empty by default); other keys ignored
//
//   [ZRSSettings]                  ; every other section holds switches of GetFeatureParamAsBool
//   NetworkAdapter.EnableLogContext = on
//   NetworkAdapter.IndentXML = true
//
// Lines may be of any length. Switch values: true/false, 1/0, yes/no, on/off, in any case. Section and key names
// compare without regard to ASCII case; a key given twice keeps its last value. A line outside any section, a malformed
// line or a switch value that is not one of the spellings makes the file invalid as a whole (LoadFile returns false and
// nothing of it applies).
//
// Built-in defaults: "KES.UploadURL" = "https://kes.example.com/recon/upload"; switches
// "NetworkAdapter.EnableLogContext" and "NetworkAdapter.IndentXML" of "ZRSSettings" on; log
// folder empty. A switch that is neither built in nor set is off (unless the caller of
// GetFeatureParamAsBool passes a default as its third argument).
//
// The settings are process-wide and guarded: any thread may read while another one changes them.

#include <string>
#include <vector>

namespace Varnel {

/// What reading a settings file found: every entry with its line, and the first fault.
struct SettingsFileReport {
  struct Entry {
    std::string section;
    std::string key;
    int line = 0;
  };
  std::vector<Entry> entries;
  /// The line of the first fault (0 when the file is valid, -1 when it cannot be read).
  int errorLine = 0;
  /// The section and key of that line, when it is an entry ("" for a malformed line).
  std::string errorSection;
  std::string errorKey;
  /// What is wrong there.
  std::string error;
};

class VarnelSettings {
 public:
  /// Environment variable naming the settings file.
  static constexpr const char* kFileVariable = "KESTROVE_SETTINGS";

  /// Stores the address `value` under `key` (null `value` stores ""). Null `key` is ignored.
  static void SetURL(const char* key, const char* value);
  /// Sets switch `key` of `section`. Null `section` or `key` is ignored.
  static void SetSwitch(const char* section, const char* key, bool on);
  /// Back to the built-in defaults alone (the settings file is not read again).
  static void Reset();
  /// Replaces the settings with the built-in defaults overlaid by the file at `path`.
  /// Returns false, leaving the settings as they were, when the file cannot be read or is
  /// invalid (see above). Example: `VarnelSettings::LoadFile("/etc/kestrove/host.ini")`.
  static bool LoadFile(const char* path);
  /// LoadFile, telling in `report` what the file holds, line by line, and what is wrong with it.
  static bool LoadFile(const char* path, SettingsFileReport* report);
  /// The host's log folder ("" when not set).
  static std::string LogFolder();
  /// Sets the host's log folder (null stores "").
  static void SetLogFolder(const char* text);
};

}  // namespace Varnel
