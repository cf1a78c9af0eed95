#pragma once
// The component's diagnostic log: one entry per failing step, appended to NALog.log in the
// host's log folder, with a size rotation into NAOldLog.log.

#include "platform/WinTypes.h"

/// Class-wide operations only; the state is the module-wide pair of log paths.
///
/// Example:
///   CNALogger::Log("Kestrove:CNA_Kestrove::BuildXML(short, BSTR*)", "Failed to build XML.", hr);
/// appends two lines to the log file:
///   Wed Mar 02 09:15:27 2016
///      Kestrove:CNA_Kestrove::BuildXML(short, BSTR*): Failed to build XML.  HRESULT=0x80004005
class CNALogger {
 public:
  /// Size above which the log file is moved aside before the next entry (bytes).
  static constexpr long kRotateAboveBytes = 50000;
  /// The entry and notice areas, with the terminating zero (bytes).
  static constexpr int kTextArea = 1024;

  virtual ~CNALogger() = default;

  /// Appends one entry: the ctime line of the local time, then three blanks, "context: " when
  /// the switch "ZRSSettings"/"NetworkAdapter.EnableLogContext" is on, the message, two blanks
  /// and "HRESULT=" with the result in hexadecimal ("0x80004005", "0x1", a bare "0").
  /// The entry is cut to 1,023 bytes (still ending in a newline). When the file cannot be opened
  /// the entry is shown in the "Network Adapter" message box instead. Never fails towards the
  /// caller; null texts count as empty.
  static void Log(const char* context, const char* message, HRESULT result);

  /// Appends one line: `entry`, two blanks and the local time in the "%c" form. Same settling,
  /// rotation and notice as Log.
  static void LogText(const char* entry);

  /// The name of a network status result 0x80049000 + n (n from 0 to 29), as
  /// "OENETSTATUS_TIMEOUT" for 0x8004901B; "" for every other result. Never null.
  static const char* GetStatusName(HRESULT result);

  /// Settles both paths from the host's log folder (folder kind 2): "<folder>\NALog.log" and
  /// "<folder>\NAOldLog.log", creating the folder when missing. Without a host or with an empty
  /// folder the log file is ".\NALog.log" and the old-log path stays unset. Never fails.
  static void EnsureLogPaths();

  /// Creates each missing level of the folder part of `path` (the text after the last
  /// separator is ignored). Only backslashes separate the levels that are created; the server
  /// and share of a "\\server\share\" path are never created. Failures are silent.
  static void CreateFolderPath(const char* path);

  /// Moves the log file to the old-log path when it is larger than 50,000 bytes, replacing an
  /// older one in the same step. In the fallback location (".\NALog.log") the file goes to
  /// ".\NAOldLog.log". The size test and the move hold the lock "<log file>.lock" (created
  /// beside the log on the first rotation), so processes sharing the folder move each generation
  /// once. Failures are silent; neither log file is ever harmed. Log and LogText take the size
  /// from the stream they append to and come here only for a log over the threshold.
  static void RotateIfLarge();

  /// The log file path; "" until the first entry (or EnsureLogPaths) settles it.
  static const char* LogFilePath();
  /// The old-log path; "" when unset (always so in the fallback location).
  static const char* OldLogFilePath();

  /// Forgets both paths (module unload, and tests); the next entry settles them again.
  static void ReleasePaths();
};
