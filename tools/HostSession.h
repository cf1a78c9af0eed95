#pragma once
// The host's side of one run of the kestrove command: COM, the current company file and the
// host's class objects, and the making of new company files.

#include <memory>
#include <string>

#include "hostapp/company/CompanyFile.h"
#include "platform/OleAuto.h"

namespace KestroveTool {

/// The host's side of one run: COM entered on this thread, the company file open and current,
/// and the host's class objects (locator, object factory) registered; the components of this
/// process reach the company file through them alone. Everything is undone, in reverse order,
/// when the session ends. One session at a time per process.
class HostSession {
 public:
  /// Opens the session on the company file `companyPath`. `createIfMissing` false refuses a
  /// file that does not exist yet (HOST_E_NOCOMPANY, reason in `why`); true creates it with a
  /// fresh unique identifier (its folder must exist). Null with the reason in `why` and the result in `hr` on failure.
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

/// Why no company file may be made at `path` (a file is there, or its folder does not exist);
/// empty when one may. A company file is made only where nothing is, in a folder that exists.
std::string WhyNotNewCompanyFile(const std::string& path);

/// Creates a new company file at `path` (refused as WhyNotNewCompanyFile says) with `uniqueId`,
/// or a fresh identifier when it is empty. S_OK with the identifier in `createdId`.
HRESULT CreateCompanyFile(const std::string& path, const std::string& uniqueId, std::string* createdId,
                          std::string* why);

}  // namespace KestroveTool
