#pragma once
// The registry file's text: JSON in UTF-8, one line, written without the members a key leaves
// empty. Key and value names keep the letter case they were first written with. The default
// value of a key has the empty name; a string is a text value (REG_SZ), an integer in
// [0, 4294967295] a number value (REG_DWORD):
//
//   {"format":"kestrove-registry","version":1,
//    "HKCR":{"keys":{"Kestrove.NA_Kestrove":{"values":{"":"NA_Kestrove Class"},
//                                            "keys":{"CLSID":{"values":{"":"{...}"}}}}}}}
//
// A text value whose bytes are not UTF-8 (a module path under a folder named in a single-byte
// code page, since file names are bytes here) cannot be a JSON string. It is written as an object
// with one member, the bytes read as Windows-1252 (the platform's ANSI form of the same path),
// and reads back to the same bytes:
//
//   "":{"cp1252":"/opt/café/Kestrove.so"}     for the bytes "/opt/caf\xE9/Kestrove.so"
//
// Names must be UTF-8. Keys are at most 512 levels deep, as on the platform, which also bounds
// every recursive walk of a tree.

#include <cstddef>
#include <string>

#include "platform/com/RegistryKey.h"

/// Deepest key below the hive that the file may hold.
constexpr std::size_t kRegistryMaxDepth = 512;

/// The file form of `root`, ending in a newline; "" with the reason in `error` (when not null)
/// for a tree that cannot be stored: a name that is not UTF-8, or keys nested deeper than 512.
std::string RegistrySerialize(const RegistryKey& root, std::string* error = nullptr);

/// Parses the file form; false with a reason in `error` for text that is not a valid registry
/// (`root` is then unchanged). Linear in the size of the text; never throws or recurses.
bool RegistryParse(const std::string& text, RegistryKey* root, std::string* error);
