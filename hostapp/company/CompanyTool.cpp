// kestrove-company: looks at and works on a company file from the command line.
//
//   kestrove-company create FILE [UNIQUE-ID]     create (or open) the file, print its unique id
//   kestrove-company list FILE                    print every record with its properties
//   kestrove-company write-many FILE RECORD ID TAG COUNT
//        COUNT writes of property TAG_<i> = "TAG:<i>" through the component's record storage,
//        one line "<i> <result>" each (0 saved, -9997 lock refused, -9995 failed)
//   kestrove-company hold-lock FILE RECORD ID
//        take the record's lock, print "locked", keep it until standard input ends

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "host/CDataFileStorage.h"
#include "hostapp/company/CompanyFile.h"
#include "hostapp/company/HostApplication.h"
#include "logging/CNALogger.h"
#include "platform/CodePageText.h"
#include "platform/WinBase.h"
#include "platform/com/ComRuntime.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: kestrove-company create FILE [UNIQUE-ID]\n"
               "       kestrove-company list FILE\n"
               "       kestrove-company write-many FILE RECORD ID TAG COUNT\n"
               "       kestrove-company hold-lock FILE RECORD ID\n");
  return 2;
}

std::string Utf8(BSTR text) {
  std::string out;
  CodePageFromOle(CP_UTF8, text, static_cast<int>(SysStringLen(text)), &out);
  return out;
}

std::string Describe(const VARIANT& value) {
  if (value.vt == VT_BSTR) return "BSTR \"" + Utf8(value.bstrVal) + "\"";
  VARIANT text;
  VariantInit(&text);
  std::string out = "vartype " + std::to_string(value.vt);
  if (SUCCEEDED(VariantChangeType(&text, &value, 0, VT_BSTR))) out += " " + Utf8(text.bstrVal);
  VariantClear(&text);
  return out;
}

int List(HostApp::CompanyFile& company) {
  std::vector<HostApp::RecordInfo> records;
  if (FAILED(company.ListRecords(&records))) {
    std::fprintf(stderr, "cannot list records: %s\n", company.LastError().c_str());
    return 1;
  }
  std::printf("company %s\n", company.UniqueId().c_str());
  for (const HostApp::RecordInfo& record : records) {
    std::printf("record \"%s\" %d version %d%s\n", record.name.c_str(), static_cast<int>(record.id),
                static_cast<int>(record.dataVersion),
                record.lockPid != 0 ? (" locked by process " + std::to_string(record.lockPid)).c_str() : "");
    for (const HostApp::StoredProperty& p : record.properties)
      std::printf("  %s = %s\n", p.Name().c_str(), Describe(p.Value()).c_str());
  }
  return 0;
}

int WriteMany(const char* record, LONG id, const std::string& tag, int count) {
  CDataFileStorage storage;
  if (storage.SelectDFR(record, id) != 0) return 1;
  for (int i = 0; i < count; ++i) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    const std::string text = tag + ":" + std::to_string(i);
    BstrFromCodePage(CP_UTF8, text.data(), static_cast<int>(text.size()), &value.bstrVal);
    const std::int32_t result = storage.WriteProperty((tag + "_" + std::to_string(i)).c_str(), value);
    VariantClear(&value);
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
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  std::string why;
  const std::string uid = command == "create" && argc > 3 ? argv[3] : "";
  std::shared_ptr<HostApp::CompanyFile> company = HostApp::CompanyFile::Open(argv[2], uid, &why);
  if (!company) {
    std::fprintf(stderr, "kestrove-company: %s\n", why.c_str());
    return 1;
  }
  if (command == "create") {
    std::printf("%s\n", company->UniqueId().c_str());
    return 0;
  }
  if (command == "list") return List(*company);
  if (command == "hold-lock" && argc == 5) return HoldLock(*company, argv[3], std::strtol(argv[4], nullptr, 10));
  if (command == "write-many" && argc == 7) {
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
  return Usage();
}
