// The bash completion file beside the command: what it offers where, checked against the
// command's own list of commands so that a new command cannot be forgotten there.

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/tools/ToolTestSupport.h"

namespace {

// The words the completion offers for the line `words` (the last one being completed).
std::set<std::string> Offered(const std::string& words) {
  const std::string script = "source '" KESTROVE_COMPLETION_PATH "'; COMP_WORDS=(kestrove " + words +
                             "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _kestrove; printf '%s\\n' \"${COMPREPLY[@]}\"";
  const std::string command = "bash --norc --noprofile -c \"$KESTROVE_SCRIPT\"";
  ::setenv("KESTROVE_SCRIPT", script.c_str(), 1);
  std::set<std::string> offered;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return offered;
  char line[256];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string word(line);
    if (!word.empty() && word.back() == '\n') word.pop_back();
    if (!word.empty()) offered.insert(word);
  }
  ::pclose(pipe);
  ::unsetenv("KESTROVE_SCRIPT");
  return offered;
}

// Catches a command the completion does not know: every command `kestrove help` lists, and
// every command of each group, is offered.
TEST(KestroveCompletion, OffersEveryCommand) {
  ScratchFolder scratch;
  const ToolTest::Run help = ToolTest::RunKestrove({"help"}, {{"HOME", scratch / "."}}, scratch.path());
  std::istringstream lines(help.out.substr(help.out.find("Subcommands:")));
  std::string line;
  std::getline(lines, line);
  std::set<std::string> commands;
  while (std::getline(lines, line) && line.rfind("  ", 0) == 0) commands.insert(line.substr(2, line.find(' ', 2) - 2));
  ASSERT_GE(commands.size(), 5u) << help.out;
  EXPECT_EQ(Offered("''"), commands);
  EXPECT_EQ(Offered("record ''"), (std::set<std::string>{"list", "get", "set", "delete"}));
  EXPECT_EQ(Offered("company ''"), (std::set<std::string>{"create", "check"}));
}

// Catches options offered in the wrong place: a command's own options, the top's everywhere.
TEST(KestroveCompletion, OffersOptionsWhereTheyApply) {
  EXPECT_EQ(Offered("re"), (std::set<std::string>{"record", "register", "request"}));
  EXPECT_EQ(Offered("request --p"), (std::set<std::string>{"--params"}));
  EXPECT_EQ(Offered("request --a"), (std::set<std::string>{"--adapter"}));
  EXPECT_EQ(Offered("--company x record set A 1 p v --ty"), (std::set<std::string>{"--type"}));
  EXPECT_EQ(Offered("record set A 1 p v --type ''"), (std::set<std::string>{"text", "i4", "r8", "bool", "empty"}));
  EXPECT_TRUE(Offered("record list --").count("--company"));
}

}  // namespace
