#pragma once
// The host that the `kestrove` command plays, as a library the command, its tests and the
// benchmarks share: where the registry, settings and company file live, registration of the
// modules the command ships with, the host process's session (COM, current company, host class
// objects), one request through the adapter, and record access through CDataFileStorage.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hostapp/company/CompanyFile.h"
#include "platform/OleAuto.h"

namespace KestroveTool {

// ---------------------------------------------------------------------------------------------
// Places

/// Environment variables that override the default files.
inline constexpr const char* kRegistryVariable = "KESTROVE_REGISTRY";
inline constexpr const char* kSettingsVariable = "KESTROVE_SETTINGS";
inline constexpr const char* kCompanyVariable = "KESTROVE_COMPANY";

/// $XDG_STATE_HOME/kestrove, else ~/.local/state/kestrove (registry, settings, logs).
std::string StateFolder();
/// $XDG_DATA_HOME/kestrove, else ~/.local/share/kestrove (the default company file).
std::string DataFolder();
/// StateFolder()/settings.ini.
std::string DefaultSettingsPath();
/// DataFolder()/company.kco.
std::string DefaultCompanyPath();
/// The folder that holds the modules shipped with this executable: KESTROVE_MODULE_RELDIR from its
/// own folder, ${libdir}/kestrove when installed and build/lib/kestrove in the build tree.
std::string ShippedModuleFolder();

/// A file chosen by option, environment or default.
struct ChosenFile {
  std::string path;
  bool isDefault = false;  ///< neither an option nor the environment named it
};
/// `option` when not empty, else the environment variable when set and not empty, else `fallback`.
ChosenFile ChooseFile(const std::string& option, const char* variable, const std::string& fallback);

/// Sets an environment variable of this process (the registry and the settings service read
/// theirs from the environment).
void SetEnvironment(const char* name, const std::string& value);

// ---------------------------------------------------------------------------------------------
// Settings

/// Makes `settings` the settings of the configuration service. A default file that does not
/// exist yet is written first with the built-in values and a log folder in StateFolder()/logs/
/// (created here), so that a fresh run logs to a known place. False with the reason in `why`
/// when a named file is missing or invalid.
bool UseSettings(const ChosenFile& settings, std::string* why);

/// The text written into a new default settings file, with `logFolder` as the host's log folder.
std::string DefaultSettingsText(const std::string& logFolder);

// ---------------------------------------------------------------------------------------------
// Modules

/// One module the command ships with and the class it serves.
struct ShippedModule {
  const char* fileName;  ///< "Kestrove.so"
  CLSID clsid;
};
/// Kestrove.so (the adapter) and Pellmark.so (the authentication component).
const std::vector<ShippedModule>& ShippedModules();

/// Loads `modulePath` and runs its DllRegisterServer (or DllUnregisterServer). The module's
/// result, or E_FAIL with the loader's reason in `why` when the module cannot be loaded or lacks
/// the entry point.
HRESULT RunModuleRegistration(const std::string& modulePath, bool doRegister, std::string* why);

/// Registers (or unregisters) every shipped module found in `moduleFolder`; stops at the first
/// failure, with the module and the reason in `why`.
HRESULT RegisterShippedModules(const std::string& moduleFolder, bool doRegister, std::string* why);

/// True when the class of `module` has an InprocServer32 path in the registry. Whether that file
/// still loads is not looked at: a registration the user made stays theirs to change.
bool IsRegistered(const ShippedModule& module);

/// Registers the shipped modules whose classes are not registered yet. `registered` receives the
/// file names registered now (empty when nothing was needed).
HRESULT EnsureShippedModulesRegistered(const std::string& moduleFolder, std::vector<std::string>* registered,
                                       std::string* why);

// ---------------------------------------------------------------------------------------------
// The host process

/// The host's side of one run: COM entered on this thread, the company file open and current,
/// and the host's class objects (locator, object factory) registered; the components of this
/// process reach the company file through them alone. Everything is undone, in reverse order,
/// when the session ends. One session at a time per process.
class HostSession {
 public:
  /// Opens the session on the company file `companyPath`. `createIfMissing` false refuses a
  /// file that does not exist yet (HOST_E_NOCOMPANY, reason in `why`); true creates it with a
  /// fresh unique identifier. Null with the reason in `why` and the result in `hr` on failure.
  static std::unique_ptr<HostSession> Open(const std::string& companyPath, bool createIfMissing, HRESULT* hr,
                                           std::string* why);
  ~HostSession();
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;

