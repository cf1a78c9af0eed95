// kestrove-company: creates a company file and lists what it holds, from the command line.
//
//   kestrove-company create FILE [UNIQUE-ID]     create the file (refused when one is there, or
//                                                 its folder is not), print its unique id
//   kestrove-company list FILE                    print every record with its properties

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "hostapp/company/CompanyFile.h"
#include "platform/CComVariant.h"
#include "platform/CodePageText.h"
#include "platform/Guid.h"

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

// Only `create` makes a company file, only where nothing is yet, in a folder that exists; `list`
// refuses a missing file instead of making an empty company of it.
bool MayOpen(const std::string& command, const std::string& path, const std::string& uid) {
  struct stat st {};
  const bool there = ::lstat(path.c_str(), &st) == 0;
  if (command != "create") {
    if (!there) std::fprintf(stderr, "kestrove-company: no company file %s\n", path.c_str());
    return there;
  }
  GUID parsed{};
  if (!uid.empty() && !(uid.size() == 38 && uid.front() == '{' && ParseGuid(uid.c_str(), parsed))) {
    std::fprintf(stderr,
                 "kestrove-company: '%s' is not a unique identifier: its form is "
                 "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}, with hexadecimal digits\n",
                 uid.c_str());
    return false;
  }
  if (there) {
    std::fprintf(stderr, "kestrove-company: a file %s exists already\n", path.c_str());
    return false;
  }
  const std::size_t cut = path.find_last_of('/');
  const std::string folder = cut == std::string::npos ? "." : (cut == 0 ? "/" : path.substr(0, cut));
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "kestrove-company: no folder %s for the company file %s\n", folder.c_str(), path.c_str());
    return false;
  }
  return true;
}

// What the command printed must have reached its reader.
int Finish(int status) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
  std::fprintf(stderr, "kestrove-company: write error: %s\n", std::strerror(errno));
  return status == 0 ? 1 : status;
}

int Run(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  std::string why;
  const std::string uid = command == "create" && argc > 3 ? argv[3] : "";
  if (command == "create" && argc > 4) return Usage();
  if (!MayOpen(command, argv[2], uid)) return command == "create" && !uid.empty() ? 2 : 1;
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

int main(int argc, char** argv) { return Finish(Run(argc, argv)); }
