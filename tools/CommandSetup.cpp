/*
 * Prepares a run in steps that share the places chosen in the constructor. Check comes first,
 * since it settles which registry file the process uses, and RegisterOwnModules then works on that
 * registry. LoadSettings receives the same places by pointer, and OpenCompany reads the company
 * path from them last. Each step reports its own failure and returns a status, or for OpenCompany
 * a null session with the status set, so a caller only has to stop.
 */
#include "tools/CommandSetup.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "host/HostClassIds.h"
#include "platform/com/UserRegistry.h"
#include "tools/CommandReport.h"
#include "tools/ShippedModules.h"

namespace fs = std::filesystem;

namespace KestroveTool {

namespace {

// A bare name such as "books.db" has no parent path; it gives "." so that the folder can be tested
// and named in a message.
std::string FolderOf(const std::string& path) {
  const fs::path folder = fs::path(path).parent_path();
  return folder.empty() ? std::string(".") : folder.string();
}

}  // namespace

CommandSetup::CommandSetup(const FileOptions& options, unsigned needs)
    : m_places(ChoosePlaces(options)), m_needs(needs) {}

int CommandSetup::Check() {
  struct Need {
    unsigned need;
    const ChosenFile& file;
    const char* what;
  };
  // The order here decides which problem is reported when several files have no home: the
  // registry, then the settings, then the company file.
  const Need needs[] = {
      {kRegistry, m_places.registry, "registry"},
      {kSettings, m_places.settings, "settings file"},
      {kCompany, m_places.company, "company file"},
  };
  for (const Need& need : needs) {
    // The needs are bits: 5 asks for the registry (1) and the company file (4), so a settings file
    // without a home does not stop that command.
    if ((m_needs & need.need) == 0) continue;
    const std::string why = NoHomeFor(need.file, need.what);
    if (!why.empty()) return Fail(why);
  }
  // A command that does not use the registry leaves the environment as it was.
  if ((m_needs & kRegistry) == 0) return kExitDone;
  if (!RegistryIsFile()) {
    // No file to name: a registry given for isolation must not silently become the platform's.
    if (!m_places.registry.IsDefault())
      return Fail("the registry here is the platform's own (" + RegistrationPlace(RegistrationTarget::User) +
                  "), not a file: " + m_places.registry.path + m_places.registry.NamedBy() + " cannot be used");
    return kExitDone;
  }
  // The registry makes the folders of its file; only our own default folder may be made.
  std::error_code ec;
  const std::string folder = FolderOf(m_places.registry.path);
  // A mistyped folder in a named path is refused here, before the registry code could create it. A
  // missing default folder is let through.
  if (!m_places.registry.IsDefault() && !fs::is_directory(folder, ec))
    return Fail("no folder " + folder + " for the registry file " + m_places.registry.path +
                m_places.registry.NamedBy());
  // Named explicitly, so that no part of the process looks for a home of its own.
  SetEnvironment(kRegistryVariable, m_places.registry.path);
  return kExitDone;
}

int CommandSetup::LoadSettings() {
  SettingsUse use;
  std::string why;
  const bool ok = UseSettings(m_places, &use, &why);
  // Notes and warnings are printed before the result is looked at, so they reach the user even
  // when loading fails.
  for (const std::string& note : use.notes) Say(note);
  for (const std::string& warning : use.warnings) Warn(warning);
  return ok ? kExitDone : Fail(why);
}

int CommandSetup::RegisterOwnModules() {
  const std::string moduleFolder = ShippedModuleFolder();
  std::vector<std::string> registered;
  std::vector<ReplacedRegistration> replaced;
  bool machineToo = false;
  std::string why;
  const HRESULT hr = EnsureShippedModulesRegistered(moduleFolder, &registered, &replaced, &machineToo, &why);
  // Replacements are reported ahead of the failure test, because some may have been made before a
  // later step failed.
  for (const ReplacedRegistration& r : replaced)
    Say("the registry named " + r.was + " for " + r.fileName + ", not the one shipped with this command");
  if (FAILED(hr)) return FailResult(why, hr);
  if (!registered.empty()) {
    std::string names;
    // Joins the names with commas: "a" and "b" become "a, b".
    for (const std::string& name : registered) names += (names.empty() ? "" : ", ") + name;
    Say("registered " + names + " from " + moduleFolder + " in " + RegistrationPlace(RegistrationTarget::User));
    if (machineToo)
      Say("this platform's COM runtime does not read " + RegistrationPlace(RegistrationTarget::User) +
          ": registered in " + RegistrationPlace(RegistrationTarget::Machine) + " as well");
  }
  return kExitDone;
}

std::unique_ptr<HostSession> CommandSetup::OpenCompany(int* status, bool makeDefault) {
  const ChosenFile& company = m_places.company;
  std::error_code ec;
  // One look at the file answers both questions below.
  const fs::file_status state = fs::status(company.path, ec);
  const bool exists = fs::exists(state);
  // A missing file passes only if it is the default one and makeDefault is set. A missing named
  // file is refused even on a first request, so a mistyped path does not become a new, empty
  // company.
  if (!exists && !(company.IsDefault() && makeDefault)) {
    *status = Fail(company.IsDefault() ? "no company file " + company.path +
                                             " yet; the first kestrove request makes it (or: kestrove company create " +
                                             company.path + ")"
                                       : "no company file " + company.path + company.NamedBy() +
                                             "; create one with: kestrove company create " + company.path);
    return nullptr;
  }
  if (exists && !fs::is_regular_file(state)) {
    *status = Fail("not a company file: " + company.path + " is not a regular file");
    return nullptr;
  }
  // Reached with a missing file only in the default case, so no folder is made for a path the user
  // named.
  if (!exists) fs::create_directories(FolderOf(company.path), ec);
  HRESULT hr = S_OK;
  std::string why;
  std::unique_ptr<HostSession> session;
  {
    // The block limits the notice to the open itself; it is withdrawn before a failure is examined
    // and reported.
    WaitNotice notice(company.path);
    session = HostSession::Open(company.path, !exists, &hr, &why);
  }
  // On success *status is left untouched, so the caller must go by the returned pointer.
  if (!session) {
    // The file's state says more than the database's words, when it says anything.
    const std::string cause = StorageCause(company.path, hr);
    *status = FailResult(cause.empty() ? why : cause + " (" + why + ")", hr);
  }
  return session;
}

}  // namespace KestroveTool
