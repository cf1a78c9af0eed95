#include "tools/CommandReport.h"

#include <iostream>

#include "host/CDataFileStorage.h"
#include "logging/CNALogger.h"
#include "tools/CommandText.h"

namespace KestroveTool {

int Fail(const std::string& what) {
  std::cerr << "kestrove: " << what << "\n";
  return kExitFailed;
}

int FailResult(const std::string& what, HRESULT hr) { return Fail(what + ": HRESULT=" + HexResult(hr)); }

int FailStorage(const std::string& what, std::int32_t code) {
  // The storage reports its own codes; the log says which step failed.
  std::string text = what + ": " + std::to_string(code);
  if (code == CDataFileStorage::kLockRefused)
    text += " (the record's lock was not granted)";
  else if (code == CDataFileStorage::kStepFailed)
    text += " (a step failed)";
  const std::string log = CNALogger::LogFilePath();
  if (!log.empty()) text += "; see the log " + log;
  return Fail(text);
}

void Warn(const std::string& what) { std::cerr << "kestrove: warning: " << what << "\n"; }

void Say(const std::string& what) { std::cerr << "kestrove: " << what << "\n"; }

}  // namespace KestroveTool
