# Cross build of the 32-bit Windows modules with mingw-w64 (Debian's g++-mingw-w64-i686).
# The posix-thread compilers: the win32 thread model has no std::mutex or std::thread.
# Tests run under Wine through the cross-compiling emulator (scripts/test-windows.sh sets the prefix).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(KESTROVE_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${KESTROVE_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KESTROVE_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KESTROVE_MINGW_PREFIX}-windres)
set(KESTROVE_WIDL ${KESTROVE_MINGW_PREFIX}-widl)

set(CMAKE_FIND_ROOT_PATH /usr/${KESTROVE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every module and program is self-contained: with -static-libgcc/-static-libstdc++ alone the
# posix toolchain still imports libwinpthread-1.dll, which a Wine prefix does not have.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# A DLL exports what its own code defines (the linker exports every symbol of a DLL that names
# none), never the static runtime's or our static libraries' symbols: whatever links two DLLs,
# or a DLL and the same static library, would find them defined twice. ("ALL" would exclude the
# DLL's own objects too, which CMake hands the linker as an archive.)
set(KESTROVE_STATIC_ARCHIVES libgcc.a libgcc_eh.a libstdc++.a libwinpthread.a libpthread.a libmingwex.a libmingw32.a
    libmoldname.a libssp.a libkplatform.a libkcom.a
    libola.a libxml.a liblogging.a libhost.a)
list(JOIN KESTROVE_STATIC_ARCHIVES ":" excluded)
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -Wl,--exclude-libs,${excluded}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -Wl,--exclude-libs,${excluded}")

# Through a wrapper that keeps wine off the reader's pipe (see the script).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../../scripts/wine-run.sh)
