#include "hostapp/varnel/IniReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct Seen {
  std::string entries;           // "section/name=value|" for each call
  const char* refuse = nullptr;  // a name the handler refuses
};

int Collect(void* user, const char* section, const char* name, const char* value) {
  Seen& seen = *static_cast<Seen*>(user);
  seen.entries += std::string(section) + "/" + name + "=" + value + "|";
  return seen.refuse != nullptr && std::strcmp(name, seen.refuse) == 0 ? 0 : 1;
}

int Parse(const std::string& text, Seen* seen) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return -2;
  std::fwrite(text.data(), 1, text.size(), file);
  std::rewind(file);
  const int result = IniParseFile(file, &Collect, seen);
  std::fclose(file);
  return result;
}

// Catches comments read as values, a ';' inside a value cut, lost continuation lines, a byte
// order mark or a carriage return kept in names and values, untrimmed text, and a long line split.
TEST(IniReader, ReadsTheLinesTheSettingsUse) {
  const struct {
    const char* text;
    const char* entries;
  } rows[] = {
      {"[A]\nk = v ; note\n", "A/k=v|"},
      {"[A]\nk=v;not a comment\n", "A/k=v;not a comment|"},
      {"; one\n# two\n[A]\n\n  k :  v  \n", "A/k=v|"},
      {"\xEF\xBB\xBF[A]\r\nk = v\r\n", "A/k=v|"},
      {"[A]\nk = first\n  second ; note\nj = x\n", "A/k=first|A/k=second ; note|A/j=x|"},
      {"[A]\nk = C:\\Host\\Logs\n[B]\nk = on", "A/k=C:\\Host\\Logs|B/k=on|"},
      {"k = outside\n", "/k=outside|"},
  };
  for (const auto& row : rows) {
    Seen seen;
    EXPECT_EQ(Parse(row.text, &seen), 0) << row.text;
    EXPECT_EQ(seen.entries, row.entries) << row.text;
  }
  // A line of any length is read whole (a fixed line buffer would split it into a second entry).
  const std::string longValue(500, 'v');
  Seen seen;
  EXPECT_EQ(Parse("[A]\nk = " + longValue + "\nj = x\n", &seen), 0);
  EXPECT_EQ(seen.entries, "A/k=" + longValue + "|A/j=x|");
}

// Catches a malformed line passed over, the number of a later error reported instead of the
// first, and reading that stops at the first error (the lines after it are still given).
TEST(IniReader, ReportsTheFirstLineInError) {
  const struct {
    const char* text;
    const char* refuse;
    int line;
    const char* entries;
  } rows[] = {
      {"[A]\nno separator\nk = v\n", nullptr, 2, "A/k=v|"},
      {"[A\nk = v\n", nullptr, 1, "/k=v|"},
      {"[A]\nk = v\nbad = x\nworse\n", "bad", 3, "A/k=v|A/bad=x|"},
      {"[A ; x]\n", nullptr, 1, ""},
  };
  for (const auto& row : rows) {
    Seen seen;
    seen.refuse = row.refuse;
    EXPECT_EQ(Parse(row.text, &seen), row.line) << row.text;
    EXPECT_EQ(seen.entries, row.entries) << row.text;
  }
  Seen seen;
  EXPECT_EQ(IniParse("/nonexistent/settings.ini", &Collect, &seen), -1);
  EXPECT_EQ(IniParse(nullptr, &Collect, &seen), -1);
}

}  // namespace
