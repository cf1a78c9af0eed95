#pragma once
// Making a new company file: the schema (the README's "The company file" describes it) and the
// one-step creation that no other process can see half done.

#include <string>

#include "platform/WinTypes.h"

namespace HostApp {

/// Whether a file is at `path`, read as SQLite reads paths (UTF-8) on every platform.
bool CompanyFileExists(const std::string& path);

/// Creates `path` as a whole company file with the unique identifier `uniqueId` (a new random
/// one when empty), in one step: it is built under a temporary name beside it
/// ("PATH-new-<16 hex digits>") and then linked into place, so no process ever opens a half-made
/// company file (an empty file is never taken for a new company), and of two processes creating
/// one file the second finds the first one's. A log and index left at the name by an earlier
/// file are removed first. S_OK made; S_FALSE another process made it first; otherwise the
/// storage result, with the reason in `error`.
HRESULT CreateCompanyFile(const std::string& path, const std::string& uniqueId, std::string* error);

}  // namespace HostApp
