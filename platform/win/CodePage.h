#pragma once
// Windows: MultiByteToWideChar and WideCharToMultiByte and the code page constants are the
// platform's own (kernel32). CP_ACP is the system's ANSI code page there, which is Windows-1252
// on the machines the component serves; code that must not depend on it names 1252.

constexpr UINT CP_WINDOWS_1252 = 1252;
