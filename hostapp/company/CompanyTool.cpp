// kestrove-company: creates a company file and lists what it holds, from the command line.
//
//   kestrove-company create FILE [UNIQUE-ID]     create (or open) the file, print its unique id
//   kestrove-company list FILE                    print every record with its properties

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "hostapp/company/CompanyFile.h"
#include "platform/CComVariant.h"
#include "platform/CodePageText.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: kestrove-company create FILE [UNIQUE-ID]\n"
               "       kestrove-company list FILE\n");
  return 2;
}

std::string Utf8(BSTR text) {
  std::string out;
  CodePageFromOle(CP_UTF8, text, static_cast<int>(SysStringLen(text)), &out);
  return out;
}

std::string Describe(const VARIANT& value) {
  if (value.vt == VT_BSTR) return "BSTR \"" + Utf8(value.bstrVal) + "\"";
  CComVariant text;
  std::string out = "vartype " + std::to_string(value.vt);
  if (SUCCEEDED(text.ChangeType(VT_BSTR, &value))) out += " " + Utf8(text.bstrVal);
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
  return Usage();
}
