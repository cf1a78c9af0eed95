// The configuration service: one process-wide settings table, read from the INI file once and
// answered from memory afterwards.

#include "host/VarnelAccess.h"
#include "hostapp/varnel/VarnelSettings.h"

#include "hostapp/varnel/IniReader.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Varnel {
namespace {

constexpr const char* kUrlSection = "URLs";
constexpr const char* kHostSection = "Host";
constexpr const char* kLogFolderKey = "LogFolder";

unsigned char FoldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

int CompareNoCase(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = FoldAscii(static_cast<unsigned char>(a[i]));
    const unsigned char y = FoldAscii(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool EqualsNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareNoCase(a, b) == 0; }

// Transparent comparators, so a lookup compares the caller's texts in place and allocates nothing.
struct NameLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return CompareNoCase(a, b) < 0; }
};

bool SameName(std::string_view stored, std::string_view asked) {
  // Callers nearly always spell a name as it was stored: try the plain compare first.
  return stored.size() == asked.size() &&
         (std::memcmp(stored.data(), asked.data(), stored.size()) == 0 || CompareNoCase(stored, asked) == 0);
}

/// The switches, in a vector sorted by a cheap hash of both names: a lookup (asked for every
/// indented XML line) is a binary search over integers and one compare of the names, with no
/// allocation.
class SwitchTable {
 public:
  void Set(std::string_view section, std::string_view key, bool on) {
    if (bool* found = FindEntry(section, key)) {
      *found = on;
      return;
    }
    const std::uint32_t hash = Hash(section, key);
    const auto at = std::upper_bound(entries_.begin(), entries_.end(), hash,
                                     [](std::uint32_t h, const Entry& e) { return h < e.hash; });
    entries_.insert(at, Entry{hash, std::string(section), std::string(key), on});
  }

  const bool* Find(std::string_view section, std::string_view key) const {
    return const_cast<SwitchTable*>(this)->FindEntry(section, key);
  }

 private:
  struct Entry {
    std::uint32_t hash;
    std::string section;
    std::string key;
    bool on;
  };

  // Lengths and three case-folded bytes of each name; names only need to spread, the compare
  // decides.
  static std::uint32_t Hash(std::string_view section, std::string_view key) {
    std::uint32_t h = 2166136261u;
    for (std::string_view name : {section, key}) {
      h = (h ^ static_cast<std::uint32_t>(name.size())) * 16777619u;
      if (name.empty()) continue;
      for (std::size_t at : {std::size_t{0}, name.size() / 2, name.size() - 1})
        h = (h ^ FoldAscii(static_cast<unsigned char>(name[at]))) * 16777619u;
    }
    return h;
  }

  bool* FindEntry(std::string_view section, std::string_view key) {
    const std::uint32_t hash = Hash(section, key);
    auto it = std::lower_bound(entries_.begin(), entries_.end(), hash,
                               [](const Entry& e, std::uint32_t h) { return e.hash < h; });
    for (; it != entries_.end() && it->hash == hash; ++it) {
      if (SameName(it->key, key) && SameName(it->section, section)) return &it->on;
    }
    return nullptr;
  }

  std::vector<Entry> entries_;
};

struct Settings {
  std::map<std::string, std::string, NameLess> urls;
  SwitchTable switches;
  std::string logFolder;

  void SetSwitch(std::string_view section, std::string_view key, bool on) { switches.Set(section, key, on); }

  void SetUrl(std::string_view key, std::string_view value) {
    const auto found = urls.find(key);
    if (found != urls.end())
      found->second.assign(value);
    else
      urls.emplace(std::string(key), std::string(value));
  }
};

Settings BuiltInDefaults() {
  Settings s;
  s.urls.emplace("KES.UploadURL", "https://kes.example.com/recon/upload");
  s.SetSwitch("ZRSSettings", "NetworkAdapter.EnableLogContext", true);
  s.SetSwitch("ZRSSettings", "NetworkAdapter.IndentXML", true);
  return s;
}

/// Reads a boolean spelling; false when `text` is not one.
bool ParseBool(std::string_view text, bool* value) {
  static constexpr std::pair<const char*, bool> kSpellings[] = {
      {"true", true},   {"1", true},  {"yes", true}, {"on", true},
      {"false", false}, {"0", false}, {"no", false}, {"off", false},
  };
  for (const auto& spelling : kSpellings) {
    if (EqualsNoCase(text, spelling.first)) {
      *value = spelling.second;
      return true;
    }
  }
  return false;
}

// One parse of a settings file: the settings it gives, and what it saw where.
struct Parse {
  Settings settings = BuiltInDefaults();
  SettingsFileReport* report = nullptr;
  int line = 0;  // the line of the entry at hand
};

void Fault(Parse& p, const char* section, const char* name, std::string why) {
  if (p.report == nullptr || p.report->errorLine != 0) return;
  p.report->errorLine = p.line;
  p.report->errorSection = section;
  p.report->errorKey = name;
  p.report->error = std::move(why);
}

