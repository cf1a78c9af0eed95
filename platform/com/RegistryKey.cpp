/*
 * Holds the registry tree in memory and finds keys and values by name, ignoring ASCII case.
 * Entries stay in the order they were added; from eight on, a key also keeps a hash index from
 * name to position, with linear probing. Lookup chooses between scan and index by the entry count
 * alone, so each append must be followed by IndexLast and each removal must go through EraseAt.
 * Path methods split at backslashes and descend one child at a time.
 */
#include "platform/com/RegistryKey.h"

namespace {

// Below this many entries a key keeps no index: the scan is cheaper than hashing.
constexpr std::size_t kIndexFrom = 8;
// The "not found" position, which no real entry can have.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// Folds A to Z alone, whatever the locale; bytes of non-ASCII characters must match exactly.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// FNV-1a over the folded name, so names equal without case hash alike, then mixed so that the
// low bits (the slot) depend on every character.
std::uint64_t FoldedHash(std::string_view name) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : name) {
    hash ^= static_cast<unsigned char>(LowerAscii(c));
    hash *= 1099511628211ull;
  }
  hash ^= hash >> 33;
  hash *= 0xff51afd7ed558ccdull;
  hash ^= hash >> 33;
  return hash;
}

// These overloads let the index templates serve both subkeys and values.
const std::string& NameOf(const RegistryKey& key) { return key.Name(); }
const std::string& NameOf(const RegistryKey::NamedValue& value) { return value.first; }

using Index = std::vector<std::uint64_t>;

// A slot holds the upper 32 bits of the hash as a tag and position + 1 below them, so 0 can mean
// free: position 0 is stored as 1. The index size must be a power of two for the mask to work, and
// a slot must be free or the probe would not end.
void Place(Index& index, std::uint64_t hash, std::size_t position) {
  const std::size_t mask = index.size() - 1;
  std::size_t at = static_cast<std::size_t>(hash) & mask;
  while (index[at] != 0) at = (at + 1) & mask;
  index[at] = (hash & 0xFFFFFFFF00000000ull) | (static_cast<std::uint64_t>(position) + 1);
}

// Makes the index anew for all entries, with room for as many again.
template <class Entries>
void Rebuild(const Entries& entries, Index& index) {
  index.clear();
  // Falling below the threshold frees the index, as Lookup scans from there on.
  if (entries.size() < kIndexFrom) {
    index.shrink_to_fit();
    return;
  }
  // Eight entries need 32 slots; 17 need at least 68 and get 128.
  std::size_t slots = 16;
  while (slots < entries.size() * 4) slots *= 2;
  index.assign(slots, 0);
  for (std::size_t i = 0; i < entries.size(); ++i) Place(index, FoldedHash(NameOf(entries[i])), i);
}

template <class Entries>
std::size_t Lookup(const Entries& entries, const Index& index, std::string_view name) {
  // Must use the same threshold as Rebuild: with an empty index the mask below would be
  // meaningless.
  if (entries.size() < kIndexFrom) {
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (RegistryNamesEqual(NameOf(entries[i]), name)) return i;
    return kNone;
  }
  const std::uint64_t hash = FoldedHash(name);
  const std::uint64_t tag = hash & 0xFFFFFFFF00000000ull;
  const std::size_t mask = index.size() - 1;
  for (std::size_t at = static_cast<std::size_t>(hash) & mask; index[at] != 0; at = (at + 1) & mask) {
    // Differing tags rule out a slot without touching the name. Equal tags can still belong to
    // different names, hence the full comparison after it.
    if ((index[at] & 0xFFFFFFFF00000000ull) != tag) continue;
    const std::size_t position = static_cast<std::size_t>(index[at] & 0xFFFFFFFFull) - 1;
    if (RegistryNamesEqual(NameOf(entries[position]), name)) return position;
  }
  return kNone;
}

// Records the entry just appended at the back.
template <class Entries>
void IndexLast(const Entries& entries, Index& index) {
  if (entries.size() < kIndexFrom) return;
  // Keeps the index at most half full, so probes meet a free slot. The eighth entry finds it empty
  // and builds it; with 32 slots the 17th entry makes it grow.
  if (entries.size() * 2 > index.size()) return Rebuild(entries, index);
  Place(index, FoldedHash(NameOf(entries.back())), entries.size() - 1);
}

