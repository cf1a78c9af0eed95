// The company-file tests' second process: another program working on the same company file.
//
//   company_process write-many FILE RECORD ID TAG COUNT
//        COUNT writes of property TAG_<i> = "TAG:<i>" through the component's record storage,
//        one line "<i> <result>" each (0 saved, -9997 lock refused, -9995 failed)
//   company_process hold-lock FILE RECORD ID
//        take the record's lock, print "locked", keep it until standard input ends
//   company_process open FILE
//        open the file (creating it when missing) and print its unique identifier

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "host/CDataFileStorage.h"
#include "hostapp/company/CompanyFile.h"
#include "hostapp/company/HostApplication.h"
#include "logging/CNALogger.h"
#include "platform/CComVariant.h"
#include "platform/CodePageText.h"
#include "platform/WinBase.h"
#include "platform/com/ComRuntime.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: company_process write-many FILE RECORD ID TAG COUNT\n"
               "       company_process hold-lock FILE RECORD ID\n");
  return 2;
}

int WriteMany(const char* record, LONG id, const std::string& tag, int count) {
  CDataFileStorage storage;
  if (storage.SelectDFR(record, id) != 0) return 1;
  for (int i = 0; i < count; ++i) {
    CComVariant value;
    value.vt = VT_BSTR;
    const std::string text = tag + ":" + std::to_string(i);
    BstrFromCodePage(CP_UTF8, text.data(), static_cast<int>(text.size()), &value.bstrVal);
    const std::int32_t result = storage.WriteProperty((tag + "_" + std::to_string(i)).c_str(), value);
    std::printf("%d %d\n", i, static_cast<int>(result));
    std::fflush(stdout);
  }
  return 0;
}

int HoldLock(HostApp::CompanyFile& company, const std::string& record, long id) {
  company.AddRecord(record, static_cast<LONG>(id));
  HostApp::LockHolder holder{GetCurrentProcessId(), company.NewHolderToken()};
  bool granted = false;
  if (FAILED(company.AcquireLock(record, static_cast<LONG>(id), holder, &granted)) || !granted) {
    std::printf("refused\n");
    return 1;
  }
  std::printf("locked\n");
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  company.ReleaseLock(record, static_cast<LONG>(id), holder, nullptr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  const int wanted = command == "write-many" ? 7 : command == "hold-lock" ? 5 : command == "open" ? 3 : 0;
  if (wanted == 0 || argc != wanted) return Usage();
  std::string why;
  std::shared_ptr<HostApp::CompanyFile> company = HostApp::CompanyFile::Open(argv[2], "", &why);
  if (!company) {
    std::fprintf(stderr, "company_process: %s\n", why.c_str());
    return 1;
  }
  if (command == "hold-lock") return HoldLock(*company, argv[3], std::strtol(argv[4], nullptr, 10));
  if (command == "open") {
    std::printf("%s\n", company->UniqueId().c_str());
    return 0;
  }

  CoInitialize(nullptr);
  HostApp::SetCurrentCompany(company);
  int rc = 1;
  if (SUCCEEDED(HostApp::RegisterHostClassObjects())) {
    rc = WriteMany(argv[3], static_cast<LONG>(std::strtol(argv[4], nullptr, 10)), argv[5], std::atoi(argv[6]));
    HostApp::RevokeHostClassObjects();
  }
  HostApp::SetCurrentCompany(nullptr);
  CNALogger::ReleasePaths();
  CoUninitialize();
  return rc;
}
