/*
 * Turns a command line into one command's run and an exit status, with CLI11 doing the parsing.
 * Commands must be registered before Run, through AddGroup, Add and AddHelpAndVersion, which fill
 * m_commands and m_usages. Run parses, descends to the deepest command chosen, finds its entry in
 * m_commands and calls that entry's run function. Bad input, whether the parser or the command
 * itself finds it, ends in UsageFailure, which prints the message with the nearest usage line.
 * Other exceptions from a command pass through Run to its caller.
 */
#include "tools/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <iostream>
#include <memory>

#include "platform/com/UserRegistry.h"
#include "tools/CommandReport.h"

namespace KestroveTool {

namespace {

// The number of single-character edits between `a` and `b`.
std::size_t EditDistance(const std::string& a, const std::string& b) {
  // A single row of the edit table is kept: after round i, row[j] is the distance between the
  // first i characters of a and the first j of b. For "reqest" and "request" the last cell is 1,
  // the missing u.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // Holds the previous round's value for column j - 1, which row[j - 1] no longer has once it is
    // overwritten.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// "record list" for the app of `record list`; "" for the top.
std::string PathOf(const CLI::App* app) {
  // Names are put in front while climbing, and the app without a parent is left out, so the
  // program's own name is not part of a path.
  std::string path;
  for (const CLI::App* at = app; at != nullptr && at->get_parent() != nullptr; at = at->get_parent())
    path = at->get_name() + (path.empty() ? "" : " " + path);
  return path;
}

// The deepest command that the line reached.
CLI::App* Deepest(CLI::App* root) {
  CLI::App* at = root;
  for (;;) {
    // Without a filter CLI11 returns the subcommands the parse reached, so this is meaningful only
    // after a parse, even a failed one. The calls that pass an accept-all filter get the
    // registered ones instead.
    const std::vector<CLI::App*> chosen = at->get_subcommands();
    if (chosen.empty()) return at;
    at = chosen.front();
  }
}

// "unknown command 'reqest'; did you mean 'request'?", or the commands there are.
std::string UnknownCommand(const CLI::App* at, const std::string& word) {
  const std::string prefix = PathOf(at).empty() ? "" : PathOf(at) + " ";
  std::string nearest;
  std::size_t best = 0;
  std::string names;
  for (const CLI::App* sub : at->get_subcommands([](const CLI::App*) { return true; })) {
    const std::string& name = sub->get_name();
    names += (names.empty() ? "" : ", ") + name;
    const std::size_t distance = EditDistance(word, name);
    // The empty test lets the first candidate in, since best starts at 0; after that a tie keeps
    // the command registered earlier.
    if (nearest.empty() || distance < best) {
      nearest = name;
      best = distance;
    }
  }
  // For "reqest" the allowance is 2 and the distance to "request" is 1, so it is suggested; a word
  // of 12 letters allows 4 edits.
  std::string text = "unknown command '" + prefix + word + "'";
  // Up to two edits, or a third of a longer word, is a slip of the keyboard; more is another word.
  if (!nearest.empty() && best <= std::max<std::size_t>(2, word.size() / 3))
    return text + "; did you mean '" + prefix + nearest + "'?";
  return text + " (commands: " + names + ")";
}

}  // namespace

// Strips blanks, then one sign, then the prefix, and parses the rest as an unsigned magnitude.
// "-0x10" becomes "10" in base 16, magnitude 16, result -16; "010" gives 8. A lone "0" stays
// decimal, while "0x" and "08" are refused because what is left is not an octal digit.
std::int64_t ParseInteger(const std::string& text, std::int64_t min, std::int64_t max, const std::string& what) {
  // The spellings the command has always taken: blanks around the number, a sign of either kind,
  // and a 0x (hexadecimal) or 0 (octal) prefix, as in "+3", " 2" or "0x10".
  const std::size_t first = text.find_first_not_of(" \t");
  const std::size_t last = text.find_last_not_of(" \t");
  std::string digits = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.erase(0, 1);
  }
  int base = 10;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.erase(0, 2);
  } else if (digits.size() > 1 && digits[0] == '0') {
    base = 8;
    digits.erase(0, 1);
  }
  std::uint64_t magnitude = 0;
  const char* end = digits.data() + digits.size();
  const auto parsed = std::from_chars(digits.data(), end, magnitude, base);
  // On overflow from_chars still moves past all the digits, so a number that is too long goes on
  // to the range message, while "12abc" stops early and is refused here. A second sign, as in
  // "+-3", is refused too, because the target is unsigned.
  if (digits.empty() || parsed.ptr != end || (parsed.ec != std::errc() && parsed.ec != std::errc::result_out_of_range))
    throw UsageError("'" + text + "' is not an integer");
  constexpr std::uint64_t kLargest = static_cast<std::uint64_t>(INT64_MAX);
  // The negative side reaches one further, so that INT64_MIN, whose magnitude is INT64_MAX + 1, is
  // accepted.
  const bool fits = parsed.ec == std::errc() && magnitude <= kLargest + (negative ? 1 : 0);
  // The subtraction is done unsigned, where it wraps; negating a signed value would overflow for
  // INT64_MIN.
  const std::int64_t number = !fits      ? 0
                              : negative ? static_cast<std::int64_t>(0 - magnitude)
                                         : static_cast<std::int64_t>(magnitude);
  // The fits test has to stand beside the limits, because the 0 used for a number that does not
  // fit may lie between min and max.
  if (!fits || number < min || number > max)
    throw UsageError("'" + text + "' is out of range for " + what + " (" + std::to_string(min) + " to " +
                     std::to_string(max) + ")");
  return number;
}

