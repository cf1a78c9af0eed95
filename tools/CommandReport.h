#pragma once
// How the kestrove command says that something failed: one line on standard error, starting
// with "kestrove: ", in words that say what to do next. The storage's and the host's codes
// become words here alone.

#include <cstdint>
#include <string>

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
/// WHAT with the record storage's code (-9995, -9997) in words and the log's path.
int FailStorage(const std::string& what, std::int32_t code);
/// "kestrove: warning: WHAT" on standard error.
void Warn(const std::string& what);
/// "kestrove: WHAT" on standard error, for what the command did on its own (registered, moved).
void Say(const std::string& what);

}  // namespace KestroveTool
