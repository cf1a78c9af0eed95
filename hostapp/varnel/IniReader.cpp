/*
 * Reads INI text line by line and hands each name and value to a callback together with the
 * section in force. IniParse opens the file and IniParseFile adapts a handler that takes no line
 * number; both end in IniParseFileLines, which does the parsing. A malformed or refused line does
 * not stop the reading: later entries still reach the handler.
 */
#include "hostapp/varnel/IniReader.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string Trim(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsSpace(text[begin])) ++begin;
  while (end > begin && IsSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Position of the first of `stops` in `text`, or of an inline comment (';' after white space),
// or the end.
std::size_t FindStopOrComment(const std::string& text, std::size_t from, const char* stops) {
  // Starts false, so a ';' right at `from` is text: "x=;y" gives ";y", while "x= ;y" gives an
  // empty value.
  bool afterSpace = false;
  for (std::size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (stops != nullptr && std::strchr(stops, c) != nullptr) return i;
    if (afterSpace && c == ';') return i;
    afterSpace = IsSpace(c);
  }
  return text.size();
}

bool ReadLine(std::FILE* file, std::string* line) {
  line->clear();
  int c;
  bool any = false;
  while ((c = std::fgetc(file)) != EOF) {
    // Set before the newline test, so an empty line still counts as read, as does a last line
    // without a newline.
    any = true;
    if (c == '\n') break;
    line->push_back(static_cast<char>(c));
  }
  return any;
}

}  // namespace

int IniParseFileLines(std::FILE* file, IniLineHandler handler, void* user) {
  std::string section;
  std::string previousName;
  std::string line;
  int lineNumber = 0;
  int error = 0;
  while (ReadLine(file, &line)) {
    ++lineNumber;
    if (lineNumber == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    // Tested on the raw line, because Trim removes the indentation.
    const bool indented = !line.empty() && IsSpace(line[0]);
    const std::string text = Trim(line);
    bool ok = true;
    if (text.empty() || text[0] == ';' || text[0] == '#') {
      // blank or comment
    } else if (indented && !previousName.empty()) {
      ok = handler(user, lineNumber, section.c_str(), previousName.c_str(), text.c_str()) != 0;
    } else if (text[0] == '[') {
      const std::size_t close = FindStopOrComment(text, 1, "]");
      // The scan may have stopped at an inline comment instead, as in "[a ;b]", or at a NUL byte,
      // which strchr also matches.
      if (close < text.size() && text[close] == ']') {
        section = text.substr(1, close - 1);
        // An indented line straight after a heading must not continue a name from the section
        // before.
        previousName.clear();
      } else {
        ok = false;
      }
    } else {
      const std::size_t split = FindStopOrComment(text, 0, "=:");
      if (split < text.size() && (text[split] == '=' || text[split] == ':')) {
        const std::string name = Trim(text.substr(0, split));
        // For "a = b ;c" split is 2 and the scan stops at 6, so 3 characters are taken and trimmed
        // to "b".
        const std::string value = Trim(text.substr(split + 1, FindStopOrComment(text, split + 1, nullptr) - split - 1));
        previousName = name;
        ok = handler(user, lineNumber, section.c_str(), name.c_str(), value.c_str()) != 0;
      } else {
        ok = false;
      }
    }
    if (!ok && error == 0) error = lineNumber;
  }
  return error;
}

int IniParseFile(std::FILE* file, IniHandler handler, void* user) {
  struct Plain {
    IniHandler handler;
    void* user;
  } plain{handler, user};
  return IniParseFileLines(
      file,
      [](void* context, int, const char* section, const char* name, const char* value) {
        const Plain& p = *static_cast<const Plain*>(context);
        return p.handler(p.user, section, name, value);
      },
      &plain);
}

int IniParse(const char* path, IniHandler handler, void* user) {
  if (path == nullptr) return -1;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return -1;
  const int result = IniParseFile(file, handler, user);
  std::fclose(file);
  return result;
}