  HostApp::CompanyFile& Company() { return *m_company; }

 private:
  HostSession() = default;
  std::shared_ptr<HostApp::CompanyFile> m_company;
  bool m_comEntered = false;
  bool m_classObjectsRegistered = false;
};

/// Creates a new company file at `path` (refused when a file is there) with `uniqueId`, or a
/// fresh identifier when it is empty. S_OK with the identifier in `createdId`.
HRESULT CreateCompanyFile(const std::string& path, const std::string& uniqueId, std::string* createdId,
                          std::string* why);

// ---------------------------------------------------------------------------------------------
// One request

struct RequestOptions {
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

/// Creates the adapter through the registry (CoCreateInstance, as the host does), writes
/// `rType` when given, calls BuildXML and reads the send parameters. Needs an open session.
/// S_OK, or the first failing call's HRESULT (its member in `result->failedStep`).
HRESULT BuildRequest(const RequestOptions& options, RequestResult* result);

/// UTF-8 form of a BSTR, all of its characters (nullopt for a null BSTR).
std::optional<std::string> Utf8FromBstr(BSTR text);

// ---------------------------------------------------------------------------------------------
// Records

/// Property value types the command writes.
enum class ValueType { Text, I4, R8, Bool, Empty };

/// "text", "i4", "r8", "bool", "empty" into `type`; false for another word.
bool ParseValueType(const std::string& word, ValueType* type);
/// Builds the VARIANT for `text` read as `type` (VT_BSTR, VT_I4, VT_R8, VT_BOOL, VT_EMPTY).
/// False with the reason in `why` when the text is not a value of that type.
bool MakeValue(ValueType type, const std::string& text, VARIANT* value, std::string* why);

/// The type word of a stored value ("text", "i4", "r8", "bool", "empty", or the automation
/// name of any other type, as "i2", "date", "cy").
std::string TypeName(VARTYPE vt);
/// The value's text: decimal numbers, "true"/"false", shortest round-trip doubles, the text
/// itself; for other types the automation conversion to text ("" for empty).
std::string ValueText(const VARIANT& value);
/// "name:type=value" with a text value quoted and escaped as a JSON string.
std::string PropertyItem(const std::string& name, const VARIANT& value);
/// One line of `record list`: name, identifier, then the properties' items, blank-separated.
std::string RecordLine(const HostApp::RecordInfo& record);

/// Reads `property` of record `name`/`id` through CDataFileStorage (adding the record when it
/// is missing, as the storage does). The storage's result: 0, -9995 or -9997.
std::int32_t ReadRecordProperty(const std::string& name, LONG id, const std::string& property, VARIANT* value);
/// Writes `property` of record `name`/`id` through CDataFileStorage (lock, data version, save).
std::int32_t WriteRecordProperty(const std::string& name, LONG id, const std::string& property, const VARIANT& value);
/// Deletes record `name`/`id` through CDataFileStorage.
std::int32_t DeleteRecord(const std::string& name, LONG id);

/// Why a request the component failed with E_OUTOFMEMORY may have failed: the company identifier,
/// the stored token or the stored watermark when one is longer than the 32,766 characters the
/// component's texts hold, named for the user ("the stored token (property "token" of record
/// Velmor:NetworkAdapter:RecvPaymentSyncRs 1) has 40000 characters, over the component's limit of
/// 32,766"). Empty when none of them is.
std::string TextOverTheComponentLimit(HostApp::CompanyFile& company);

/// "0x80040154", "0x1" (lower case, as the log writes results; "0" for zero).
std::string HexResult(HRESULT hr);

}  // namespace KestroveTool
