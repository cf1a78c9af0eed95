#pragma once
// HKEY_CLASSES_ROOT, kept in one file shared by every process of the user.
//
// Location: $KESTROVE_REGISTRY when set, else $XDG_STATE_HOME/kestrove/registry.json, else
// ~/.local/state/kestrove/registry.json (the home folder from the user database when HOME is
// unset). A missing file is an empty registry. The registry decides which modules get loaded,
// so a file owned by another user, or writable by its group or others, is refused (checked each
// time the file is read; a change of owner or mode is a change of the file, see below; a process
// that changes its own effective user is judged as the user it was when the file was read).
//
// File format (JSON, UTF-8). Key and value names keep the letter case they were first written
// with and are looked up without regard to ASCII letter case, as on the platform. The default
// value of a key has the empty name; a string is a text value (REG_SZ), an integer in
// [0, 4294967295] a number value (REG_DWORD):
//
//   { "format": "kestrove-registry", "version": 1,
//     "HKCR": { "values": {},
//               "keys": { "Kestrove.NA_Kestrove": { "values": { "": "NA_Kestrove Class" },
//                                                   "keys": { "CLSID": { "values": { "": "{...}" } } } } } } }
//
// Every change is one read-modify-write under an exclusive lock on "<file>.lock", written to a
// temporary file in the same folder and renamed over the old one, so a reader or an interrupted
// writer never sees a half-written registry. A file that cannot be read or parsed gives
// REGDB_E_READREGDB with a message in ComLastErrorMessage() and is never overwritten.
//
// Readers take no lock (a replaced file is seen either old or new, whole) and keep the parsed
// registry in memory: each lookup costs one stat of the file, and the file is read again when
// its identity (device, inode, size, modification and change times to the nanosecond) differs.
// A file changed too recently for its times to tell a later change apart (within one tick of
// the file system's clock, or the same second where the file system keeps whole seconds) is
// re-read and compared on each lookup until that window has passed, so a same-size rewrite in
// place is seen as well.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/WinTypes.h"

constexpr HRESULT HRESULT_ERROR_FILE_NOT_FOUND = MakeHResult(0x80070002u);

/// One value of a key: text or a 32-bit number.
struct RegistryValue {
  enum class Type { String, Dword };
  Type type = Type::String;
  std::string text;
  DWORD number = 0;

  static RegistryValue String(std::string s) { return RegistryValue{Type::String, std::move(s), 0}; }
  static RegistryValue Dword(DWORD n) { return RegistryValue{Type::Dword, {}, n}; }
  bool operator==(const RegistryValue& o) const {
    return type == o.type && (type == Type::String ? text == o.text : number == o.number);
  }
};

/// A key in memory: its values and subkeys, in the order they were written.
/// Paths separate key names with a backslash: "CLSID\\{828E...}\\InprocServer32".
class RegistryKey {
 public:
  std::string name;
  std::vector<std::pair<std::string, RegistryValue>> values;
  std::vector<RegistryKey> subkeys;

  /// The direct subkey `child` (any letter case), or null.
  RegistryKey* Child(std::string_view child);
  const RegistryKey* Child(std::string_view child) const;
  /// The key at `path` below this one ("" is this key), or null when a part is missing.
  RegistryKey* Find(std::string_view path);
  const RegistryKey* Find(std::string_view path) const;
  /// The key at `path`, creating missing parts. Empty parts ("A\\\\B") are skipped.
  RegistryKey& Create(std::string_view path);
  /// Removes the key at `path` with everything below it; false when there was none.
  bool Remove(std::string_view path);

  /// The value `valueName` ("" is the default value), or null.
  const RegistryValue* Value(std::string_view valueName) const;
  void SetValue(std::string_view valueName, RegistryValue value);
  bool RemoveValue(std::string_view valueName);

  bool operator==(const RegistryKey& o) const { return name == o.name && values == o.values && subkeys == o.subkeys; }
};

/// Compares key or value names as the platform does (ASCII letters without case).
bool RegistryNamesEqual(std::string_view a, std::string_view b);

/// Full path of the registry file in use (see above).
std::string RegistryFilePath();

/// One state of HKCR as read from the file; never changed once made.
struct RegistrySnapshot {
  RegistryKey root;
  /// Differs between any two states this process has read (a new file, a new path, a change),
  /// so a caller may key what it derived from `root` on it. Never 0.
  std::uint64_t generation = 0;
};

/// The registry as the file holds it now (an empty tree when the file does not exist), served
/// from memory while the file is unchanged. REGDB_E_READREGDB (with a message) for an unreadable,
/// corrupt or untrusted file; `*out` is then null.
HRESULT RegistryCurrent(std::shared_ptr<const RegistrySnapshot>* out);

/// Reads HKCR into `root` (empty when the file does not exist). REGDB_E_READREGDB for an
/// unreadable or corrupt file; `root` is then left empty.
HRESULT RegistryRead(RegistryKey* root);

/// Runs `change` on the current HKCR and writes the result when `change` succeeds and changed
/// something. Nothing is written when `change` fails (its result is returned), when the file
/// is corrupt (REGDB_E_READREGDB) or when writing fails (REGDB_E_WRITEREGDB; the old file stays).
HRESULT RegistryModify(const std::function<HRESULT(RegistryKey& root)>& change);

/// The text value `valueName` of the key at `path`. HRESULT_ERROR_FILE_NOT_FOUND when the key or
/// value is missing, REGDB_E_INVALIDVALUE when it is a number, REGDB_E_READREGDB as above.
HRESULT RegistryGetString(std::string_view path, std::string_view valueName, std::string* out);

/// The serialised form written to the file (for tests and diagnostics).
std::string RegistrySerialize(const RegistryKey& root);
/// Parses the file form; false with a reason in `error` for text that is not a valid registry.
bool RegistryParse(const std::string& text, RegistryKey* root, std::string* error);
