// The host's request step on Windows, for the comparison with the Linux build's `kestrove
// request`: opens a company file through the host library, offers the host's class objects,
// registers Pellmark.dll and Kestrove.dll (beside this program) and writes the document that
// BuildXML gives, as UTF-8, to a file.
//
//   kestrove_request COMPANY OUTPUT [RTYPE [INDENT]]     RTYPE "-": rType is not written

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "component/INA_Kestrove.h"
#include "host/INA_Base3.h"
#include "hostapp/company/CompanyFile.h"
#include "hostapp/company/HostApplication.h"
#include "platform/CodePageText.h"

namespace {

using EntryPoint = HRESULT(STDAPICALLTYPE*)();

// Loads the module, runs one of its two self-registration entries and frees it again. The entry's
// own HRESULT is returned; a module that does not load gives the Windows error as an HRESULT, and
// one without the entry gives E_NOINTERFACE.
HRESULT Register(const char* module, bool doRegister) {
  HMODULE handle = LoadLibraryA(module);
  if (handle == nullptr) return HRESULT_FROM_WIN32(GetLastError());
  auto entry = reinterpret_cast<EntryPoint>(
      reinterpret_cast<void*>(GetProcAddress(handle, doRegister ? "DllRegisterServer" : "DllUnregisterServer")));
  const HRESULT hr = entry != nullptr ? entry() : E_NOINTERFACE;
  FreeLibrary(handle);
  return hr;
}

int Fail(const char* step, HRESULT hr) {
  std::fprintf(stderr, "kestrove_request: %s failed: 0x%08lX\n", step, static_cast<unsigned long>(hr));
  return 1;
}

// After creation each step runs only while hr is a success, so the first failure is what the
// caller gets, and both interfaces are still released. A null rType leaves the property untouched.
HRESULT Build(const char* rType, SHORT indent, std::string* document) {
  INA_Base3* adapter = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_NA_Kestrove, nullptr, CLSCTX_INPROC_SERVER, IidOf<INA_Base3>(),
                                reinterpret_cast<void**>(&adapter));
  if (FAILED(hr)) return hr;
  if (rType != nullptr) {
    INA_Kestrove* kestrove = nullptr;
    hr = adapter->QueryInterface(IidOf<INA_Kestrove>(), reinterpret_cast<void**>(&kestrove));
    if (SUCCEEDED(hr)) {
      std::wstring wide;
      // Going through unsigned char keeps high bytes positive: 0xE9 becomes U+00E9, where a signed
      // char would be sign-extended to 0xFFE9.
      for (const char* p = rType; *p != '\0'; ++p) wide += static_cast<wchar_t>(static_cast<unsigned char>(*p));
      BSTR list = SysAllocString(wide.c_str());
      hr = kestrove->put_rType(list);
      SysFreeString(list);
      kestrove->Release();
    }
  }
  BSTR xml = nullptr;
  if (SUCCEEDED(hr)) hr = adapter->BuildXML(indent, &xml);
  if (SUCCEEDED(hr)) hr = CodePageFromOle(CP_UTF8, xml, static_cast<int>(SysStringLen(xml)), document);
  // Freeing a null BSTR is a no-op, so a BuildXML that failed or was skipped needs no branch.
  SysFreeString(xml);
  adapter->Release();
  return hr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    std::fputs("usage: kestrove_request COMPANY OUTPUT [RTYPE [INDENT]]\n", stderr);
    return 2;
  }
  if (FAILED(CoInitialize(nullptr))) return Fail("CoInitialize", E_FAIL);
  std::string why;
  HRESULT hr = S_OK;
  std::shared_ptr<HostApp::CompanyFile> company = HostApp::CompanyFile::Open(argv[1], std::string(), &why, &hr);
  if (!company) {
    std::fprintf(stderr, "kestrove_request: %s\n", why.c_str());
    return Fail("opening the company file", hr);
  }
  // The company and the class objects must be in place before Build, because BuildXML draws on the
  // host's company services.
  HostApp::SetCurrentCompany(company);
  hr = HostApp::RegisterHostClassObjects();
  if (FAILED(hr)) return Fail("RegisterHostClassObjects", hr);
  if (FAILED(hr = Register("Pellmark.dll", true))) return Fail("registering Pellmark.dll", hr);
  if (FAILED(hr = Register("Kestrove.dll", true))) return Fail("registering Kestrove.dll", hr);

  std::string document;
  // "-" holds the RTYPE place so that INDENT can still follow: "- 2" gives a null rType and an
  // indent of 2.
  const char* rType = argc >= 4 && std::string(argv[3]) != "-" ? argv[3] : nullptr;
  const SHORT indent = argc == 5 ? static_cast<SHORT>(std::atoi(argv[4])) : 0;
  // Kept apart from hr and examined only after the teardown, so a failed build still unregisters
  // both modules.
  const HRESULT built = Build(rType, indent, &document);

  Register("Kestrove.dll", false);
  Register("Pellmark.dll", false);
  HostApp::RevokeHostClassObjects();
  HostApp::SetCurrentCompany(nullptr);
  company.reset();
  CoUninitialize();
  if (FAILED(built)) return Fail("BuildXML", built);

  // Binary mode keeps the document's "\n" from becoming "\r\n". Opening after the build check
  // leaves an earlier output file alone when the build failed.
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) return Fail("opening the output", E_FAIL);
  const bool written = std::fwrite(document.data(), 1, document.size(), out) == document.size();
  // fclose comes first in the condition so the file is closed even after a short write, and so an
  // error in flushing the last buffered bytes counts.
  return std::fclose(out) == 0 && written ? 0 : Fail("writing the output", E_FAIL);
}
