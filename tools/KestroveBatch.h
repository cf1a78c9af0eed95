#pragma once
// One request for each of many company files in one process, as a host that syncs many
// companies runs them: each file is made the current company in turn, the files stay open in a
// bounded cache between requests, and a company that fails does not stop the others.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "hostapp/company/CompanyFileCache.h"
#include "tools/AdapterRequest.h"

namespace KestroveTool {

/// The paths of a company list file, one a line, in order: blank lines are skipped and a line
/// may end in CR LF. "-" reads standard input. False with the reason in `why` when the file
/// cannot be read.
bool ReadCompanyList(const std::string& file, std::vector<std::string>* paths, std::string* why);

/// The words after "CoCreateInstance failed" for the runtime's reason `detail`: the reason and a
/// hint to register the modules again, or only "(too many open files)" when that is the reason,
/// since registering again would not help.
std::string AdapterCreationHint(const std::string& detail);

/// The words for a request that failed with `hr` ("BuildXML failed", "CoCreateInstance failed
/// (REASON; kestrove register may help)"): the failing step, the runtime's reason when the
/// adapter could not be made, and the text over the component's limit that an out-of-memory
/// BuildXML on `company` stands for. The same for one request and for each of a batch.
std::string RequestFailureText(const RequestResult& result, HRESULT hr, HostApp::CompanyFile& company);

/// What became of one company of a batch.
struct BatchItem {
  std::string company;   ///< the path as given
  RequestResult result;  ///< the adapter's answers, when `failure` is empty
  std::string failure;   ///< the error line's text ("no company file ...", "BuildXML failed: HRESULT=0x..."), or empty
};

/// Runs one request per path of `companies`, in order, and hands each outcome to `deliver` as
/// soon as it is known. The files are opened through `cache`, which keeps them open for later
/// requests (also of a later batch). Needs COM and the host's class objects to be set up by the
/// caller's process (BatchHost does it); a file that does not exist is a failure, never created.
/// Leaves no current company behind. Returns the number of companies that failed.
std::size_t RunBatch(const std::vector<std::string>& companies, const RequestOptions& options,
                     HostApp::CompanyFileCache& cache, const std::function<void(const BatchItem&)>& deliver);

/// The host process of a batch: COM entered and the host's class objects registered, with no
/// current company; undone in reverse order at the end. Null with the reason when it cannot be
/// set up.
class BatchHost {
 public:
  static std::unique_ptr<BatchHost> Start(HRESULT* hr, std::string* why);
  ~BatchHost();
  BatchHost(const BatchHost&) = delete;
  BatchHost& operator=(const BatchHost&) = delete;

 private:
  BatchHost() = default;
  bool m_comEntered = false;
  bool m_classObjectsRegistered = false;
};

}  // namespace KestroveTool
