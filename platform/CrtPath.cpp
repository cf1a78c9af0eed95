// Splitting Windows paths into their parts: text work only, the same on every build.

#include <cctype>
#include <cstring>

#include "platform/CrtFile.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool HasDrive(const char* p) { return std::isalpha(static_cast<unsigned char>(p[0])) != 0 && p[1] == ':'; }

// Copies at most max-1 characters and a NUL into `out` (when it is not null).
void CopyPart(char* out, std::size_t max, const char* from, std::size_t n) {
  if (out == nullptr) return;
  if (n > max - 1) n = max - 1;
  std::memcpy(out, from, n);
  out[n] = '\0';
}

}  // namespace

void CrtSplitPath(const char* path, char* drive, char* dir, char* fname, char* ext) {
  if (path == nullptr) path = "";
  const char* p = path;
  if (HasDrive(p)) {
    CopyPart(drive, CRT_MAX_DRIVE, p, 2);
    p += 2;
  } else {
    CopyPart(drive, CRT_MAX_DRIVE, p, 0);
  }
  const char* lastSep = nullptr;
  const char* lastDot = nullptr;
  for (const char* q = p; *q != '\0'; ++q) {
    if (IsSeparator(*q)) {
      lastSep = q;
      lastDot = nullptr;
    } else if (*q == '.') {
      lastDot = q;
    }
  }
  const char* nameStart = p;
  if (lastSep != nullptr) {
    CopyPart(dir, CRT_MAX_DIR, p, static_cast<std::size_t>(lastSep + 1 - p));
    nameStart = lastSep + 1;
  } else {
    CopyPart(dir, CRT_MAX_DIR, p, 0);
  }
  const char* end = nameStart + std::strlen(nameStart);
  const char* nameEnd = lastDot != nullptr ? lastDot : end;
  CopyPart(fname, CRT_MAX_FNAME, nameStart, static_cast<std::size_t>(nameEnd - nameStart));
  CopyPart(ext, CRT_MAX_EXT, nameEnd, static_cast<std::size_t>(end - nameEnd));
}