CommandLine::CommandLine()
    : m_root(
          "Plays the accounting host and its network adapter manager: builds the funding sync request, "
          "works on company files and their records, registers the shipped modules.",
          "kestrove") {
  // Makes a line without a command fail the parse with RequiredError, which Run turns into its own
  // message.
  m_root.require_subcommand(1);
  m_root.footer(
      "Data goes to standard output, messages to standard error. Exit status: 0 done; 1 the operation failed (one "
      "line on standard error says why); 2 a wrong option or argument (with a usage line).");
  // Options of the top may follow the command's name too: `kestrove request --company F`.
  m_root.fallthrough();
  m_root.set_version_flag("--version", std::string("kestrove ") + KESTROVE_VERSION, "Print the version and exit");
  // The parser writes into m_globals during the parse, so a command can read these values in its
  // run function but not while it is being registered.
  m_root.add_option("--registry", m_globals.registry,
                    RegistryIsFile()
                        ? "Registry file (default: $KESTROVE_REGISTRY, else registry.json in the state folder)"
                        : "Not used on Windows: the registry is the platform's own (the modules register "
                          "in HKEY_CURRENT_USER\\Software\\Classes)");
  m_root.add_option("--settings", m_globals.settings,
                    "Settings file (default: $KESTROVE_SETTINGS, else settings.ini in the configuration folder)");
  // Each --company takes exactly one value, so the command word after it is not swallowed, and
  // repeats are collected in order. Run decides afterwards whether the chosen command accepts more
  // than one.
  m_root
      .add_option("--company", m_globals.companies,
                  "Company file (default: $KESTROVE_COMPANY, else company.kco in the data folder); "
                  "kestrove request takes it more than once")
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  // The root's entry is what UsageOf falls back on, so it must exist before a failure is reported.
  m_usages[&m_root] =
      "usage: kestrove [--registry FILE] [--settings FILE] [--company FILE] COMMAND ...  (kestrove help lists the "
      "commands)";
}

// A group gets a usage line but no entry in m_commands, as it cannot run by itself: one of its
// commands has to follow.
CLI::App* CommandLine::AddGroup(const std::string& name, const std::string& description, const std::string& usage) {
  CLI::App* group = m_root.add_subcommand(name, description);
  group->require_subcommand(1);
  m_usages[group] = "usage: " + usage;
  return group;
}

// A null group puts the command at the top level. The caller completes the returned entry, above
// all its run function, which Run calls without testing that it is set.
Command& CommandLine::Add(CLI::App* group, const std::string& name, const std::string& description,
                          const std::string& usage) {
  CLI::App* parent = group != nullptr ? group : &m_root;
  Command command;
  command.app = parent->add_subcommand(name, description);
  // PathOf climbs through the parents, so the name can be taken only once the subcommand is
  // attached.
  command.name = PathOf(command.app);
  command.usage = "usage: " + usage;
  m_usages[command.app] = command.usage;
  m_commands.push_back(std::move(command));
  return m_commands.back();
}