// Removes entry `at`; the positions after it move down by one.
template <class Entries>
void EraseAt(Entries& entries, Index& index, std::size_t at) {
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(at));
  // Positions have shifted and a cleared slot would cut probe chains, so the index is made anew,
  // at the cost of a pass over the entries.
  Rebuild(entries, index);
}

// Splits the first part off a backslash path, skipping empty parts.
std::string_view NextPart(std::string_view& path) {
  while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  // An empty part comes back only at the end of the path, which Find and Create use as their stop
  // sign: \A\\B gives A, B, then empty.
  const std::size_t cut = path.find('\\');
  std::string_view part = path.substr(0, cut);
  path = cut == std::string_view::npos ? std::string_view{} : path.substr(cut);
  return part;
}

}  // namespace

bool RegistryNamesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

std::size_t RegistryKey::FindSubkey(std::string_view child) const { return Lookup(m_subkeys, m_subkeyIndex, child); }

std::size_t RegistryKey::FindValue(std::string_view valueName) const {
  return Lookup(m_values, m_valueIndex, valueName);
}

RegistryKey* RegistryKey::Child(std::string_view child) {
  const std::size_t at = FindSubkey(child);
  return at == kNone ? nullptr : &m_subkeys[at];
}
const RegistryKey* RegistryKey::Child(std::string_view child) const {
  const std::size_t at = FindSubkey(child);
  return at == kNone ? nullptr : &m_subkeys[at];
}

// A path that is empty or all backslashes gives this key itself; a missing part gives null.
RegistryKey* RegistryKey::Find(std::string_view path) {
  RegistryKey* at = this;
  for (std::string_view part = NextPart(path); at != nullptr && !part.empty(); part = NextPart(path))
    at = at->Child(part);
  return at;
}
const RegistryKey* RegistryKey::Find(std::string_view path) const { return const_cast<RegistryKey*>(this)->Find(path); }

// Takes one name, not a path: a backslash in it is not split. Null means the name is already
// present, in whatever letter case.
RegistryKey* RegistryKey::AddSubkey(std::string child) {
  if (FindSubkey(child) != kNone) return nullptr;
  m_subkeys.emplace_back(std::move(child));
  IndexLast(m_subkeys, m_subkeyIndex);
  return &m_subkeys.back();
}

RegistryKey& RegistryKey::Create(std::string_view path) {
  RegistryKey* at = this;
  for (std::string_view part = NextPart(path); !part.empty(); part = NextPart(path)) {
    RegistryKey* next = at->Child(part);
    // AddSubkey cannot return null here, because Child has just failed to find the name. Existing
    // keys keep their stored letter case.
    at = next != nullptr ? next : at->AddSubkey(std::string(part));
  }
  return *at;
}

bool RegistryKey::Remove(std::string_view path) {
  const std::size_t end = path.find_last_not_of('\\');
  if (end == std::string_view::npos) return false;
  path = path.substr(0, end + 1);
  const std::size_t cut = path.find_last_of('\\');
  RegistryKey* parent = cut == std::string_view::npos ? this : Find(path.substr(0, cut));
  const std::string_view leaf = cut == std::string_view::npos ? path : path.substr(cut + 1);
  if (parent == nullptr) return false;
  const std::size_t at = parent->FindSubkey(leaf);
  if (at == kNone) return false;
  EraseAt(parent->m_subkeys, parent->m_subkeyIndex, at);
  return true;
}

const RegistryValue* RegistryKey::Value(std::string_view valueName) const {
  const std::size_t at = FindValue(valueName);
  return at == kNone ? nullptr : &m_values[at].second;
}

void RegistryKey::SetValue(std::string_view valueName, RegistryValue value) {
  const std::size_t at = FindValue(valueName);
  if (at != kNone) {
    // An existing value keeps its place and the letter case of its name, so the index needs no
    // update.
    m_values[at].second = std::move(value);
    return;
  }
  m_values.emplace_back(std::string(valueName), std::move(value));
  IndexLast(m_values, m_valueIndex);
}

// Unlike SetValue, leaves an existing value alone and reports false.
bool RegistryKey::AddValue(std::string valueName, RegistryValue value) {
  if (FindValue(valueName) != kNone) return false;
  m_values.emplace_back(std::move(valueName), std::move(value));
  IndexLast(m_values, m_valueIndex);
  return true;
}

bool RegistryKey::RemoveValue(std::string_view valueName) {
  const std::size_t at = FindValue(valueName);
  if (at == kNone) return false;
  EraseAt(m_values, m_valueIndex, at);
  return true;
}
