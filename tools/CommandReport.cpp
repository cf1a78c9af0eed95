/*
 * Turns failures into one line on standard error and an exit status. A storage failure takes the
 * longest path: FailStorage adds the storage's code, asks StorageCause for the reason in words,
 * appends the company file's own error and the log's path, and hands the text to Fail.
 * StorageCause prints nothing itself, so callers can build its answer into their own messages.
 * WaitNotice covers the time before any failure: during its lifetime the process-wide busy notice
 * points at it.
 */
#include "tools/CommandReport.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <iostream>

#include "host/CDataFileStorage.h"
#include "host/HostClassIds.h"
#include "logging/CNALogger.h"
#include "platform/NativeFiles.h"
#include "tools/CommandText.h"

namespace fs = std::filesystem;

namespace KestroveTool {

int Fail(const std::string& what) {
  std::cerr << "kestrove: " << what << "\n";
  return kExitFailed;
}

int FailResult(const std::string& what, HRESULT hr) { return Fail(what + ": HRESULT=" + HexResult(hr)); }

std::string StorageCause(const std::string& companyPath, HRESULT hr) {
  // Results that name their cause are answered before the file system is asked, because the file's
  // state may look perfectly normal for them.
  if (hr == HOST_E_READONLY) return "the company file " + companyPath + " is read-only";
  if (hr == HOST_E_DISKFULL) return "the disk holding the company file " + companyPath + " is full";
  if (hr == HOST_E_BUSY)
    return "another process kept the company file " + companyPath + " busy for " +
           std::to_string(HostApp::CompanyFile::kBusyTimeoutMs / 1000) + " s";
  if (hr == HOST_E_CORRUPT) return "the company file " + companyPath + " is damaged";
  // These say what is wrong in their own words.
  if (hr == HOST_E_NOTCOMPANYFILE || hr == HOST_E_NOCOMPANY) return std::string();
  // The result named no cause, so the file's present state is examined. A bare file name has an
  // empty parent path and is looked up in ".".
  const fs::path file(companyPath);
  const std::string folder = file.parent_path().empty() ? std::string(".") : file.parent_path().string();
  // A writer needs the file and its folder (the write-ahead log and its index sit beside it).
  const int fileAccess = NativeWriteAccess(companyPath.c_str());
  if (fileAccess == EROFS) return "the company file " + companyPath + " is read-only (a read-only file system)";
  if (fileAccess == EACCES) return "the company file " + companyPath + " is read-only";
  const int folderAccess = NativeWriteAccess(folder.c_str());
  if (folderAccess == EACCES || folderAccess == EROFS)
    return "the company file " + companyPath + " is read-only (its folder " + folder + " is)";
  std::error_code ec;
  const fs::space_info disk = fs::space(folder, ec);
  // The free space counts only when the query itself succeeded; a failed query leaves the cause
  // unknown.
  if (!ec && disk.available == 0) return "the disk holding the company file " + companyPath + " is full";
  return std::string();
}

int FailStorage(const std::string& what, std::int32_t code, const HostApp::CompanyFile& company, DWORD lockHolder) {
  // The storage reports its own codes; the log says which step failed.
  std::string text = what + ": " + std::to_string(code);
  if (code == CDataFileStorage::kLockRefused) {
    text += lockHolder != 0 ? " (the record's lock is held by process " + std::to_string(lockHolder) + ")"
                            : " (the record's lock was not granted)";
  } else if (code == CDataFileStorage::kStepFailed) {
    const std::string cause = StorageCause(company.Path(), company.LastResult());
    const std::string reason = company.LastError();
    // With no cause and the reason "x" this gives " (a step failed: x)"; with a cause and no
    // reason, the cause stands alone in the brackets.
    text += " (" + (cause.empty() ? std::string("a step failed") : cause) + (reason.empty() ? "" : ": " + reason) + ")";
  }
  const std::string log = CNALogger::LogFilePath();
  if (!log.empty()) text += "; see the log " + log;
  return Fail(text);
}

WaitNotice::WaitNotice(const std::string& companyPath) : m_companyPath(companyPath) {
  // The second is counted from construction, so the object belongs directly before the work it
  // watches.
  m_notice.due = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  m_notice.say = &WaitNotice::SayWaiting;
  // The notice holds a bare pointer to this object, which is why the class cannot be copied: a
  // copy's notice would still point at the first one.
  m_notice.context = this;
  HostApp::CompanyFile::SetBusyNotice(&m_notice);
}

// Cleared before the members go, or a later wait would call into a destroyed object.
WaitNotice::~WaitNotice() { HostApp::CompanyFile::SetBusyNotice(nullptr); }

void WaitNotice::SayWaiting(void* self) {
  Say("waiting for another process using " + static_cast<WaitNotice*>(self)->m_companyPath);
}

void Warn(const std::string& what) { std::cerr << "kestrove: warning: " << what << "\n"; }

void Say(const std::string& what) { std::cerr << "kestrove: " << what << "\n"; }

}  // namespace KestroveTool
