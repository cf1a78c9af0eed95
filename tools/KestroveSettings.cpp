/*
 * Prepares the settings for a run and settles where the log goes. UseSettings first makes sure the
 * file exists, creating it only when it is the default one, then publishes its path in the
 * environment and loads it into VarnelSettings. The report from that load drives the rest:
 * WarnUnknown compares its entries with the table of known keys, and LogFolderNamed decides
 * whether the file or the default supplies the log folder. Fatal problems go to `why`, while notes
 * and warnings collect in SettingsUse and do not stop the run.
 */
#include "tools/KestroveSettings.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "hostapp/varnel/VarnelSettings.h"
#include "platform/UserFolders.h"

namespace fs = std::filesystem;

namespace KestroveTool {

namespace {

// The sections and keys that the command's components read; the service compares them
// without regard to ASCII case, and so does this check.
struct KnownKey {
  const char* section;
  const char* key;  ///< null: any key of the section
};
constexpr KnownKey kKnownKeys[] = {
    {"URLs", "KES.UploadURL"},
    {"Host", "LogFolder"},
    {"ZRSSettings", "NetworkAdapter.EnableLogContext"},
    {"ZRSSettings", "NetworkAdapter.IndentXML"},
};

// Equal lengths are checked first, so the loop cannot run past the end of `b`. Only A to Z are
// folded, by adding 32 ('L' 76 becomes 'l' 108), so the result does not depend on the locale and
// other bytes must match exactly.
bool SameWord(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

void WarnUnknown(const std::string& path, const Varnel::SettingsFileReport& report, SettingsUse* use) {
  // Sections already reported: an unknown section with five keys gives one warning, at its first
  // entry, even if its name is later spelled in another case.
  std::vector<std::string> sectionsSaid;
  for (const Varnel::SettingsFileReport::Entry& entry : report.entries) {
    bool sectionKnown = false;
    bool keyKnown = false;
    for (const KnownKey& known : kKnownKeys) {
      if (!SameWord(entry.section, known.section)) continue;
      // The search goes on after a section match, because a section can have several rows, as
      // ZRSSettings does.
      sectionKnown = true;
      if (SameWord(entry.key, known.key)) keyKnown = true;
    }
    const std::string at = path + ":" + std::to_string(entry.line) + ": ";
    if (!sectionKnown) {
      bool said = false;
      for (const std::string& s : sectionsSaid) said = said || SameWord(s, entry.section.c_str());
      if (!said) use->warnings.push_back(at + "unknown section [" + entry.section + "]");
      sectionsSaid.push_back(entry.section);
    } else if (!keyKnown) {
      use->warnings.push_back(at + "unknown key '" + entry.key + "' in [" + entry.section + "]");
    }
  }
}

// Only the presence of the key counts, not its value, so an entry that leaves the folder empty
// still counts as named.
bool LogFolderNamed(const Varnel::SettingsFileReport& report) {
  for (const Varnel::SettingsFileReport::Entry& entry : report.entries) {
    if (SameWord(entry.section, "Host") && SameWord(entry.key, "LogFolder")) return true;
  }
  return false;
}

// A default settings file where none is yet: moved from the old place, or written new.
bool MakeDefaultSettings(const Places& places, SettingsUse* use, std::string* why) {
  std::error_code ec;
  const std::string& path = places.settings.path;
  if (fs::exists(path, ec)) return true;
  fs::create_directories(fs::path(path).parent_path(), ec);
  // The error code is tested rather than the return value, which is also false when the folder was
  // already there.
  if (ec) {
    *why = "cannot make the folder of the settings file " + path + ": " + ec.message();
    return false;
  }
  if (!places.oldSettings.empty() && fs::is_regular_file(places.oldSettings, ec)) {
    // A rename cannot cross file systems; such a failure is reported, and no new file is written
    // in place of the user's old settings.
    fs::rename(places.oldSettings, path, ec);
    if (ec) {
      *why = "cannot move the settings file " + places.oldSettings + " to " + path + ": " + ec.message();
      return false;
    }
    use->notes.push_back("moved the settings file " + places.oldSettings + " to " + path);
    return true;
  }
  std::ofstream out(path);
  // A trailing separator keeps the logger from adding a backslash of its own.
  out << DefaultSettingsText(places.defaultLogFolder + kUserPathSeparator);
  // Closing flushes the buffer, so a full disk may show only now. The one test below also covers a
  // file that could not be opened, since the stream stays failed from then on.
  out.close();
  if (!out) {
    *why = "cannot write the settings file " + path;
    return false;
  }
  return true;
}

}  // namespace

std::string DefaultSettingsText(const std::string& logFolder) {
  std::ostringstream text;
  // Each key written here has a row in kKnownKeys; a key added to only one of the two would make a
  // fresh file draw warnings.
  text << "; Settings of the host that the kestrove command plays (written on first use).\n"
          "; Switch values: on/off, true/false, yes/no, 1/0.\n"
          "[URLs]\n"
          "KES.UploadURL = https://kes.example.com/recon/upload\n"
          "\n"
          "[Host]\n"
          "LogFolder = "
       << logFolder
       << "\n"
          "\n"
          "[ZRSSettings]\n"
          "NetworkAdapter.EnableLogContext = on\n"
          "NetworkAdapter.IndentXML = on\n";
  return text.str();
}

bool UseSettings(const Places& places, SettingsUse* use, std::string* why) {
  const ChosenFile& settings = places.settings;
  std::error_code ec;
  if (settings.IsDefault()) {
    if (!MakeDefaultSettings(places, use, why)) return false;
  } else if (!fs::exists(settings.path, ec)) {
    *why = "no settings file " + settings.path + settings.NamedBy();
    return false;
  }
  SetEnvironment(kSettingsVariable, settings.path);
  Varnel::SettingsFileReport report;
  if (!Varnel::VarnelSettings::LoadFile(settings.path.c_str(), &report)) {
    // A negative line marks an error that belongs to no line of the file, so the message leaves
    // the line number out.
    if (report.errorLine < 0) {
      *why = "cannot read the settings file " + settings.path + ": " + report.error;
    } else {
      *why = "the settings file is not valid: " + settings.path + ":" + std::to_string(report.errorLine) + ": " +
             report.error;
    }
    return false;
  }
  WarnUnknown(settings.path, report, use);

  use->logFolderFromSettings = LogFolderNamed(report);
  // The default file names the default folder: make it, so that a fresh run logs at once.
  if (settings.IsDefault() && !places.defaultLogFolder.empty()) fs::create_directories(places.defaultLogFolder, ec);
  if (use->logFolderFromSettings) {
    // Valid only after LoadFile above, which gives the service the file's values.
    use->logFolder = Varnel::VarnelSettings::LogFolder();
    return true;
  }
  if (places.defaultLogFolder.empty()) {
    *why = NoUserFolderFor("log folder") + "name the folder with [Host] LogFolder in " + settings.path;
    return false;
  }
  fs::create_directories(places.defaultLogFolder, ec);
  // Ends in a separator just as the folder in a newly written file does: "logs" becomes "logs/"
  // where the separator is a slash. The service is then given the same text that the caller sees.
  use->logFolder = places.defaultLogFolder + kUserPathSeparator;
  Varnel::VarnelSettings::SetLogFolder(use->logFolder.c_str());
  return true;
}

}  // namespace KestroveTool
