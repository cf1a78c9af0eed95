#include "logging/CNALogger.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "host/FindString.h"
#include "host/HostClassIds.h"
#include "host/IHostAppFolders.h"
#include "host/IHostAppLocator.h"
#include "host/VarnelAccess.h"
#include "platform/CComBSTR.h"
#include "platform/CComPtr.h"
#include "platform/CodePageText.h"
#include "platform/Crt.h"
#include "platform/CrtFile.h"
#include "platform/FileLock.h"
#include "platform/OleAuto.h"
#include "platform/WinUser.h"
#include "platform/com/ComRuntime.h"

namespace {

const char kLogName[] = "NALog.log";
const char kOldLogName[] = "NAOldLog.log";
const char kFallbackLogPath[] = ".\\NALog.log";
const char kFallbackOldLogPath[] = ".\\NAOldLog.log";
// Beside the log: the lock that serialises rotations between processes.
const char kLockSuffix[] = ".lock";
const char kHostWindowClass[] = "TirnFrame";
const char kNoticeCaption[] = "Network Adapter";
// The ctime text with its newline and terminating zero, and the blanks that start an entry line.
constexpr std::size_t kStampLength = 26;
const char kIndent[] = "   ";
constexpr std::size_t kIndentLength = sizeof kIndent - 1;

// Module-wide; set on the first entry after load and released at unload.
std::string g_logPath;
std::string g_oldLogPath;

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

// The host's folder for log files, "" when the host names none or cannot be reached. The path
// is freed, then the folders, application and locator objects are released, in that order.
std::string HostLogFolder() {
  CComPtr<IHostAppLocator> locator;
  if (FAILED(CoCreateInstance(CLSID_HostAppLocator, nullptr, CLSCTX_INPROC_SERVER, IidOf<IHostAppLocator>(),
                              reinterpret_cast<void**>(&locator))) ||
      !locator)
    return std::string();
  CComPtr<IUnknown> application;
  if (FAILED(locator->GetApplication(&application)) || !application) return std::string();
  CComPtr<IHostAppFolders> folders;
  if (FAILED(application.QueryInterface(&folders)) || !folders) return std::string();
  CComBSTR path;
  std::string folder;
  // A folder that does not convert is no folder: the entry goes to the fallback path.
  if (SUCCEEDED(folders->GetFolderPath(hfkLogFiles, &path)) && path)
    CodePageFromOle(CP_ACP, path, static_cast<int>(path.Length()), &folder);
  return folder;
}

// Cuts a formatted text that overran its area so that it still ends with its line feed.
void KeepFinalNewline(char* area, int formatted) {
  if (formatted >= CNALogger::kTextArea) {
    area[CNALogger::kTextArea - 2] = '\n';
    area[CNALogger::kTextArea - 1] = '\0';
  }
}

// The notice of an entry that could not be written; modal, owned by the host's main window.
void ShowNotice(const char* entry) {
  char notice[CNALogger::kTextArea];
  CrtSnprintf(notice, sizeof notice, "Could not open the log file \"%s\"!\nIntended log entry: %s", g_logPath.c_str(),
              entry);
  MessageBoxA(FindWindowA(kHostWindowClass, nullptr), notice, kNoticeCaption, MB_OK);
}

bool PathsSettled() { return !g_logPath.empty(); }

// Opens the log for one entry, after moving it aside when it is over the threshold. The size
// is the size of the stream about to be written, so an entry costs no separate status query, and
// only a log that has grown past the threshold takes the rotation lock.
FILE* OpenForEntry() {
  FILE* file = CrtFopen(g_logPath.c_str(), "a");
  if (file != nullptr && CrtFileSize(file) <= CNALogger::kRotateAboveBytes) return file;
  // On the platform an open file cannot be renamed, so the stream is let go before the move; a
  // log that would not open (read-only, say) may still be moved aside and started afresh.
  if (file != nullptr) std::fclose(file);
  CNALogger::RotateIfLarge();
  return CrtFopen(g_logPath.c_str(), "a");
}

}  // namespace

