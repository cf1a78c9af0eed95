#pragma once
// Window calls: finding the host's main window and the modal message box. There is no window system
// here: windows exist only as stand-ins that tests register, and the message box goes to a sink.

#include "platform/WinTypes.h"

#ifdef _WIN32
#include "platform/win/WinUser.h"
#else
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

/// The first window of class `className` (a window name, when given, must match too; the
/// stand-in's windows have an empty name), or null. Null unless a test registered a stand-in.
HWND FindWindowA(const char* className, const char* windowName);
/// Registers a stand-in top-level window of that class and returns its handle; registering the same
/// class again gives the same handle.
HWND RegisterStandInWindow(const char* className);
/// Removes every stand-in window.
void ClearStandInWindows();

/// Shows a modal message box and returns the button pressed. Here the box goes to the sink: by
/// default caption and text are written to stderr and IDOK is returned.
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);
using MessageBoxSink = int (*)(HWND owner, const char* text, const char* caption, UINT type);
/// Test seam: capture message boxes; nullptr restores the stderr sink.
void SetMessageBoxSink(MessageBoxSink sink);
#endif  // _WIN32
