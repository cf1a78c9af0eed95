#pragma once
// Code page conversions between single-byte or UTF-8 text and UTF-16, with the platform's calling
// conventions: a source length of -1 means NUL-terminated (the counts then include the NUL), a
// destination length of 0 only measures, and 0 is returned on failure (GetLastError says why).

#include "platform/WinTypes.h"

#ifdef _WIN32
#include "platform/win/CodePage.h"
#else
/// The ANSI code page. Here it is always Windows-1252, never the process locale.
constexpr UINT CP_ACP = 0;
/// The OEM code page; the stand-in treats it as Windows-1252 too (the platform uses 437 or 850).
constexpr UINT CP_OEMCP = 1;
/// The calling thread's ANSI code page: Windows-1252, as CP_ACP.
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_WINDOWS_1252 = 1252;
constexpr UINT CP_UTF8 = 65001;

/// MultiByteToWideChar: fail on bytes that are not valid in the code page (UTF-8 only;
/// every Windows-1252 byte is defined).
constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
/// WideCharToMultiByte: fail on lone surrogates instead of writing U+FFFD (UTF-8 only).
constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;
/// WideCharToMultiByte: no "best fit" lookalikes; the stand-in never uses best fit anyway.
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x00000400;

/// Converts `srcLen` bytes of `src` (or up to and including its NUL when srcLen is -1) from
/// `codePage` to UTF-16 in `dst`. With dstLen 0, `dst` is not touched and the number of UTF-16
/// units needed is returned. Returns the number of units written, or 0 on failure: a bad code page
/// or flags (ERROR_INVALID_FLAGS / ERROR_INVALID_PARAMETER), a too-small dst
/// (ERROR_INSUFFICIENT_BUFFER), or invalid UTF-8 with MB_ERR_INVALID_CHARS
/// (ERROR_NO_UNICODE_TRANSLATION). An empty source (srcLen 0) is a failure, as on the platform.
/// Example: MultiByteToWideChar(CP_ACP, 0, "\x80", 1, buf, 4) writes U+20AC and returns 1.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int srcLen, OLECHAR* dst, int dstLen);

/// Converts UTF-16 to `codePage`. A character the code page lacks becomes `defaultChar`'s first
/// byte ("?" when null) and sets *usedDefault to TRUE; for CP_UTF8 both must be null (else
/// ERROR_INVALID_PARAMETER). Lengths, measuring and failures as for MultiByteToWideChar.
/// Example: WideCharToMultiByte(CP_ACP, 0, u"\u0100", 1, buf, 4, nullptr, &used) writes "?".
int WideCharToMultiByte(UINT codePage, DWORD flags, const OLECHAR* src, int srcLen, char* dst, int dstLen,
                        const char* defaultChar, BOOL* usedDefault);
#endif  // _WIN32
