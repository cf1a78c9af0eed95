/*
 * Turns the pieces of a host run into plain function calls: choosing files, loading settings,
 * registering modules, holding a session, sending one request and editing records. Control
 * normally runs in that order, because BuildRequest creates the adapter from its registry entry
 * and needs the COM state, current company and class objects that HostSession::Open sets up. That
 * state belongs to the process rather than to an object, so HostSession only remembers what it has
 * set up and its destructor takes it back. Text is UTF-8 on the caller's side and is converted at
 * the edge to BSTRs or to the storage's ANSI names. Failures come back as result codes or false,
 * often with a sentence in `why`.
 */
#include "tools/KestroveHost.h"

#include <dlfcn.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "component/INA_Kestrove.h"
#include "host/CDataFileStorage.h"
#include "host/HostClassIds.h"
#include "host/INA_Base3.h"
#include "host/IPellmarkAuth.h"
#include "hostapp/company/HostApplication.h"
#include "hostapp/varnel/VarnelSettings.h"
#include "platform/CComBSTR.h"
#include "platform/CComVariant.h"
#include "platform/CodePageText.h"
#include "platform/ComPtr.h"
#include "platform/ComText.h"
#include "platform/Crt.h"
#include "platform/WinBase.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/Registry.h"

namespace fs = std::filesystem;

