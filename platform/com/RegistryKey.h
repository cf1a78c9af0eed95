#pragma once
// One key of HKCR in memory: its values and subkeys in the order they were written, found by
// name without regard to ASCII letter case, as on the platform.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/WinTypes.h"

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

/// Compares key or value names as the platform does (ASCII letters without case).
bool RegistryNamesEqual(std::string_view a, std::string_view b);

/// A key and everything below it. Paths separate key names with a backslash:
/// "CLSID\\{828E...}\\InprocServer32". Finding a name costs the same for 10 siblings as for
/// 80,000 (a hash of the folded names once a key has more than a few), so reading a file is
/// linear in its size.
///
/// Example:
///   RegistryKey root;
///   root.Create("CLSID\\{ABC}\\InprocServer32").SetValue("", RegistryValue::String("/x.so"));
///   root.Find("clsid\\{abc}\\inprocserver32")->Value("")->text  // "/x.so"
class RegistryKey {
 public:
  using NamedValue = std::pair<std::string, RegistryValue>;

  RegistryKey() = default;
  explicit RegistryKey(std::string name) : m_name(std::move(name)) {}

  /// The name as first written ("" for the hive).
  const std::string& Name() const { return m_name; }
  /// Values and subkeys in the order they were first written.
  const std::vector<NamedValue>& Values() const { return m_values; }
  const std::vector<RegistryKey>& Subkeys() const { return m_subkeys; }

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
  /// Appends the direct subkey `child`; null when a subkey of that name (any case) exists.
  /// `child` must be a valid name (not empty, no backslash).
  RegistryKey* AddSubkey(std::string child);

  /// The value `valueName` ("" is the default value), or null.
  const RegistryValue* Value(std::string_view valueName) const;
  void SetValue(std::string_view valueName, RegistryValue value);
  bool RemoveValue(std::string_view valueName);
  /// Appends a value; false (nothing added) when one of that name (any case) exists.
  bool AddValue(std::string valueName, RegistryValue value);

  /// The same names, values and subkeys in the same order (names compared exactly).
  bool operator==(const RegistryKey& o) const {
    return m_name == o.m_name && m_values == o.m_values && m_subkeys == o.m_subkeys;
  }
  bool operator!=(const RegistryKey& o) const { return !(*this == o); }

 private:
  // Positions by the hash of the folded name, open addressing at most half full: each slot holds
  // the hash's high 32 bits and the position + 1 (0 is an empty slot). Kept only for keys with
  // more than a few entries, where a scan would cost more than the hash.
  using Index = std::vector<std::uint64_t>;

  std::string m_name;
  std::vector<NamedValue> m_values;
  std::vector<RegistryKey> m_subkeys;
  Index m_valueIndex;
  Index m_subkeyIndex;

  std::size_t FindSubkey(std::string_view child) const;
  std::size_t FindValue(std::string_view valueName) const;
};
