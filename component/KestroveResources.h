#pragma once
// Resources of Kestrove.so that come from files of the source tree, embedded at build time
// (cmake/EmbedFile.cmake writes their bytes into the generated KestroveResources.cpp).

#include <cstddef>

#include "platform/WinTypes.h"

/// REGISTRY resource of the registration script component/Kestrove.rgs.
constexpr UINT kKestroveRegistryResourceId = 101;
/// String table entry of the module's name, "Kestrove".
constexpr UINT kKestroveNameStringId = 100;

extern const char kKestroveRegistryScript[];
extern const std::size_t kKestroveRegistryScriptSize;
/// Manifest resource 2: execution level asInvoker, no UI access.
extern const char kKestroveManifest[];
extern const std::size_t kKestroveManifestSize;
/// Type library resource 1: the resource form of KestroveTypeLibrary(), written at build time.
extern const char kKestroveTypeLib[];
extern const std::size_t kKestroveTypeLibSize;
