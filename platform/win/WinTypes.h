#pragma once
// Windows: the platform's own scalar types, result codes and calling conventions, from its headers.
// What the stand-in adds on top of them (MakeHResult, OLESTR for char16_t) is given here too, so
// code above platform/ reads the same on both.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// The automation and COM declarations that WIN32_LEAN_AND_MEAN leaves out.
#include <ole2.h>
#include <oleauto.h>

#include <cstddef>
#include <cstdint>

/// HRESULT literal from its 32-bit pattern (0x80004005 and friends).
constexpr HRESULT MakeHResult(std::uint32_t bits) { return static_cast<HRESULT>(bits); }

static_assert(sizeof(LONG) == 4 && sizeof(ULONG) == 4 && sizeof(DWORD) == 4, "LONG/DWORD are 32-bit");
static_assert(sizeof(OLECHAR) == 2, "OLECHAR is UTF-16");
static_assert(sizeof(void*) == 4, "the component is a 32-bit module");
