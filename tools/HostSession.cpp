#include "tools/HostSession.h"

#include <filesystem>
#include <system_error>

#include "host/HostClassIds.h"
#include "hostapp/company/HostApplication.h"
#include "platform/com/ComRuntime.h"

namespace fs = std::filesystem;

namespace KestroveTool {

std::unique_ptr<HostSession> HostSession::Open(const std::string& companyPath, bool createIfMissing, HRESULT* hr,
                                               std::string* why) {
  std::unique_ptr<HostSession> session(new HostSession());
  std::error_code ec;
  if (!createIfMissing && !fs::exists(companyPath, ec)) {
    *hr = HOST_E_NOCOMPANY;
    *why = "no company file " + companyPath + " (create one with: kestrove company create FILE)";
    return nullptr;
  }
  if (createIfMissing) fs::create_directories(fs::path(companyPath).parent_path(), ec);

  *hr = CoInitialize(nullptr);
  if (FAILED(*hr)) {
    *why = "cannot enter COM";
    return nullptr;
  }
  session->m_comEntered = true;

  session->m_company = HostApp::CompanyFile::Open(companyPath, std::string(), why, hr);
  if (!session->m_company) {
    *why = "cannot open the company file " + companyPath + ": " + *why;
    return nullptr;
  }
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
  const std::shared_ptr<HostApp::CompanyFile> company = HostApp::CompanyFile::Open(path, uniqueId, why, &hr);
  if (!company) return hr;
  *createdId = company->UniqueId();
  return S_OK;
}

}  // namespace KestroveTool
