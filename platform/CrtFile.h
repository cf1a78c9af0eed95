#pragma once
// File access of the C runtime with Windows-form paths. Backslashes become "/" where a path reaches
// the file system; a drive prefix "X:" maps to the drive root (the file system root unless a test
// sets another with CrtSetDriveRoot), and "\\server\share\..." to "<root>/server/share/...".

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

/// Buffer sizes for CrtSplitPath, with the NUL.
constexpr int CRT_MAX_PATH = 260;
constexpr int CRT_MAX_DRIVE = 3;
constexpr int CRT_MAX_DIR = 256;
constexpr int CRT_MAX_FNAME = 256;
constexpr int CRT_MAX_EXT = 256;

/// Attribute bits of CrtFindData::attrib.
constexpr unsigned CRT_A_NORMAL = 0x00;
constexpr unsigned CRT_A_RDONLY = 0x01;
constexpr unsigned CRT_A_SUBDIR = 0x10;

/// Opens a file as fopen does. Modes as the platform's: "r", "w", "a", "r+", "w+", "a+", with "b"
/// for binary and "t" (the default) for text. In text mode a written "\n" becomes "\r\n" and a read
/// "\r\n" becomes "\n". Null on failure. Close with fclose.
FILE* CrtFopen(const char* path, const char* mode);

struct CrtStatInfo {
  std::int64_t size;  ///< bytes
  bool isDirectory;
  std::int64_t modifyTime;  ///< seconds since 1970
};
/// File status: 0 and *out filled, or -1 when the path does not exist (or is null/empty).
int CrtStat(const char* path, CrtStatInfo* out);
/// How many files this process may have open at once (its descriptor limit), at least 1.
int CrtOpenFileLimit();
/// Deletes a file: 0, or -1.
int CrtRemove(const char* path);
/// Renames a file: 0, or -1. Fails when `to` exists, as on the platform.
int CrtRename(const char* from, const char* to);
/// Renames `from` to `to`, replacing `to` in the same step when it exists (the platform's
/// MoveFileEx with MOVEFILE_REPLACE_EXISTING): 0, or -1 with both files as they were. Unlike a
/// delete followed by CrtRename, a failure (on the platform, `from` still open elsewhere) never
/// loses `to`.
int CrtReplaceFile(const char* from, const char* to);
/// The size in bytes of the file behind an open stream (its end; the stream is left there, where
/// an append stream writes anyway), or -1. Counts the bytes on disk, so a text stream's "\r\n"
/// is two.
std::int64_t CrtFileSize(FILE* file);
/// Makes a new folder from `pattern`, a host path ending in "XXXXXX" (mkdtemp's form), whose six
/// letters are replaced by a name no folder had; its path goes to *made. 0, or -1 (no such parent,
/// no right, a pattern not ending so).
int CrtMakeTempFolder(const char* pattern, std::string* made);
/// Creates one folder: 0, or -1 (already there, parent missing, no right).
int CrtMkdir(const char* path);

struct CrtFindData {
  unsigned attrib;          ///< CRT_A_* bits
  std::int64_t timeWrite;   ///< seconds since 1970
  std::int64_t size;        ///< bytes
  char name[CRT_MAX_PATH];  ///< the entry's name only, without the folder
};
/// Starts a folder search: `pattern` is a folder and a name pattern with "*" and "?", as
/// "C:\\A\\*.*". "*.*" matches every name, also names without a dot; a folder search lists "." and
/// ".." too. Returns a handle and fills *out with the first match, or -1 when nothing matches (or
/// the folder does not exist).
std::intptr_t CrtFindFirst(const char* pattern, CrtFindData* out);
/// The next match: 0, or -1 when there is none left.
int CrtFindNext(std::intptr_t handle, CrtFindData* out);
/// Ends a search: 0, or -1 for an unknown handle.
int CrtFindClose(std::intptr_t handle);

/// Splits a Windows path into drive ("C:"), folder ("\\A\\B\\", with its trailing separator), name
/// and extension (".log", with its dot). Any out pointer may be null. Each buffer must have room
/// for the CRT_MAX_* size of its part; a part longer than that is cut to fit, never written past
/// its buffer. Both "\\" and "/" separate.
/// Example: "C:\\Data\\NALog.log" gives "C:", "\\Data\\", "NALog", ".log".
void CrtSplitPath(const char* path, char* drive, char* dir, char* fname, char* ext);

/// The host path that a Windows path names, by the rules above: "C:\\A\\b.txt" gives "/A/b.txt".
std::string CrtNativePath(const char* windowsPath);
/// Test seam: the host folder that drive prefixes map to; nullptr or "" restores the file system
/// root.
void CrtSetDriveRoot(const char* root);
