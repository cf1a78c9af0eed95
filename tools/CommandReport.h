#pragma once
// How the kestrove command says that something failed: one line on standard error, starting
// with "kestrove: ", in words that say what to do next. The storage's and the host's codes
// become words here alone.

#include <cstdint>
#include <string>

#include "hostapp/company/CompanyFile.h"
#include "platform/OleAuto.h"

namespace KestroveTool {

/// Exit statuses: done, the operation failed (one line on standard error says why), a wrong
/// option or argument (the message and a usage line).
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

/// "kestrove: WHAT" on standard error; returns kExitFailed.
int Fail(const std::string& what);
/// WHAT with the result as the log writes it (": HRESULT=0x...").
int FailResult(const std::string& what, HRESULT hr);
/// The cause of a failed storage operation on `companyPath`, in words: from the host's result
/// when it names one (HOST_E_READONLY, HOST_E_DISKFULL, HOST_E_BUSY, HOST_E_CORRUPT), else from
/// the file's state ("the company file FILE is read-only", "the disk holding the company file
/// FILE is full"); "" when neither says anything. The one place where storage failures become
/// words.
std::string StorageCause(const std::string& companyPath, HRESULT hr = S_OK);
/// WHAT with the record storage's code (-9995, -9997) in words, the cause when one is seen, the
/// company file's own reason and the log's path. `lockHolder` is the process that holds the
/// record's lock (0: unknown).
int FailStorage(const std::string& what, std::int32_t code, const HostApp::CompanyFile& company, DWORD lockHolder = 0);

/// Says "waiting for another process using FILE" on standard error when the storage work of
/// its lifetime is still waiting for another process's lock a second after it began (a step
/// alone takes milliseconds). Said from inside the wait, on the thread doing the work: the
/// notice of its lifetime is the one every company file of the process uses.
class WaitNotice {
 public:
  explicit WaitNotice(const std::string& companyPath);
  ~WaitNotice();
  WaitNotice(const WaitNotice&) = delete;
  WaitNotice& operator=(const WaitNotice&) = delete;

 private:
  static void SayWaiting(void* self);
  std::string m_companyPath;
  HostApp::CompanyFile::BusyNotice m_notice;
};
/// "kestrove: warning: WHAT" on standard error.
void Warn(const std::string& what);
/// "kestrove: WHAT" on standard error, for what the command did on its own (registered, moved).
void Say(const std::string& what);

}  // namespace KestroveTool
