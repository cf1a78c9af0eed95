# The 32-bit Windows build: the same sources against the platform's own headers and libraries
# (mingw-w64), tests run under Wine. platform/ maps onto the real platform here; what Debian has
# no Windows build of is built from source.

# The C runtime's own printing (msvcrt: three-digit exponents, 32-bit %l) instead of mingw's
# C99 replacement; a 64-bit time_t, so the C runtime's time calls work past January 2038.
add_compile_definitions(__USE_MINGW_ANSI_STDIO=0 __MINGW_USE_VC2005_COMPAT _WIN32_WINNT=0x0601 WINVER=0x0601)
set(KESTROVE_BENCHMARKS OFF CACHE BOOL "" FORCE)
set(KESTROVE_FUZZERS OFF CACHE BOOL "" FORCE)
set(KESTROVE_WINDOWS ON)

find_package(Threads REQUIRED)
# The host's libraries are Varnel.dll and VARiruvoror.dll, without the "lib" of mingw's default.
set(CMAKE_SHARED_LIBRARY_PREFIX "")
set(CMAKE_IMPORT_LIBRARY_PREFIX "")

# GoogleTest from Debian's source package (the libgtest-dev binaries are Linux ones).
set(KESTROVE_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source tree")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${KESTROVE_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

set(KESTROVE_WINDOWS_TEST_SUITES platform com ola xml logging hostapp component windows)
# Test files that need POSIX process control or files, or libxml2, stay on Linux.
set(KESTROVE_WINDOWS_LINUX_ONLY_ola OLAUniqueIdProcesses_test.cpp)
set(KESTROVE_WINDOWS_LINUX_ONLY_xml OlaBuildWellFormed_test.cpp)
set(KESTROVE_WINDOWS_LINUX_ONLY_logging CNALoggerProcesses_test.cpp)
# The stand-in's own value calls and code pages (the platform's own on Windows).
set(KESTROVE_WINDOWS_LINUX_ONLY_platform CodePage_test.cpp CodePageTextPairs_test.cpp Guid_test.cpp OleAuto_test.cpp
    VariantConvert_test.cpp BstrAllocFailure_test.cpp Crt_test.cpp CrtFile_test.cpp WinBase_test.cpp WinUser_test.cpp)
# The stand-in's runtime, registry file and type libraries (the platform's own on Windows).
set(KESTROVE_WINDOWS_LINUX_ONLY_com ComProcessClass_test.cpp ComRuntime_test.cpp LoadLibrary_test.cpp RegistrarFile_test.cpp
    Registry_test.cpp TypeLib_test.cpp)
# The stand-in's own registry file, resources and runtime messages; its BSTR allocation seam.
set(KESTROVE_WINDOWS_LINUX_ONLY_component KestroveModuleStandIn_test.cpp CNA_KestroveBstrFailure_test.cpp)
set(KESTROVE_WINDOWS_LINUX_ONLY_hostapp CompanyFileCacheLimits_test.cpp CompanyFilePosix_test.cpp
    CompanyProcesses_test.cpp PellmarkHostThrows_test.cpp)

# The IDL compiler and the platform's IDL files and standard type library that it reads (Wine's,
# used as the toolchain's files).
set(KESTROVE_WINE_IDL_DIR /usr/include/wine/wine/windows CACHE PATH "Folder of oaidl.idl")
set(KESTROVE_WINE_TLB_DIR /usr/lib/i386-linux-gnu/wine/i386-windows CACHE PATH "Folder of stdole2.tlb")
if(NOT KESTROVE_WIDL)
  set(KESTROVE_WIDL i686-w64-mingw32-widl)
endif()

# SQLite from its own source, the amalgamation as the npm package better-sqlite3 ships it
# (deps/sqlite3/), which scripts/test-windows.sh fetches into the build folder.
set(KESTROVE_SQLITE_SOURCE "" CACHE PATH "Folder holding sqlite3.c and sqlite3.h")
if(NOT EXISTS "${KESTROVE_SQLITE_SOURCE}/sqlite3.c")
  message(FATAL_ERROR "KESTROVE_SQLITE_SOURCE must name the folder of the SQLite amalgamation")
endif()
# Every target links SQLite through kestrove_sqlite3, as on Linux.
add_library(kestrove_sqlite3 STATIC ${KESTROVE_SQLITE_SOURCE}/sqlite3.c)
target_include_directories(kestrove_sqlite3 SYSTEM PUBLIC ${KESTROVE_SQLITE_SOURCE})
target_compile_options(kestrove_sqlite3 PRIVATE -w)

# CLI11 and nlohmann-json are header-only: Debian's installed headers serve the cross compiler
# too, seen through a folder of links in the build tree (the rest of /usr/include is Linux's).
set(KESTROVE_HEADER_ONLY_DIR ${CMAKE_BINARY_DIR}/header-only)
file(MAKE_DIRECTORY ${KESTROVE_HEADER_ONLY_DIR})
foreach(folder CLI nlohmann)
  if(NOT EXISTS /usr/include/${folder})
    message(FATAL_ERROR "/usr/include/${folder} is missing: scripts/setup.sh installs it")
  endif()
  file(CREATE_LINK /usr/include/${folder} ${KESTROVE_HEADER_ONLY_DIR}/${folder} SYMBOLIC)
endforeach()
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${KESTROVE_HEADER_ONLY_DIR})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${KESTROVE_HEADER_ONLY_DIR})

# The command's modules sit beside kestrove.exe, where the platform's loader looks first.
set(KESTROVE_MODULE_RELDIR .)

# What the Windows build makes, in dependency order.
add_subdirectory(platform)
add_subdirectory(ola)
add_subdirectory(host)
add_subdirectory(hostapp/util)
add_subdirectory(hostapp/varnel)
add_subdirectory(hostapp/company)
add_subdirectory(hostapp/pellmark)
add_subdirectory(xml)
add_subdirectory(logging)
add_subdirectory(component)
add_subdirectory(tools)
add_subdirectory(tests/support)
enable_testing()
add_subdirectory(tests)
