#include "tools/KestroveBatch.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "host/HostClassIds.h"
#include "hostapp/company/HostApplication.h"
#include "platform/com/ComRuntime.h"
#include "tools/CommandReport.h"
#include "tools/CommandText.h"

namespace KestroveTool {

namespace {

bool ReadLines(std::istream& in, std::vector<std::string>* paths) {
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) paths->push_back(line);
  }
  return !in.bad();
}

}  // namespace

std::string AdapterCreationHint(const std::string& detail) {
  // A process out of descriptors is told so, not sent to re-register modules that are fine.
  if (detail.find("Too many open files") != std::string::npos) return " (too many open files)";
  return detail.empty() ? std::string() : " (" + detail + "; kestrove register may help)";
}

std::string RequestFailureText(const RequestResult& result, HRESULT hr, HostApp::CompanyFile& company) {
  std::string what = result.failedStep + " failed";
  // The runtime knows why the adapter could not be made (module path, loader message).
  if (result.failedStep == "CoCreateInstance") what += AdapterCreationHint(ComLastErrorMessage());
  // Out of memory is what the component answers for a text it cannot hold; the command can see
  // which one, and names it rather than a bare out-of-memory.
  if (result.failedStep == "BuildXML" && hr == E_OUTOFMEMORY) {
    const std::string cause = TextOverTheComponentLimit(company);
    if (!cause.empty()) what += ": " + cause;
  }
  return what;
}

bool ReadCompanyList(const std::string& file, std::vector<std::string>* paths, std::string* why) {
  paths->clear();
  if (file == "-") {
    if (ReadLines(std::cin, paths)) return true;
    *why = "cannot read the company list from standard input";
    return false;
  }
  errno = 0;
  std::ifstream in(file);
  if (!in || !ReadLines(in, paths)) {
    // The reason (no such file, no permission) tells the user what to do next.
    const int error = errno;
    *why = "cannot read the company list " + file + (error != 0 ? std::string(": ") + std::strerror(error) : "");
    return false;
  }
  return true;
}

std::size_t RunBatch(const std::vector<std::string>& companies, const RequestOptions& options,
                     HostApp::CompanyFileCache& cache, const std::function<void(const BatchItem&)>& deliver) {
  std::size_t failed = 0;
  for (const std::string& path : companies) {
    BatchItem item;
    item.company = path;
    std::error_code ec;
    std::shared_ptr<HostApp::CompanyFile> company;
    std::string why;
    if (!std::filesystem::exists(path, ec)) {
      // As for a single request: only the default file is made on first use.
      item.failure = "no company file " + path + "; create one with: kestrove company create " + path;
    } else if (HRESULT hr = HOST_E_STORAGE; !(company = cache.Open(path, &why, &hr))) {
      // In the words a single request uses for the same file.
      const std::string cause = StorageCause(path, hr);
      item.failure = (cause.empty() ? why : cause + " (" + why + ")") + ": HRESULT=" + HexResult(hr);
    } else {
      HostApp::SetCurrentCompany(company);
      const HRESULT built = BuildRequest(options, &item.result);
      if (FAILED(built))
        item.failure = path + ": " + RequestFailureText(item.result, built, *company) + ": HRESULT=" + HexResult(built);
    }
    if (!item.failure.empty()) ++failed;
    deliver(item);
  }
  HostApp::SetCurrentCompany(nullptr);
  return failed;
}

std::unique_ptr<BatchHost> BatchHost::Start(HRESULT* hr, std::string* why) {
  std::unique_ptr<BatchHost> host(new BatchHost());
  *hr = CoInitialize(nullptr);
  if (FAILED(*hr)) {
    *why = "cannot enter COM";
    return nullptr;
  }
  host->m_comEntered = true;
  *hr = HostApp::RegisterHostClassObjects();
  if (FAILED(*hr)) {
    *why = "cannot register the host's class objects";
    return nullptr;
  }
  host->m_classObjectsRegistered = true;
  return host;
}

BatchHost::~BatchHost() {
  if (m_classObjectsRegistered) HostApp::RevokeHostClassObjects();
  HostApp::SetCurrentCompany(nullptr);
  if (m_comEntered) CoUninitialize();
}

}  // namespace KestroveTool
