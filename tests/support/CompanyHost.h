#pragma once
// The real host application over one company file: the file opened (created when missing), made
// the host's current company, and the host's class objects registered, so the component and the
// record storage reach it as they reach the host. Undone in reverse order.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "hostapp/company/CompanyFile.h"
#include "hostapp/company/HostApplication.h"

class ScopedCompanyHost {
 public:
  /// Check `Ready()` before use: false (with a test failure) when the file could not be opened or
  /// the class objects not registered.
  explicit ScopedCompanyHost(const std::filesystem::path& file) {
    std::string why;
    company_ = HostApp::CompanyFile::Open(file.string(), "", &why);
    if (!company_) {
      ADD_FAILURE() << "cannot open " << file << ": " << why;
      return;
    }
    HostApp::SetCurrentCompany(company_);
    registered_ = SUCCEEDED(HostApp::RegisterHostClassObjects());
    if (!registered_) ADD_FAILURE() << "cannot register the host's class objects";
  }
  ~ScopedCompanyHost() {
    if (registered_) HostApp::RevokeHostClassObjects();
    if (company_) HostApp::SetCurrentCompany(nullptr);
  }
  ScopedCompanyHost(const ScopedCompanyHost&) = delete;
  ScopedCompanyHost& operator=(const ScopedCompanyHost&) = delete;

  bool Ready() const { return company_ && registered_; }
  const std::shared_ptr<HostApp::CompanyFile>& Company() const { return company_; }

 private:
  std::shared_ptr<HostApp::CompanyFile> company_;
  bool registered_ = false;
};
