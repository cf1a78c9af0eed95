// The configuration service: one process-wide settings table, read from the INI file once and
// answered from memory afterwards.

#include "host/VarnelAccess.h"
#include "hostapp/varnel/VarnelSettings.h"

#include <ini.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>

namespace Varnel {
namespace {

constexpr const char* kUrlSection = "URLs";
constexpr const char* kHostSection = "Host";
constexpr const char* kLogFolderKey = "LogFolder";

unsigned char FoldAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

int CompareNoCase(std::string_view a, std::string_view b)
{
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = FoldAscii(static_cast<unsigned char>(a[i]));
        const unsigned char y = FoldAscii(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

// Transparent comparators, so a lookup compares the caller's texts in place and allocates nothing.
struct NameLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return CompareNoCase(a, b) < 0; }
};

using SwitchName = std::pair<std::string_view, std::string_view>;

struct SwitchKey {
    std::string section;
    std::string key;
    SwitchName View() const { return {section, key}; }
};

struct SwitchLess {
    using is_transparent = void;
    static bool Less(SwitchName a, SwitchName b)
    {
        const int bySection = CompareNoCase(a.first, b.first);
        return bySection != 0 ? bySection < 0 : CompareNoCase(a.second, b.second) < 0;
    }
    bool operator()(const SwitchKey& a, const SwitchKey& b) const { return Less(a.View(), b.View()); }
    bool operator()(const SwitchKey& a, SwitchName b) const { return Less(a.View(), b); }
    bool operator()(SwitchName a, const SwitchKey& b) const { return Less(a, b.View()); }
};

struct Settings {
    std::map<std::string, std::string, NameLess> urls;
    std::map<SwitchKey, bool, SwitchLess> switches;
    std::string logFolder;

    void SetSwitch(std::string_view section, std::string_view key, bool on)
    {
        const auto found = switches.find(SwitchName(section, key));
        if (found != switches.end())
            found->second = on;
        else
            switches.emplace(SwitchKey{std::string(section), std::string(key)}, on);
    }

    void SetUrl(std::string_view key, std::string_view value)
    {
        const auto found = urls.find(key);
        if (found != urls.end())
            found->second.assign(value);
        else
            urls.emplace(std::string(key), std::string(value));
    }
};

Settings BuiltInDefaults()
{
    Settings s;
    s.urls.emplace("KES.UploadURL", "https://kes.example.com/recon/upload");
    s.SetSwitch("ZRSSettings", "NetworkAdapter.EnableLogContext", true);
    s.SetSwitch("ZRSSettings", "NetworkAdapter.IndentXML", true);
    return s;
}

/// Reads a boolean spelling; false when `text` is not one.
bool ParseBool(std::string_view text, bool* value)
{
    static constexpr std::pair<const char*, bool> kSpellings[] = {
        {"true", true}, {"1", true},  {"yes", true}, {"on", true},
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

int OnIniEntry(void* user, const char* section, const char* name, const char* value)
{
    Settings& s = *static_cast<Settings*>(user);
    const std::string_view sectionName(section);
    if (sectionName.empty())
        return 0;
    if (EqualsNoCase(sectionName, kUrlSection)) {
        s.SetUrl(name, value);
        return 1;
    }
    if (EqualsNoCase(sectionName, kHostSection)) {
        if (EqualsNoCase(name, kLogFolderKey))
            s.logFolder = value;
        return 1;
    }
    bool on = false;
    if (!ParseBool(value, &on))
        return 0;
    s.SetSwitch(sectionName, name, on);
    return 1;
}

/// Built-in defaults overlaid by the file; false when the file is unreadable or invalid.
bool ReadSettingsFile(const char* path, Settings* out)
{
    Settings loaded = BuiltInDefaults();
    if (path == nullptr || ini_parse(path, &OnIniEntry, &loaded) != 0)
        return false;
    *out = std::move(loaded);
    return true;
}

struct Store {
    std::shared_mutex mutex;
    Settings settings;
};

Store& TheStore()
{
    // Built on the first question; never destroyed, so late callers at exit still get answers.
    static Store* store = [] {
        auto* s = new Store();
        s->settings = BuiltInDefaults();
        const char* path = std::getenv(VarnelSettings::kFileVariable);
        if (path != nullptr && *path != '\0')
            ReadSettingsFile(path, &s->settings);
        return s;
    }();
    return *store;
}

} // namespace

Util::TString VarnelAccess::GetURLAddress(const char* key)
{
    if (key == nullptr)
        return Util::TString();
    Store& store = TheStore();
    std::shared_lock<std::shared_mutex> lock(store.mutex);
    const auto found = store.settings.urls.find(std::string_view(key));
    if (found == store.settings.urls.end())
        return Util::TString();
    return Util::TString(found->second.data(), found->second.size());
}

bool VarnelAccess::GetFeatureParamAsBool(const char* section, const char* key, const char* third)
{
    if (section == nullptr || key == nullptr)
        return false;
    {
        Store& store = TheStore();
        std::shared_lock<std::shared_mutex> lock(store.mutex);
        const auto& switches = store.settings.switches;
        const auto found = switches.find(SwitchName(section, key));
        if (found != switches.end())
            return found->second;
    }
    bool fallback = false;
    if (third != nullptr && ParseBool(third, &fallback))
        return fallback;
    return false;
}

void VarnelSettings::SetURL(const char* key, const char* value)
{
    if (key == nullptr)
        return;
    Store& store = TheStore();
    std::unique_lock<std::shared_mutex> lock(store.mutex);
    store.settings.SetUrl(key, value != nullptr ? value : "");
}

void VarnelSettings::SetSwitch(const char* section, const char* key, bool on)
{
    if (section == nullptr || key == nullptr)
        return;
    Store& store = TheStore();
    std::unique_lock<std::shared_mutex> lock(store.mutex);
    store.settings.SetSwitch(section, key, on);
}

void VarnelSettings::Reset()
{
    Settings defaults = BuiltInDefaults();
    Store& store = TheStore();
    std::unique_lock<std::shared_mutex> lock(store.mutex);
    store.settings = std::move(defaults);
}

bool VarnelSettings::LoadFile(const char* path)
{
    // Parse outside the lock: readers keep the old settings until the new ones are complete.
    Settings loaded;
    if (!ReadSettingsFile(path, &loaded))
        return false;
    Store& store = TheStore();
    std::unique_lock<std::shared_mutex> lock(store.mutex);
    store.settings = std::move(loaded);
    return true;
}

std::string VarnelSettings::LogFolder()
{
    Store& store = TheStore();
    std::shared_lock<std::shared_mutex> lock(store.mutex);
    return store.settings.logFolder;
}

void VarnelSettings::SetLogFolder(const char* text)
{
    Store& store = TheStore();
    std::unique_lock<std::shared_mutex> lock(store.mutex);
    store.settings.logFolder = text != nullptr ? text : "";
}

} // namespace Varnel
