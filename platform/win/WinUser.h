#pragma once
// Windows: window lookup and the message box are the platform's (user32). Ours: the message box
// sink (a test captures the box instead of waiting for a click that never comes under a headless
// runner) and stand-in top-level windows, real hidden windows of a given class.

/// Shows the box through the sink when one is set, else through the platform's MessageBoxA. Code
/// above platform/ calls MessageBoxA, which names this here.
int PlatformMessageBoxA(HWND owner, const char* text, const char* caption, UINT type);
#define MessageBoxA PlatformMessageBoxA
using MessageBoxSink = int (*)(HWND owner, const char* text, const char* caption, UINT type);
/// Test seam: capture message boxes; nullptr restores the platform's box.
void SetMessageBoxSink(MessageBoxSink sink);

/// Creates a hidden top-level window of class `className` (registered on first use) and returns
/// its handle, which FindWindowA then finds; the same class again gives the same handle.
HWND RegisterStandInWindow(const char* className);
/// Destroys every stand-in window.
void ClearStandInWindows();
