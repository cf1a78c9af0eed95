#pragma once
// The host utility library's file redirection (libVARiruvoror).

#include "host/TString.h"

namespace Util {

class ReDirectFile {
 public:
  /// The path a file meant for `path` should be written to, given the source file and line
  /// of the writer (diagnostics only). This host writes files where they were asked for:
  /// the path comes back unchanged.
  static TString GetRedirectedFileWithSourceInfo(const TString& path, const char* sourceFile, int line);
};

}  // namespace Util