void CNALogger::Log(const char* context, const char* message, HRESULT result) {
  try {
    if (!PathsSettled()) EnsureLogPaths();

    const bool withContext =
        Varnel::VarnelAccess::GetFeatureParamAsBool("ZRSSettings", "NetworkAdapter.EnableLogContext", nullptr);
    // The platform's long is 32 bits; widen the bit pattern so %#lx prints it unsigned.
    const unsigned long bits = static_cast<std::uint32_t>(result);
    char entry[kTextArea];
    const int length = withContext ? CrtSnprintf(entry, sizeof entry, "%s: %s  HRESULT=%#lx\n", OrEmpty(context),
                                                 OrEmpty(message), bits)
                                   : CrtSnprintf(entry, sizeof entry, "%s  HRESULT=%#lx\n", OrEmpty(message), bits);
    if (length < 0) return;
    KeepFinalNewline(entry, length);

    FILE* file = OpenForEntry();
    if (file == nullptr) {
      ShowNotice(entry);
      return;
    }
    // The "%s   %s" of stamp and entry, put together here and written in one piece.
    // A time without a ctime text leaves the stamp empty (CrtCtime gives "").
    char line[kStampLength + kIndentLength + kTextArea];
    CrtCtime(CrtTime(), line);
    std::size_t used = std::strlen(line);
    std::memcpy(line + used, kIndent, kIndentLength);
    used += kIndentLength;
    const std::size_t entryLength = static_cast<std::size_t>(length < kTextArea ? length : kTextArea - 1);
    std::memcpy(line + used, entry, entryLength);
    std::fwrite(line, 1, used + entryLength, file);
    std::fclose(file);
  } catch (...) {
    // Out of memory while settling the paths: the entry is lost, the caller carries on.
  }
}

void CNALogger::LogText(const char* entry) {
  try {
    if (!PathsSettled()) EnsureLogPaths();
    FILE* file = OpenForEntry();
    if (file == nullptr) {
      ShowNotice(OrEmpty(entry));
      return;
    }
    char when[80] = "";
    std::tm local{};
    if (CrtLocalTime(CrtTime(), &local)) CrtStrftime(when, sizeof when, "%c", &local);
    std::fprintf(file, "%s  %s\n", OrEmpty(entry), when);
    std::fclose(file);
  } catch (...) {
  }
}

const char* CNALogger::GetStatusName(HRESULT result) {
  static const char* const kNames[] = {
      "OENETSTATUS_OK",
      "OENETSTATUS_CANT_INIT",
      "OENETSTATUS_CANT_CONNECT",
      "OENETSTATUS_BAD_URL",
      "OENETSTATUS_CANT_SEND",
      "OENETSTATUS_CANT_GET_SIZE",
      "OENETSTATUS_READ_ERROR",
      "OENETSTATUS_CLOSE_ERROR",
      "OENETSTATUS_CANT_BUILD_REQUEST",
      "OENETSTATUS_CANT_STAGE_REQUEST",
      "OENETSTATUS_CANT_INIT_REQUEST (Perhaps you haven't completed the Internet Connection Setup in Brenvik)",
      "OENETSTATUS_BUFFER_TOO_SHORT",
      "OENETSTATUS_BUFFER_ERROR",
      "OENETSTATUS_CANT_MAKE_TEMP_FILE",
      "OENETSTATUS_HTTP_400",
      "OENETSTATUS_HTTP_500",
      "OENETSTATUS_CANT_ADD_TRUSTED_ROOT",
      "OENETSTATUS_CANT_SET_SSL_INFO",
      "OENETSTATUS_SSL_GENERAL_ERROR",
      "OENETSTATUS_SSL_CONFIG_ERROR",
      "OENETSTATUS_SSL_INTERNAL_ERROR",
      "OENETSTATUS_SSL_CALLBACK_ERROR",
      "OENETSTATUS_SSL_NAME_MISMATCH",
      "OENETSTATUS_SSL_CERTID_MISMATCH",
      "OENETSTATUS_UNSUPPORTED",
      "OENETSTATUS_CANT_ABORT",
      "OENETSTATUS_USER_CANCELLED",
      "OENETSTATUS_TIMEOUT",
      "OENETSTATUS_SERVER_CONFIG",
      "OENETSTATUS_UNKNOWN_ERROR",
  };
  constexpr std::uint32_t kFirst = 0x80049000u;
  const std::uint32_t bits = static_cast<std::uint32_t>(result);
  if (bits < kFirst || bits - kFirst >= sizeof kNames / sizeof kNames[0]) return "";
  return kNames[bits - kFirst];
}