int OnIniEntry(void* user, int line, const char* section, const char* name, const char* value) {
  Parse& p = *static_cast<Parse*>(user);
  p.line = line;
  Settings& s = p.settings;
  if (p.report != nullptr) p.report->entries.push_back({section, name, p.line});
  const std::string_view sectionName(section);
  if (sectionName.empty()) {
    Fault(p, section, name, std::string("'") + name + "' stands before any [section]");
    return 0;
  }
  if (EqualsNoCase(sectionName, kUrlSection)) {
    s.SetUrl(name, value);
    return 1;
  }
  if (EqualsNoCase(sectionName, kHostSection)) {
    if (EqualsNoCase(name, kLogFolderKey)) s.logFolder = value;
    return 1;
  }
  bool on = false;
  if (!ParseBool(value, &on)) {
    Fault(p, section, name,
          std::string("'") + value + "' is not a switch value (on/off, true/false, yes/no, 1/0) for " + name + " in [" +
              section + "]");
    return 0;
  }
  s.SetSwitch(sectionName, name, on);
  return 1;
}

/// Built-in defaults overlaid by the file; false when the file is unreadable or invalid.
bool ReadSettingsFile(const char* path, Settings* out, SettingsFileReport* report = nullptr) {
  if (path == nullptr) return false;
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    if (report != nullptr) {
      report->errorLine = -1;
      report->error = std::strerror(errno);
    }
    return false;
  }
  Parse parse;
  parse.report = report;
  const int result = IniParseFileLines(file, &OnIniEntry, &parse);
  std::fclose(file);
  if (result != 0) {
    // The reader's first line in error is a malformed one (neither an entry nor a heading)
    // unless an entry found wrong came first.
    if (report != nullptr && (report->errorLine == 0 || result < report->errorLine)) {
      report->errorLine = result;
      report->errorSection.clear();
      report->errorKey.clear();
      report->error = "not a 'key = value' line or a [section] heading";
    }
    return false;
  }
  *out = std::move(parse.settings);
  return true;
}

struct Store {
  std::shared_mutex mutex;
  Settings settings;
};

// Built on the first use; never destroyed, so late callers at exit still get answers. The file
// named by the environment is read then, unless that first use is LoadFile, whose own file
// replaces it at once: the settings are read once either way.
Store& TheStore(bool readEnvironment = true) {
  static Store* store = [readEnvironment] {
    auto* s = new Store();
    s->settings = BuiltInDefaults();
    const char* path = readEnvironment ? std::getenv(VarnelSettings::kFileVariable) : nullptr;
    if (path != nullptr && *path != '\0') ReadSettingsFile(path, &s->settings);
    return s;
  }();
  return *store;
}

}  // namespace

Util::TString VarnelAccess::GetURLAddress(const char* key) {
  if (key == nullptr) return Util::TString();
  Store& store = TheStore();
  std::shared_lock<std::shared_mutex> lock(store.mutex);
  const auto found = store.settings.urls.find(std::string_view(key));
  if (found == store.settings.urls.end()) return Util::TString();
  return Util::TString(found->second.data(), found->second.size());
}

bool VarnelAccess::GetFeatureParamAsBool(const char* section, const char* key, const char* third) {
  if (section == nullptr || key == nullptr) return false;
  {
    Store& store = TheStore();
    std::shared_lock<std::shared_mutex> lock(store.mutex);
    if (const bool* on = store.settings.switches.Find(section, key)) return *on;
  }
  bool fallback = false;
  if (third != nullptr && ParseBool(third, &fallback)) return fallback;
  return false;
}

void VarnelSettings::SetURL(const char* key, const char* value) {
  if (key == nullptr) return;
  Store& store = TheStore();
  std::unique_lock<std::shared_mutex> lock(store.mutex);
  store.settings.SetUrl(key, value != nullptr ? value : "");
}

void VarnelSettings::SetSwitch(const char* section, const char* key, bool on) {
  if (section == nullptr || key == nullptr) return;
  Store& store = TheStore();
  std::unique_lock<std::shared_mutex> lock(store.mutex);
  store.settings.SetSwitch(section, key, on);
}

void VarnelSettings::Reset() {
  Settings defaults = BuiltInDefaults();
  Store& store = TheStore();
  std::unique_lock<std::shared_mutex> lock(store.mutex);
  store.settings = std::move(defaults);
}

bool VarnelSettings::LoadFile(const char* path) { return LoadFile(path, nullptr); }

bool VarnelSettings::LoadFile(const char* path, SettingsFileReport* report) {
  // Parse outside the lock: readers keep the old settings until the new ones are complete.
  Settings loaded;
  if (!ReadSettingsFile(path, &loaded, report)) return false;
  Store& store = TheStore(false);
  std::unique_lock<std::shared_mutex> lock(store.mutex);
  store.settings = std::move(loaded);
  return true;
}

std::string VarnelSettings::LogFolder() {
  Store& store = TheStore();
  std::shared_lock<std::shared_mutex> lock(store.mutex);
  return store.settings.logFolder;
}

void VarnelSettings::SetLogFolder(const char* text) {
  Store& store = TheStore();
  std::unique_lock<std::shared_mutex> lock(store.mutex);
  store.settings.logFolder = text != nullptr ? text : "";
}

}  // namespace Varnel
