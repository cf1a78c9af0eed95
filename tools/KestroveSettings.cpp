#include "tools/KestroveSettings.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "hostapp/varnel/VarnelSettings.h"

namespace fs = std::filesystem;

namespace KestroveTool {

std::string DefaultSettingsText(const std::string& logFolder) {
  std::ostringstream text;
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

bool UseSettings(const ChosenFile& settings, std::string* why) {
  std::error_code ec;
  if (settings.isDefault) {
    const fs::path logFolder = fs::path(StateFolder()) / "logs";
    fs::create_directories(logFolder, ec);
    if (!fs::exists(settings.path, ec)) {
      fs::create_directories(fs::path(settings.path).parent_path(), ec);
      std::ofstream out(settings.path);
      // A trailing separator keeps the logger from adding a backslash of its own.
      out << DefaultSettingsText(logFolder.string() + "/");
      if (!out) {
        *why = "cannot write the settings file " + settings.path;
        return false;
      }
    }
  } else if (!fs::exists(settings.path, ec)) {
    *why = "no settings file " + settings.path;
    return false;
  }
  SetEnvironment(kSettingsVariable, settings.path);
  if (!Varnel::VarnelSettings::LoadFile(settings.path.c_str())) {
    *why = "the settings file " + settings.path + " cannot be read or is not valid";
    return false;
  }
  return true;
}

}  // namespace KestroveTool
