#pragma once
// The registrar: runs a registration script against HKCR (see Registry.h).
//
// Script syntax:
//   HKCR                                     hive; HKEY_CLASSES_ROOT is the same, no other hive
//   {                                        is kept in our registry
//     [NoRemove|ForceRemove|Delete] Name [= s 'text' | = d 'number'] [{ ...body... }]
//   }
// where a body holds further keys and named values `val Name = s 'text'`. A name is a word
// or a quoted text ('it''s' for an apostrophe); "%NAME%" in names and texts is replaced from the
// replacement list and "%%" is a percent sign.
//
// Registration: a ForceRemove key is deleted with everything below it and written again; other
// keys are created when missing; default and named values are set; a Delete key is deleted.
// Unregistration: a ForceRemove key is deleted with everything below it; a NoRemove key is kept
// and its body unregistered; any other key has its body unregistered and is deleted when no
// subkey is left below it; a named value of the script is deleted.
//
// The script is parsed completely before the registry is touched, and the whole run is one
// registry change: a syntax error, an unknown replacement or an unreadable registry leaves the
// registry as it was. Failures return a failure result with a message in ComLastErrorMessage().

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/com/Registry.h"

using RegistrarReplacements = std::vector<std::pair<std::string, std::string>>;

/// Runs `script` on the registry file. `doRegister` false unregisters. S_OK, or
/// DISP_E_EXCEPTION for a script that does not parse (as the platform's registrar answers),
/// REGDB_E_READREGDB/REGDB_E_WRITEREGDB from the registry.
HRESULT RegistrarRun(std::string_view script, bool doRegister, const RegistrarReplacements& replacements);

/// Runs `script` on the tree `root` in memory (the same rules, no file). On failure `root` is
/// unchanged and `error` says why.
HRESULT RegistrarApply(std::string_view script, bool doRegister, const RegistrarReplacements& replacements,
                       RegistryKey& root, std::string* error);