namespace KestroveTool {

namespace {

// An unset variable and one set to nothing both give an empty string, so callers need only one
// test to fall through to their next choice.
std::string EnvOrEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

// The XDG base folder `variable`, else `homeRelative` below $HOME; a relative XDG value is
// ignored, as the base-directory rules ask.
std::string XdgFolder(const char* variable, const char* homeRelative) {
  const std::string xdg = EnvOrEmpty(variable);
  if (!xdg.empty() && xdg[0] == '/') return xdg + "/kestrove";
  // Without HOME the path becomes relative to the working folder, for example
  // ./.local/state/kestrove, so the result is never rooted at "/" by accident.
  std::string home = EnvOrEmpty("HOME");
  if (home.empty()) home = ".";
  return home + "/" + homeRelative + "/kestrove";
}

// The storage takes names as ANSI text (Windows-1252); the command line speaks UTF-8.
std::string AnsiFromUtf8(const std::string& text) {
  // Goes through UTF-16 because the code page conversion starts from wide text. The length is
  // passed explicitly, so the conversion does not depend on a terminator.
  const std::u16string wide = ComOleFromUtf8(text);
  std::string out;
  CodePageFromOle(CP_ACP, wide.data(), static_cast<int>(wide.size()), &out);
  return out;
}

std::string QuoteJson(const std::string& text) {
  // The replace handler matters: by default dump throws on bytes that are not valid UTF-8, while
  // here they become U+FFFD and the line can still be printed. Other non-ASCII text stays as it
  // is, since the ensure_ascii argument is false.
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string ShortestDouble(double value) {
  // NaN must be handled before the loop, since it never compares equal to itself and no number of
  // digits would end the search.
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The shortest text that reads back as the same double.
  char buffer[40];
  // Tries more digits until the text reads back equal: 0.1 stops at one digit, while 0.1 + 0.2
  // needs all 17 and gives 0.30000000000000004. Seventeen significant digits are enough for any
  // finite double, so the buffer holds a correct text even when the loop runs to its end.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
    if (std::strtod(buffer, nullptr) == value) break;
  }
  return buffer;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Places

std::string StateFolder() { return XdgFolder("XDG_STATE_HOME", ".local/state"); }
std::string DataFolder() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }
std::string DefaultSettingsPath() { return StateFolder() + "/settings.ini"; }
std::string DefaultCompanyPath() { return DataFolder() + "/company.kco"; }

std::string ShippedModuleFolder() {
  char path[4096] = {};
  const DWORD n = GetModuleFileNameA(nullptr, path, static_cast<DWORD>(sizeof path));
  // A length of 0 means the call failed, and one that fills the buffer means the path may be cut
  // off; both fall back to the working folder. Normalising is purely textual: /usr/bin joined with
  // ../lib/kestrove becomes /usr/lib/kestrove without looking at the disk.
  const fs::path self = (n == 0 || n >= sizeof path) ? fs::path(".") : fs::path(std::string(path, n)).parent_path();
  return (self / KESTROVE_MODULE_RELDIR).lexically_normal().string();
}

ChosenFile ChooseFile(const std::string& option, const char* variable, const std::string& fallback) {
  // isDefault is more than information: UseSettings creates a missing file only when it is true,
  // so a mistyped option or variable is reported instead of quietly producing a new file.
  if (!option.empty()) return ChosenFile{option, false};
  const std::string fromEnvironment = EnvOrEmpty(variable);
  if (!fromEnvironment.empty()) return ChosenFile{fromEnvironment, false};
  return ChosenFile{fallback, true};
}

void SetEnvironment(const char* name, const std::string& value) { CrtSetEnv(name, value.c_str()); }

// ---------------------------------------------------------------------------------------------
// Settings

std::string DefaultSettingsText(const std::string& logFolder) {
  std::ostringstream text;
  text << "; Settings of the host that the kestrove command plays (written on first use).\n"
          "; Switch values: on/off, true/false, yes/no, 1/0.\n"
          "[URLs]\n"
          "KES.UploadURL = https://kes.example.com/recon/upload\n"
          "\n"
          "[Host]\n"
          "LogFolder = "
       << logFolder
       << "\n"
          "\n"
          "[ZRSSettings]\n"
          "NetworkAdapter.EnableLogContext = on\n"
          "NetworkAdapter.IndentXML = on\n";
  return text.str();
}

bool UseSettings(const ChosenFile& settings, std::string* why) {
  std::error_code ec;
  // The log folder is created on every run with the default file, not only on the first, so it
  // comes back if the user deleted it. An existing settings file is never overwritten.
  if (settings.isDefault) {
    const fs::path logFolder = fs::path(StateFolder()) / "logs";
    fs::create_directories(logFolder, ec);
    if (!fs::exists(settings.path, ec)) {
      fs::create_directories(fs::path(settings.path).parent_path(), ec);
      std::ofstream out(settings.path);
      // A trailing separator keeps the logger from adding a backslash of its own.
      out << DefaultSettingsText(logFolder.string() + "/");
      if (!out) {
        *why = "cannot write the settings file " + settings.path;
        return false;
      }
    }
  } else if (!fs::exists(settings.path, ec)) {
    *why = "no settings file " + settings.path;
    return false;
  }
  // The variable is set before the load, so it names the chosen file for this process even when
  // LoadFile then refuses it.
  SetEnvironment(kSettingsVariable, settings.path);
  if (!Varnel::VarnelSettings::LoadFile(settings.path.c_str())) {
    *why = "the settings file " + settings.path + " cannot be read or is not valid";
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Modules

const std::vector<ShippedModule>& ShippedModules() {
  // The order here is the order of registration, and of unregistration too. The list is built
  // once, on first use, and callers get a reference to it that stays valid until the process ends.
  static const std::vector<ShippedModule> modules = {
      {"Kestrove.so", CLSID_NA_Kestrove},
      {"Pellmark.so", CLSID_PellmarkAuth},
  };
  return modules;
}

HRESULT RunModuleRegistration(const std::string& modulePath, bool doRegister, std::string* why) {
  // RTLD_NOW resolves every symbol at load time, so a module with a missing dependency fails here
  // with a reason instead of stopping halfway through its registration. RTLD_LOCAL keeps its
  // symbols from serving modules loaded later, which matters as modules share entry point names.
  void* module = ::dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* reason = ::dlerror();
    *why = "cannot load " + modulePath + ": " + (reason != nullptr ? reason : "unknown reason");
    return E_FAIL;
  }
  const char* entry = doRegister ? "DllRegisterServer" : "DllUnregisterServer";
  auto* run = reinterpret_cast<DllRegisterServerFn>(::dlsym(module, entry));
  // Stays E_FAIL when the entry point is missing; otherwise the module's own result replaces it.
  HRESULT hr = E_FAIL;
  if (run == nullptr) {
    *why = modulePath + " has no " + entry;
  } else {
    hr = run();
    if (FAILED(hr)) {
      *why = std::string(entry) + " of " + modulePath + " failed with " + HexResult(hr);
      // Fetched straight after the failed call and while the module is still loaded, before other
      // work can replace the message.
      const std::string detail = ComLastErrorMessage();
      if (!detail.empty()) *why += ": " + detail;
    }
  }
  ::dlclose(module);
  return hr;
}

HRESULT RegisterShippedModules(const std::string& moduleFolder, bool doRegister, std::string* why) {
  // Nothing is rolled back on failure: if the second module fails, the first keeps its new state.
  // Running the command again goes through the whole list from the start.
  for (const ShippedModule& module : ShippedModules()) {
    const HRESULT hr = RunModuleRegistration(moduleFolder + "/" + module.fileName, doRegister, why);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

bool IsRegistered(const ShippedModule& module) {
  // A GUID in braces takes 38 characters and a terminator, so 64 is ample; StringFromGUID2 returns
  // 0 only when the buffer is too small.
  OLECHAR text[64] = {};
  if (StringFromGUID2(module.clsid, text, 64) == 0) return false;
  std::string server;
  // The empty value name asks for the key's default value, which is where COM keeps the server
  // path. A missing key and an empty path both count as not registered.
  if (FAILED(RegistryGetString("CLSID\\" + ComUtf8FromOle(text) + "\\InprocServer32", "", &server))) return false;
  return !server.empty();
}

HRESULT EnsureShippedModulesRegistered(const std::string& moduleFolder, std::vector<std::string>* registered,
                                       std::string* why) {
  // Cleared first so that names from an earlier call do not linger. After a failure the list still
  // holds the modules registered before the one that failed.
  registered->clear();
  for (const ShippedModule& module : ShippedModules()) {
    if (IsRegistered(module)) continue;
    const HRESULT hr = RunModuleRegistration(moduleFolder + "/" + module.fileName, true, why);
    if (FAILED(hr)) return hr;
    registered->push_back(module.fileName);
  }
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// The host process

std::unique_ptr<HostSession> HostSession::Open(const std::string& companyPath, bool createIfMissing, HRESULT* hr,
                                               std::string* why) {
  // Held by the unique_ptr from the start, so each early return below runs the destructor, which
  // undoes only the steps whose flags were set. Plain new is used because the constructor is
  // private and make_unique could not reach it.
  std::unique_ptr<HostSession> session(new HostSession());
  std::error_code ec;
  if (!createIfMissing && !fs::exists(companyPath, ec)) {
    *hr = HOST_E_NOCOMPANY;
    *why = "no company file " + companyPath + " (create one with: kestrove company create FILE)";
    return nullptr;
  }
  // An error here is not reported on its own; if the folder is still missing, opening the company
  // file decides the outcome.
  if (createIfMissing) fs::create_directories(fs::path(companyPath).parent_path(), ec);

  *hr = CoInitialize(nullptr);
  if (FAILED(*hr)) {
    *why = "cannot enter COM";
    return nullptr;
  }
  // Set only after success, which includes S_FALSE for a thread that had already entered COM: that
  // call needs its matching CoUninitialize as well.
  session->m_comEntered = true;

  // The empty identifier asks for a fresh one when the file is created. On failure the reason is
  // already in `why`, and the message below is put in front of it.
  session->m_company = HostApp::CompanyFile::Open(companyPath, std::string(), why, hr);
  if (!session->m_company) {
    *why = "cannot open the company file " + companyPath + ": " + *why;
    return nullptr;
  }
  // The company becomes current before the class objects are registered, so a component that
  // reaches the host through them finds a company in place.
  HostApp::SetCurrentCompany(session->m_company);

  *hr = HostApp::RegisterHostClassObjects();
  if (FAILED(*hr)) {
    *why = "cannot register the host's class objects";
    return nullptr;
  }
  session->m_classObjectsRegistered = true;
  *hr = S_OK;
  return session;
}

HostSession::~HostSession() {
  // Class objects go first, so that no component can be handed a host object once the company is
  // gone. The company is released explicitly because members are destroyed only after this body,
  // which would be after CoUninitialize.
  if (m_classObjectsRegistered) HostApp::RevokeHostClassObjects();
  HostApp::SetCurrentCompany(nullptr);
  m_company.reset();
  if (m_comEntered) CoUninitialize();
}

HRESULT CreateCompanyFile(const std::string& path, const std::string& uniqueId, std::string* createdId,
                          std::string* why) {
  std::error_code ec;
  if (fs::exists(path, ec)) {
    *why = "a file " + path + " exists already";
    return HRESULT_FROM_WIN32(80);  // ERROR_FILE_EXISTS
  }
  fs::create_directories(fs::path(path).parent_path(), ec);
  HRESULT hr = S_OK;
  // Needs no session: COM is not entered and the current company is left alone. The file is held
  // only by this local pointer here, which lets go of it on return.
  const std::shared_ptr<HostApp::CompanyFile> company = HostApp::CompanyFile::Open(path, uniqueId, why, &hr);
  if (!company) return hr;
  *createdId = company->UniqueId();
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// One request

std::optional<std::string> Utf8FromBstr(BSTR text) {
  // Null and empty stay apart: a null BSTR gives nullopt, an empty one gives an empty string.
  // SysStringLen reads the stored length, so characters after an embedded null are converted too.
  if (text == nullptr) return std::nullopt;
  std::string out;
  CodePageFromOle(CP_UTF8, text, static_cast<int>(SysStringLen(text)), &out);
  return out;
}

HRESULT BuildRequest(const RequestOptions& options, RequestResult* result) {
  *result = RequestResult();
  CComPtr<INA_Base3> adapter;
  HRESULT hr = CoCreateInstance(CLSID_NA_Kestrove, nullptr, CLSCTX_INPROC_SERVER, IidOf<INA_Base3>(),
                                reinterpret_cast<void**>(&adapter));
  if (FAILED(hr)) {
    result->failedStep = "CoCreateInstance";
    return hr;
  }
  // INA_Kestrove is asked for only when there is an rType to write; without one the request needs
  // nothing beyond INA_Base3. The value is written before BuildXML so that it is in place when the
  // document is made.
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
  // Stored before the parameters are read, so the document, and each parameter read up to then,
  // remains in `result` when a later getter fails.
  result->document = Utf8FromBstr(document);

  // Pairs each getter with the result field it fills, as pointers to members, so one loop handles
  // them all. A new text parameter needs a row in the table below and a field in RequestResult;
  // the name is what ends up in failedStep.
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
    // Declared inside the loop so that each getter receives a null BSTR and the previous text is
    // freed at the end of its pass.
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

// ---------------------------------------------------------------------------------------------
// Records

bool ParseValueType(const std::string& word, ValueType* type) {
  static const std::pair<const char*, ValueType> kWords[] = {
      {"text", ValueType::Text}, {"i4", ValueType::I4},       {"r8", ValueType::R8},
      {"bool", ValueType::Bool}, {"empty", ValueType::Empty},
  };
  for (const auto& entry : kWords) {
    if (word == entry.first) {
      *type = entry.second;
      return true;
    }
  }
  return false;
}

bool MakeValue(ValueType type, const std::string& text, VARIANT* value, std::string* why) {
  // VariantInit sets VT_EMPTY without freeing what was there, so the caller must pass a variant
  // that owns nothing. It also means that each false return leaves an empty value, and that the
  // Empty case has nothing more to do.
  VariantInit(value);
  switch (type) {
    case ValueType::Empty:
      return true;
    case ValueType::Text: {
      BSTR made = nullptr;
      if (FAILED(BstrFromCodePage(CP_UTF8, text.data(), static_cast<int>(text.size()), &made))) {
        *why = "out of memory";
        return false;
      }
      // Ownership of the string passes to `value`, so the caller has to clear the variant to free
      // it.
      value->vt = VT_BSTR;
      value->bstrVal = made;
      return true;
    }
    case ValueType::I4: {
      LONG number = 0;
      const char* end = text.data() + text.size();
      const auto parsed = std::from_chars(text.data(), end, number);
      // from_chars takes no leading blank or plus sign and reports overflow, and the pointer test
      // refuses leftovers: "12x" stops at the x, and 2147483648 is one too large for a LONG.
      if (text.empty() || parsed.ec != std::errc() || parsed.ptr != end) {
        *why = "'" + text + "' is not a 32-bit integer";
        return false;
      }
      value->vt = VT_I4;
      value->lVal = number;
      return true;
    }
    case ValueType::R8: {
      // strtod reports range errors only through errno and never resets it, so an old ERANGE would
      // otherwise refuse a good number.
      errno = 0;
      char* end = nullptr;
      const double number = std::strtod(text.c_str(), &end);
      // The end test catches trailing text and embedded nulls, ERANGE catches values such as
      // 1e400, and isfinite refuses the words "inf" and "nan", which strtod accepts.
      if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(number)) {
        *why = "'" + text + "' is not a finite number";
        return false;
      }
      value->vt = VT_R8;
      value->dblVal = number;
      return true;
    }
    case ValueType::Bool: {
      std::string word;
      // Only ASCII capitals are folded, by adding 32 ('Y' is 89, 'y' is 121), so the result does
      // not depend on the locale.
      for (char c : text) word += static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
      bool on = false;
      if (word == "true" || word == "1" || word == "yes" || word == "on") {
        on = true;
      } else if (!(word == "false" || word == "0" || word == "no" || word == "off")) {
        *why = "'" + text + "' is not a yes/no value (true/false, 1/0, yes/no, on/off)";
        return false;
      }
      value->vt = VT_BOOL;
      value->boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
      return true;
    }
  }
  return false;
}

std::string TypeName(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY:
      return "empty";
    case VT_NULL:
      return "null";
    case VT_I2:
      return "i2";
    case VT_I4:
      return "i4";
    case VT_R4:
      return "r4";
    case VT_R8:
      return "r8";
    case VT_CY:
      return "cy";
    case VT_DATE:
      return "date";
    case VT_BSTR:
      return "text";
    case VT_ERROR:
      return "error";
    case VT_BOOL:
      return "bool";
    case VT_DECIMAL:
      return "decimal";
    case VT_I1:
      return "i1";
    case VT_UI1:
      return "ui1";
    case VT_UI2:
      return "ui2";
    case VT_UI4:
      return "ui4";
    case VT_I8:
      return "i8";
    case VT_UI8:
      return "ui8";
    case VT_INT:
      return "int";
    case VT_UINT:
      return "uint";
    default: {
      // Types without a word show their number, flags included: an array of VT_I4 is 0x2000 + 3
      // and prints as vt8195. The longest result, with five digits, fits the buffer easily.
      char name[16];
      std::snprintf(name, sizeof name, "vt%u", static_cast<unsigned>(vt));
      return name;
    }
  }
}

std::string ValueText(const VARIANT& value) {
  switch (value.vt) {
    case VT_EMPTY:
    case VT_NULL:
      return std::string();
    case VT_BSTR:
      return Utf8FromBstr(value.bstrVal).value_or(std::string());
    case VT_I4:
      return std::to_string(value.lVal);
    case VT_R8:
      return ShortestDouble(value.dblVal);
    case VT_BOOL:
      // Any value other than zero counts as true, not just the -1 of VARIANT_TRUE.
      return value.boolVal != VARIANT_FALSE ? "true" : "false";
    default:
      break;
  }
  // The remaining types go through the automation conversion into a separate variant, so the
  // caller's value is not changed. One that cannot become text shows as "?".
  CComVariant text;
  if (SUCCEEDED(text.ChangeType(VT_BSTR, &value)) && text.vt == VT_BSTR)
    return Utf8FromBstr(text.bstrVal).value_or(std::string());
  return "?";
}

std::string PropertyItem(const std::string& name, const VARIANT& value) {
  std::string item = name + ":" + TypeName(value.vt);
  // An empty value ends after its type, as in "memo:empty", while VT_NULL keeps the equals sign,
  // as in "memo:null=". Text is quoted so that blanks or line breaks inside it cannot be taken for
  // the separators RecordLine puts between items.
  if (value.vt == VT_EMPTY) return item;
  const std::string text = ValueText(value);
  return item + "=" + (value.vt == VT_BSTR ? QuoteJson(text) : text);
}

std::string RecordLine(const HostApp::RecordInfo& record) {
  std::string line = record.name + " " + std::to_string(record.id);
  for (const HostApp::StoredProperty& property : record.properties)
    line += " " + PropertyItem(property.Name(), property.Value());
  return line;
}

std::int32_t ReadRecordProperty(const std::string& name, LONG id, const std::string& property, VARIANT* value) {
  CDataFileStorage storage;
  // Each call selects the record on a storage object of its own, so no selection carries over
  // between calls. If selecting fails, its code is returned and `value` is left untouched.
  std::int32_t result = storage.SelectDFR(AnsiFromUtf8(name).c_str(), id);
  if (result == 0) result = storage.ReadProperty(AnsiFromUtf8(property).c_str(), value);
  return result;
}

std::int32_t WriteRecordProperty(const std::string& name, LONG id, const std::string& property, const VARIANT& value) {
  CDataFileStorage storage;
  std::int32_t result = storage.SelectDFR(AnsiFromUtf8(name).c_str(), id);
  // Writes only to a record that was selected; otherwise the result of the selection is passed on
  // and nothing is written.
  if (result == 0) result = storage.WriteProperty(AnsiFromUtf8(property).c_str(), value);
  return result;
}

std::int32_t DeleteRecord(const std::string& name, LONG id) {
  CDataFileStorage storage;
  std::int32_t result = storage.SelectDFR(AnsiFromUtf8(name).c_str(), id);
  // DeleteDFR takes no name and acts on the current selection, so it must not run unless SelectDFR
  // returned 0.
  if (result == 0) result = storage.DeleteDFR();
  return result;
}

std::string TextOverTheComponentLimit(HostApp::CompanyFile& company) {
  // The tests below use "greater than", so a text of exactly 32766 characters passes and one of
  // 32767 is reported. The first text over the limit wins, in the order identifier, token,
  // watermark.
  constexpr std::size_t kLimit = 32766;
  const auto over = [](std::size_t characters) {
    return " has " + std::to_string(characters) + " characters, over the component's limit of 32,766";
  };
  std::size_t uidCharacters = 0;
  for (unsigned char c : company.UniqueId())
    if ((c & 0xC0) != 0x80) ++uidCharacters;  // UTF-8: count the first byte of each character
  if (uidCharacters > kLimit) return "the company identifier" + over(uidCharacters);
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
    // A property that cannot be read or is not text is passed over, since this function only looks
    // for an explanation and must not add an error of its own.
    if (FAILED(company.ReadProperty(stored.record, 1, stored.property, &value)) || value.vt != VT_BSTR) continue;
    const std::size_t characters = SysStringLen(value.bstrVal);
    if (characters > kLimit)
      return std::string("the stored ") + stored.what + " (property \"" + stored.property + "\" of record " +
             stored.record + " 1)" + over(characters);
  }
  return std::string();
}

std::string HexResult(HRESULT hr) {
  if (hr == 0) return "0";
  char text[16];
  // The cast to 32 unsigned bits keeps a negative result at eight digits: E_FAIL, which is
  // -2147467259, prints as 0x80004005.
  std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(static_cast<std::uint32_t>(hr)));
  return text;
}

}  // namespace KestroveTool