void CommandLine::AddHelpAndVersion() {
  // The parser fills this vector after this method has returned; the shared pointer held by the
  // run function keeps it alive until then.
  auto words = std::make_shared<std::vector<std::string>>();
  Command& help = Add(nullptr, "help", "Print the help of the program or of one command", "kestrove help [COMMAND...]");
  help.app->add_option("COMMAND", *words, "A command, as in: kestrove help record set");
  help.run = [this, words] {
    // Goes down one level per word: "help record set" moves from the root to record, then to set.
    // With no words the root's help is printed.
    CLI::App* at = &m_root;
    for (const std::string& word : *words) {
      CLI::App* next = nullptr;
      for (CLI::App* sub : at->get_subcommands([](CLI::App*) { return true; })) {
        if (sub->get_name() == word) next = sub;
      }
      if (next == nullptr) throw UsageError(UnknownCommand(at, word));
      at = next;
    }
    // The formatter itself: the top's help() would show the help of `help`, the command chosen.
    const std::string path = PathOf(at);
    std::cout << at->get_formatter()->make_help(at, path.empty() ? "kestrove" : "kestrove " + path,
                                                CLI::AppFormatMode::Normal);
    return kExitDone;
  };
  Command& version = Add(nullptr, "version", "Print the version", "kestrove version");
  version.run = [] {
    std::cout << "kestrove " << KESTROVE_VERSION << "\n";
    return kExitDone;
  };
}

// Climbs to the nearest app with a usage line of its own; a null app gets the root's.
std::string CommandLine::UsageOf(const CLI::App* app) const {
  for (const CLI::App* at = app; at != nullptr; at = at->get_parent()) {
    const auto found = m_usages.find(at);
    if (found != m_usages.end()) return found->second;
  }
  return m_usages.at(&m_root);
}

int CommandLine::UsageFailure(const std::string& message, const CLI::App* at) const {
  std::cerr << "kestrove: " << message << "\n" << UsageOf(at) << "\n";
  return kExitUsage;
}

// The help, version, RequiredError and ExtrasError handlers must stand before the ParseError one,
// their common base, which would otherwise take them all.
int CommandLine::Run(int argc, char** argv) {
  try {
    m_root.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return m_root.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return m_root.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return m_root.exit(e);
  } catch (const CLI::RequiredError& e) {
    // A group without one of its commands: a word that is not one of them, or none at all.
    CLI::App* at = Deepest(&m_root);
    // Words nobody took fall through to the top.
    const std::vector<std::string> rest = m_root.remaining(true);
    // A leftover that starts with a dash is an option, so it is not compared with the command
    // names.
    if (!rest.empty() && rest.front().rfind("-", 0) != 0) return UsageFailure(UnknownCommand(at, rest.front()), at);
    if (at == &m_root) return UsageFailure("a command is needed (kestrove help lists them)", at);
    // A command without subcommands gets here for a missing option or argument of its own, which
    // the parser's text already names.
    if (at->get_subcommands([](const CLI::App*) { return true; }).empty()) return UsageFailure(e.what(), at);
    std::string names;
    for (const CLI::App* sub : at->get_subcommands([](const CLI::App*) { return true; }))
      names += (names.empty() ? "" : ", ") + sub->get_name();
    return UsageFailure("'kestrove " + PathOf(at) + "' needs one of its commands: " + names, at);
  } catch (const CLI::ExtrasError& e) {
    CLI::App* at = Deepest(&m_root);
    // The first leftover that looks like an option is reported, with the advice for values such as
    // "-5"; a lone "-" does not count as one. If there are only plain words, the parser's message
    // is used.
    for (const std::string& extra : m_root.remaining(true)) {
      if (extra.size() > 1 && extra[0] == '-')
        return UsageFailure("'" + extra + "' is not an option of 'kestrove " + PathOf(at) +
                                "'; a value that starts with '-' goes after --, as in: kestrove " + PathOf(at) +
                                " ... -- " + extra,
                            at);
    }
    return UsageFailure(e.what(), at);
  } catch (const CLI::ParseError& e) {
    return UsageFailure(e.what(), Deepest(&m_root));
  }

  CLI::App* chosen = Deepest(&m_root);
  const auto command =
      std::find_if(m_commands.begin(), m_commands.end(), [&](const Command& c) { return c.app == chosen; });
  if (command == m_commands.end()) return UsageFailure("a command is needed", chosen);
  try {
    // Commands that take one file read company; it is empty when the option was not given.
    m_globals.company = m_globals.companies.empty() ? std::string() : m_globals.companies.front();
    if (!m_globals.company.empty() && !command->takesCompany)
      throw UsageError("'kestrove " + command->name + "' takes no --company");
    if (m_globals.companies.size() > 1 && !command->takesCompanies)
      throw UsageError("'kestrove " + command->name + "' takes one --company");
    // Both --company checks come before this call, so a refused line has no effect. A command may
    // itself throw UsageError, as ParseInteger does, and gets its own usage line printed.
    return command->run();
  } catch (const UsageError& e) {
    return UsageFailure(e.what(), chosen);
  } catch (const CLI::ParseError& e) {
    return UsageFailure(e.what(), chosen);
  }
}

}  // namespace KestroveTool
