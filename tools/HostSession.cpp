/*
 * Brings up the host's side in a fixed order, COM, company file, current company, class objects,
 * and takes it down in reverse. Open records each completed stage in the session, so an early
 * return lets the destructor undo just what was reached. CreateCompanyFile stands apart: it opens
 * the file without a session, after WhyNotNewCompanyFile has found the path free.
 */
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
  // The constructor is private, which std::make_unique could not reach.
  std::unique_ptr<HostSession> session(new HostSession());
  std::error_code ec;
  // The test has to come before the company file is opened, because that same open call also makes
  // new files.
  if (!createIfMissing && !fs::exists(companyPath, ec)) {
    *hr = HOST_E_NOCOMPANY;
    *why = "no company file " + companyPath + " (create one with: kestrove company create FILE)";
    return nullptr;
  }

  *hr = CoInitialize(nullptr);
  if (FAILED(*hr)) {
    *why = "cannot enter COM";
    return nullptr;
  }
  // S_FALSE, COM already entered on this thread, passes the test above and needs its own
  // CoUninitialize too.
  session->m_comEntered = true;

  session->m_company = HostApp::CompanyFile::Open(companyPath, std::string(), why, hr);
  if (!session->m_company) {
    // "not a company file: FILE: ..." says all; other reasons need the file named.
    if (*hr != HOST_E_NOTCOMPANYFILE) *why = "cannot open the company file " + companyPath + ": " + *why;
    return nullptr;
  }
  // Made current before the class objects are registered, so that a component reaching the host
  // through them finds a company.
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
  // The class objects go first, so that no new object is handed out while the company is being
  // closed; COM is left last, after the company reference is dropped.
  if (m_classObjectsRegistered) HostApp::RevokeHostClassObjects();
  HostApp::SetCurrentCompany(nullptr);
  m_company.reset();
  if (m_comEntered) CoUninitialize();
}

std::string WhyNotNewCompanyFile(const std::string& path) {
  std::error_code ec;
  // The link itself is examined, not its target, so a link to a missing file also counts as taken.
  const fs::file_status status = fs::symlink_status(path, ec);
  if (fs::exists(status) || fs::is_symlink(status)) return "a file " + path + " exists already";
  const fs::path parent = fs::path(path).parent_path();
  const std::string folder = parent.empty() ? std::string(".") : parent.string();
  if (!fs::is_directory(folder, ec)) return "no folder " + folder + " for the company file " + path;
  return std::string();
}

HRESULT CreateCompanyFile(const std::string& path, const std::string& uniqueId, std::string* createdId,
                          std::string* why) {
  *why = WhyNotNewCompanyFile(path);
  if (!why->empty()) {
    std::error_code ec;
    // The reason is only text, so the path is looked at again to choose the code: 0x80070050 when
    // something is there, 0x80070003 when the folder is missing.
    const bool taken = fs::exists(fs::symlink_status(path, ec));
    return HRESULT_FROM_WIN32(taken ? 80 : 3);  // ERROR_FILE_EXISTS, ERROR_PATH_NOT_FOUND
  }
  HRESULT hr = S_OK;
  const std::shared_ptr<HostApp::CompanyFile> company = HostApp::CompanyFile::Open(path, uniqueId, why, &hr);
  if (!company) return hr;
  *createdId = company->UniqueId();
  return S_OK;
}

}  // namespace KestroveTool