void CNALogger::EnsureLogPaths() {
  try {
    std::string folder = HostLogFolder();
    if (folder.empty()) {
      g_logPath = kFallbackLogPath;
      g_oldLogPath.clear();
      return;
    }
    const char last = folder.back();
    if (last != '\\' && last != '/') folder += '\\';
    CreateFolderPath(folder.c_str());
    g_oldLogPath = folder + kOldLogName;
    g_logPath = folder + kLogName;
  } catch (...) {
    // No memory for the paths: the fallback needs none beyond its literal.
    try {
      g_logPath = kFallbackLogPath;
      g_oldLogPath.clear();
    } catch (...) {
    }
  }
}

void CNALogger::CreateFolderPath(const char* path) {
  if (path == nullptr) return;
  char drive[CRT_MAX_DRIVE];
  char dir[CRT_MAX_DIR];
  CrtSplitPath(path, drive, dir, nullptr, nullptr);
  // Drive and folder rejoined fit the platform's 260-byte path area.
  char folder[CRT_MAX_PATH];
  CrtSnprintf(folder, sizeof folder, "%s%s", drive, dir);
  if (folder[0] == '\0') return;

  char probe[CRT_MAX_PATH + 8];
  CrtFindData found;
  CrtSnprintf(probe, sizeof probe, "%s*.*", folder);
  std::intptr_t search = CrtFindFirst(probe, &found);
  if (search != -1) {
    CrtFindClose(search);
    return;
  }

  const std::size_t folderLength = std::strlen(folder);
  int start = 0;
  if (folder[0] == '\\' && folder[1] == '\\') {
    // "\\server\share\...": begin past the backslash that ends the share name, so the walk
    // never probes or creates the server or the share itself.
    const char* fourth = nullptr;
    const char* at = folder;
    for (int n = 0; n < 4 && at != nullptr; ++n) {
      fourth = Util::FindString(folder, "\\", static_cast<int>(at - folder), Util::CaseSensitive);
      at = fourth != nullptr ? fourth + 1 : nullptr;
    }
    if (fourth != nullptr) start = static_cast<int>(fourth - folder) + 1;
  }
  while (static_cast<std::size_t>(start) < folderLength) {
    const char* next = Util::FindString(folder, "\\", start, Util::CaseSensitive);
    if (next == nullptr) return;
    const int prefixLength = static_cast<int>(next - folder);
    if (prefixLength > 0) {
      char prefix[CRT_MAX_PATH];
      CrtSnprintf(prefix, sizeof prefix, "%.*s", prefixLength, folder);
      CrtSnprintf(probe, sizeof probe, "%s\\*.*", prefix);
      search = CrtFindFirst(probe, &found);
      if (search == -1)
        CrtMkdir(prefix);
      else
        CrtFindClose(search);
    }
    start = prefixLength + 1;
  }
}

void CNALogger::RotateIfLarge() {
  if (!PathsSettled()) return;
  const char* oldPath = g_oldLogPath.c_str();
  if (g_oldLogPath.empty()) {
    // The fallback has no old-log path of its own; keep the older generation beside it so the
    // log stays bounded there too.
    if (g_logPath != kFallbackLogPath) return;
    oldPath = kFallbackOldLogPath;
  }
  try {
    // Processes sharing the folder each see the log over the threshold; without the lock a second
    // one would move the new, nearly empty log over the generation just moved aside. Under the
    // lock the size is asked again, so each generation is moved once and only a full log ever
    // becomes the old one. Without the lock (no right to create it) the log keeps growing, as
    // when the move fails.
    FileLock lock(CrtNativePath((g_logPath + kLockSuffix).c_str()));
    if (!lock.Held()) return;
    CrtStatInfo status{};
    if (CrtStat(g_logPath.c_str(), &status) != 0 || status.size <= kRotateAboveBytes) return;
    // One step that replaces the old log: when the move fails (on the platform, while another
    // process has the log open) the previous generation is still there and the next entry tries
    // again.
    CrtReplaceFile(g_logPath.c_str(), oldPath);
  } catch (...) {
    // No memory for the lock's path: the log grows until the next entry.
  }
}

const char* CNALogger::LogFilePath() { return g_logPath.c_str(); }

const char* CNALogger::OldLogFilePath() { return g_oldLogPath.c_str(); }

void CNALogger::ReleasePaths() {
  std::string().swap(g_logPath);
  std::string().swap(g_oldLogPath);
}
