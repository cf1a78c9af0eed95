#include "host/ReDirectFile.h"

namespace Util {

TString ReDirectFile::GetRedirectedFileWithSourceInfo(const TString& path, const char*, int) {
  // This host keeps no redirection rules: files go where their writer asked.
  return path;
}

}  // namespace Util
