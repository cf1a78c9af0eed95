/*
 * Registration scripts are parsed into a list of nested keys, which is then applied to a registry
 * tree in memory to register or unregister what it describes. Parser must accept the whole text
 * before RegisterKey or UnregisterKey walks the list, recursively and in script order. On Windows
 * the affected part of the real registry is first copied into a tree, the walk runs on a second
 * copy, and the differences are written back. Elsewhere the walk runs inside RegistryModify, which
 * holds the lock and saves the file.
 */
#include "platform/com/Registrar.h"

#include <cctype>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "platform/com/ComRuntime.h"

namespace {

// None carries a rule of its own: it is the one flag under which UnregisterKey removes a key
// because no subkeys are left.
enum class Flag { None, NoRemove, ForceRemove, Delete };

// `present` tells a key written without `=` from one whose default is an empty text; without `=`,
// registration sets no default value.
struct ScriptValue {
  bool present = false;
  RegistryValue value;
};

// Repeated names are kept as separate entries, not merged, and take effect in script order.
struct ScriptKey {
  Flag flag = Flag::None;
  std::string name;
  ScriptValue defaultValue;
  std::vector<std::pair<std::string, RegistryValue>> namedValues;
  std::vector<ScriptKey> subkeys;
};

// `text` is the content after replacement and without quotes, so only `kind` tells the keyword
// NoRemove from a key quoted as 'NoRemove'. `line` is where the token starts.
struct Token {
  enum class Kind { Word, Quoted, Open, Close, Equals, End } kind;
  std::string text;
  int line;
};

// Recursive descent with one token of lookahead. Lexing errors still yield a token, so callers
// check failed_ right after Next or Peek, before they use it. The script and the replacement list
// are borrowed and must outlive the parser, and one instance reads one script, since its position
// is not reset.
class Parser {
 public:
  Parser(std::string_view script, const RegistrarReplacements& replacements)
      : text_(script), replacements_(replacements) {}

  // Several hive blocks add to the same list, and an empty script succeeds with no keys. `error`
  // must not be null. After a failure the list may hold the keys read so far, so the caller has to
  // discard it.
  bool Parse(std::vector<ScriptKey>* hiveKeys, std::string* error) {
    error_ = error;
    for (;;) {
      Token t = Next();
      if (failed_) return false;
      if (t.kind == Token::Kind::End) return true;
      if (t.kind != Token::Kind::Word) return Error(t, "a hive name");
      if (!RegistryNamesEqual(t.text, "HKCR") && !RegistryNamesEqual(t.text, "HKEY_CLASSES_ROOT"))
        return Error(t, "HKCR (only HKEY_CLASSES_ROOT is kept)");
      if (!Expect(Token::Kind::Open, "'{' after the hive")) return false;
      if (!ParseBody(hiveKeys, nullptr, 1)) return false;
    }
  }

 private:
  // Keys (and, inside a key, named values) up to the closing brace. `depth` is the level below
  // the hive of the keys of this body (1 for the hive's own keys); the registry holds no deeper
  // keys than its limit, which also bounds this recursion.
  bool ParseBody(std::vector<ScriptKey>* keys, ScriptKey* owner, std::size_t depth) {
    for (;;) {
      Token t = Next();
      if (failed_) return false;
      if (t.kind == Token::Kind::Close) return true;
      if (t.kind == Token::Kind::End) return Error(t, "'}'");
      if (t.kind != Token::Kind::Word && t.kind != Token::Kind::Quoted) return Error(t, "a key name");
      // Only an unquoted `val` inside a key starts a named value. Directly below the hive there is
      // no owner, so there it is an ordinary key name.
      if (t.kind == Token::Kind::Word && RegistryNamesEqual(t.text, "val") && owner != nullptr) {
        Token name = Next();
        if (failed_) return false;
        if (name.kind != Token::Kind::Word && name.kind != Token::Kind::Quoted) return Error(name, "a value name");
        if (!Expect(Token::Kind::Equals, "'=' after the value name")) return false;
        ScriptValue v;
        if (!ParseValue(&v)) return false;
        owner->namedValues.emplace_back(name.text, v.value);
        continue;
      }
      // Tested after the `val` branch, so a key at the deepest permitted level can still hold
      // values. If the limit were 3, keys at depth 3 would pass and a key at depth 4 would fail.
      if (depth > kRegistryMaxDepth) return TooDeep(t);
      ScriptKey key;
      if (t.kind == Token::Kind::Word) {
        if (RegistryNamesEqual(t.text, "NoRemove")) key.flag = Flag::NoRemove;
        if (RegistryNamesEqual(t.text, "ForceRemove")) key.flag = Flag::ForceRemove;
        if (RegistryNamesEqual(t.text, "Delete")) key.flag = Flag::Delete;
        // The token after a flag is taken as the name whatever it says: `NoRemove Delete`
        // describes a key called Delete. Without a flag before it, such a name has to be quoted.
        if (key.flag != Flag::None) {
          t = Next();
          if (failed_) return false;
          if (t.kind != Token::Kind::Word && t.kind != Token::Kind::Quoted) return Error(t, "a key name");
        }
      }
      // The registry functions read a backslash as a path separator, so a single name could
      // otherwise span several levels and escape the depth count. Replacements are already in the
      // text here.
      if (t.text.empty() || t.text.find('\\') != std::string::npos) return Error(t, "a key name without backslashes");
      key.name = t.text;
      // The value and the body are both optional, so the parser only peeks: a token that is
      // neither `=` nor `{` stays for the next round of the loop.
      Token after = Peek();
      if (failed_) return false;
      if (after.kind == Token::Kind::Equals) {
        Next();
        if (!ParseValue(&key.defaultValue)) return false;
        after = Peek();
        if (failed_) return false;
      }
      if (after.kind == Token::Kind::Open) {
        Next();
        if (!ParseBody(&key.subkeys, &key, depth + 1)) return false;
      }
      keys->push_back(std::move(key));
    }
  }

  bool ParseValue(ScriptValue* out) {
    Token type = Next();
    if (failed_) return false;
    // The type letters are compared exactly, so a capital S or D is refused.
    if (type.kind != Token::Kind::Word || (type.text != "s" && type.text != "d"))
      return Error(type, "a value type (s or d)");
    Token data = Next();
    if (failed_) return false;
    if (data.kind != Token::Kind::Quoted && data.kind != Token::Kind::Word) return Error(data, "a value");
    out->present = true;
    if (type.text == "s") {
      out->value = RegistryValue::String(data.text);
      return true;
    }
    char* end = nullptr;
    // Base 0 lets the prefix choose the notation: 10 is ten, 0x10 is sixteen and 010 is eight.
    const unsigned long long n = std::strtoull(data.text.c_str(), &end, 0);
    // Trailing characters, as in 12ab, leave `end` short of the terminator. Numbers too large for
    // strtoull come back as its maximum and fail the range test too. The minus sign needs its own
    // test because strtoull wraps negative input: -18446744073709551615 would arrive as 1.
    if (data.text.empty() || *end != '\0' || n > 0xFFFFFFFFull || data.text[0] == '-')
      return Error(data, "a 32-bit number");
    out->value = RegistryValue::Dword(static_cast<DWORD>(n));
    return true;
  }

  bool TooDeep(const Token& t) {
    if (!failed_) {
      *error_ = "registration script, line " + std::to_string(t.line) + ": keys are nested deeper than " +
                std::to_string(kRegistryMaxDepth) + " levels";
    }
    failed_ = true;
    return false;
  }

  bool Expect(Token::Kind kind, const char* what) {
    Token t = Next();
    if (failed_) return false;
    return t.kind == kind ? true : Error(t, what);
  }

  // The first failure keeps its message; later ones are usually its consequences. The constant
  // false result lets callers report and leave in one statement.
  bool Error(const Token& t, const std::string& expected) {
    if (!failed_) {
      *error_ = "registration script, line " + std::to_string(t.line) + ": expected " + expected + ", found " +
                (t.kind == Token::Kind::End ? std::string("the end of the script") : "\"" + t.text + "\"");
    }
    failed_ = true;
    return false;
  }

  // Lexes at most once per token and buffers the result until Next takes it. Replacement happens
  // while lexing, so merely peeking at a token can set failed_.
  Token Peek() {
    if (!peeked_) {
      peek_ = Lex();
      peeked_ = true;
    }
    return peek_;
  }
  Token Next() {
    Token t = Peek();
    peeked_ = false;
    return t;
  }

  Token Lex() {
    // The cast matters: isspace is undefined for negative values, which plain char can give for
    // non-ASCII bytes.
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) {
      if (text_[at_] == '\n') ++line_;
      ++at_;
    }
    if (at_ >= text_.size()) return {Token::Kind::End, {}, line_};
    const char c = text_[at_];
    // A lone brace is a block; "{828E...}" is a word that starts with one.
    const bool alone = at_ + 1 >= text_.size() || std::isspace(static_cast<unsigned char>(text_[at_ + 1]));
    // Whitespace or the end of the script must follow a brace, so `{}` is read as a word and not
    // as an empty block. A brace attached to the end of a word, as in `Name{`, stays part of that
    // word.
    if (c == '{' && alone) return ++at_, Token{Token::Kind::Open, "{", line_};
    if (c == '}' && alone) return ++at_, Token{Token::Kind::Close, "}", line_};
    if (c == '=') return ++at_, Token{Token::Kind::Equals, "=", line_};
    if (c == '\'') {
      // A quoted text may span lines; the token and its errors report the line where it opened.
      const int startLine = line_;
      std::string raw;
      ++at_;
      for (;;) {
        if (at_ >= text_.size()) {
          Error(Token{Token::Kind::End, {}, startLine}, "the closing apostrophe of a text");
          return {Token::Kind::End, {}, startLine};
        }
        if (text_[at_] == '\'') {
          if (at_ + 1 < text_.size() && text_[at_ + 1] == '\'') {
            raw += '\'';
            at_ += 2;
            continue;
          }
          ++at_;
          break;
        }
        if (text_[at_] == '\n') ++line_;
        raw += text_[at_++];
      }
      // Replacement runs once the token's bounds are known, so spaces, apostrophes or braces in a
      // replacement cannot end the token or begin another.
      return {Token::Kind::Quoted, Replace(raw, startLine), startLine};
    }
    std::string raw;
    while (at_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[at_])) && text_[at_] != '=' &&
           text_[at_] != '\'')
      raw += text_[at_++];
    return {Token::Kind::Word, Replace(raw, line_), line_};
  }

  // One pass from left to right, and inserted values are not scanned again. With A replaced by x,
  // `%A%.%%` becomes `x.%`. An unknown name records the failure but scanning goes on, and the
  // caller notices through failed_.
  std::string Replace(const std::string& raw, int line) {
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '%') {
        out += raw[i];
        continue;
      }
      const std::size_t close = raw.find('%', i + 1);
      if (close == std::string::npos) {
        Error(Token{Token::Kind::Word, raw, line}, "a closing '%' in");
        return out;
      }
      const std::string name = raw.substr(i + 1, close - i - 1);
      i = close;
      if (name.empty()) {
        out += '%';
        continue;
      }
      bool found = false;
      // The first matching entry wins when the list holds a name twice.
      for (const auto& [key, value] : replacements_) {
        if (RegistryNamesEqual(key, name)) {
          out += value;
          found = true;
          break;
        }
      }
      if (!found) Error(Token{Token::Kind::Word, "%" + name + "%", line}, "a known replacement, not");
    }
    return out;
  }

  std::string_view text_;
  const RegistrarReplacements& replacements_;
  std::size_t at_ = 0;
  int line_ = 1;
  // peek_ is an unread token only while this is true.
  bool peeked_ = false;
  Token peek_{Token::Kind::End, {}, 0};
  bool failed_ = false;
  // Borrowed from the caller of Parse and null until then, so no token may be read before Parse
  // sets it.
  std::string* error_ = nullptr;
};

// For a Delete key the value and body in the script are ignored. ForceRemove has to remove before
// Create, so that nothing of the old key survives beside the new content.
void RegisterKey(const ScriptKey& key, RegistryKey& parent) {
  if (key.flag == Flag::Delete) {
    parent.Remove(key.name);
    return;
  }
  if (key.flag == Flag::ForceRemove) parent.Remove(key.name);
  RegistryKey& k = parent.Create(key.name);
  if (key.defaultValue.present) k.SetValue("", key.defaultValue.value);
  for (const auto& [name, value] : key.namedValues) k.SetValue(name, value);
  for (const ScriptKey& sub : key.subkeys) RegisterKey(sub, k);
}

// A missing key ends the descent, as nothing below it can exist. Delete keys are skipped:
// unregistering does not bring back what registration removed.
void UnregisterKey(const ScriptKey& key, RegistryKey& parent) {
  RegistryKey* k = parent.Child(key.name);
  if (k == nullptr || key.flag == Flag::Delete) return;
  if (key.flag == Flag::ForceRemove) {
    parent.Remove(key.name);
    return;
  }
  // Subkeys go first because the last test depends on what they leave. For A holding B, removing B
  // empties A and A goes too; if another program added C below A, A stays.
  for (const ScriptKey& sub : key.subkeys) UnregisterKey(sub, *k);
  for (const auto& nv : key.namedValues) k->RemoveValue(nv.first);
  // Only subkeys keep a plain key alive; values left in it do not. `k` refers to the removed key
  // afterwards and must not be used.
  if (key.flag == Flag::None && k->Subkeys().empty()) parent.Remove(key.name);
}

}  // namespace

HRESULT RegistrarApply(std::string_view script, bool doRegister, const RegistrarReplacements& replacements,
                       RegistryKey& root, std::string* error) {
  std::vector<ScriptKey> keys;
  std::string why;
  Parser parser(script, replacements);
  // Returning here is what leaves `root` untouched by a bad script. `error` may be null.
  if (!parser.Parse(&keys, &why)) {
    if (error) *error = why;
    return DISP_E_EXCEPTION;
  }
  for (const ScriptKey& key : keys) {
    if (doRegister)
      RegisterKey(key, root);
    else
      UnregisterKey(key, root);
  }
  return S_OK;
}

#ifdef _WIN32
namespace {

// On Windows the script runs against the platform's own registry. The registrar's rules work on
// a tree in memory (RegistrarApply), so the keys the script names are read into one first (their
// values, and the names of their other subkeys, so "deleted when no subkey is left" sees them),
// the script is applied to it, and what changed is written back.

std::string ReadText(HKEY key, const char* name, DWORD type, DWORD bytes) {
  std::string text(bytes, '\0');
  DWORD size = bytes;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS)
    return {};
  // Registry strings may be stored with or without terminators. Stripping them makes the text
  // comparable with text from a script.
  text.resize(size);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

void ReadValues(HKEY key, RegistryKey& into) {
  for (DWORD i = 0;; ++i) {
    // Value names have at most 16383 characters, plus the terminator. The size is set anew in each
    // round because the call overwrites it with the length found.
    char name[16384];
    DWORD nameSize = sizeof name;
    DWORD type = 0;
    DWORD bytes = 0;
    if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) break;
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
      into.SetValue(name, RegistryValue::String(ReadText(key, name, type, bytes)));
    } else if (type == REG_DWORD) {
      DWORD number = 0;
      DWORD size = sizeof number;
      if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&number), &size) == ERROR_SUCCESS)
        into.SetValue(name, RegistryValue::Dword(number));
    }
    // Values of other types are none of the registrar's business; they are left as they are.
  }
}

void Mirror(HKEY parent, const ScriptKey& key, RegistryKey& parentCopy) {
  HKEY handle = nullptr;
  // A key that cannot be opened gets no copy from this call, which for a missing top-level key
  // later makes WriteBack see it as new.
  if (RegOpenKeyExA(parent, key.name.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return;
  RegistryKey& copy = parentCopy.Create(key.name);
  ReadValues(handle, copy);
  for (DWORD i = 0;; ++i) {
    char name[256];
    DWORD nameSize = sizeof name;
    if (RegEnumKeyExA(handle, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    copy.Create(name);  // a name only, unless the script names it (below)
  }
  // Only subkeys named in the script are read in depth. The others stay bare names, equal in both
  // trees unless the script removes them, so WriteBack passes over them.
  for (const ScriptKey& sub : key.subkeys) Mirror(handle, sub, copy);
  RegCloseKey(handle);
}

LONG WriteValue(HKEY key, const std::string& name, const RegistryValue& value) {
  if (value.type == RegistryValue::Type::Dword)
    return RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value.number),
                          sizeof value.number);
  // The size of a REG_SZ value counts its terminator, hence the extra byte.
  return RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.text.c_str()),
                        static_cast<DWORD>(value.text.size() + 1));
}

// Makes the real key below `parent` go from `before` (null: missing) to `after`.
LONG WriteBack(HKEY parent, const RegistryKey* before, const RegistryKey& after) {
  // Equal subtrees are skipped without opening the real key, so unchanged keys need no write
  // access.
  if (before != nullptr && *before == after) return ERROR_SUCCESS;
  HKEY handle = nullptr;
  // Opens the key when it exists and creates it otherwise. From here on the first failure in
  // `status` suppresses the remaining writes, but the handle is still closed.
  LONG status = RegCreateKeyExA(parent, after.Name().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr);
  if (status != ERROR_SUCCESS) return status;
  if (before != nullptr) {
    for (const auto& [name, value] : before->Values())
      if (after.Value(name) == nullptr && status == ERROR_SUCCESS) status = RegDeleteValueA(handle, name.c_str());
    // The whole real subtree goes, including levels that were never copied into `before`.
    for (const RegistryKey& sub : before->Subkeys())
      if (after.Child(sub.Name()) == nullptr && status == ERROR_SUCCESS)
        status = RegDeleteTreeA(handle, sub.Name().c_str());
  }
  for (const auto& [name, value] : after.Values()) {
    const RegistryValue* old = before != nullptr ? before->Value(name) : nullptr;
    if ((old == nullptr || !(*old == value)) && status == ERROR_SUCCESS) status = WriteValue(handle, name, value);
  }
  // A subkey without a counterpart in `before` is passed as null, so all its values are written.
  for (const RegistryKey& sub : after.Subkeys())
    if (status == ERROR_SUCCESS)
      status = WriteBack(handle, before != nullptr ? before->Child(sub.Name()) : nullptr, sub);
  RegCloseKey(handle);
  return status;
}

}  // namespace

HRESULT RegistrarRun(std::string_view script, bool doRegister, const RegistrarReplacements& replacements) {
  std::vector<ScriptKey> keys;
  std::string why;
  Parser parser(script, replacements);
  if (!parser.Parse(&keys, &why)) {
    ComSetLastErrorMessage(why.c_str());
    return DISP_E_EXCEPTION;
  }
  try {
    // Holds just the top-level keys the script names, not all of HKEY_CLASSES_ROOT, so the
    // comparison below cannot touch unrelated keys.
    RegistryKey before;
    for (const ScriptKey& key : keys) Mirror(HKEY_CLASSES_ROOT, key, before);
    RegistryKey after = before;
    for (const ScriptKey& key : keys) {
      if (doRegister)
        RegisterKey(key, after);
      else
        UnregisterKey(key, after);
    }
    LONG status = ERROR_SUCCESS;
    // WriteBack visits only keys that still exist in `after`, so top-level keys that vanished have
    // to be deleted here.
    for (const RegistryKey& sub : before.Subkeys())
      if (after.Child(sub.Name()) == nullptr && status == ERROR_SUCCESS)
        status = RegDeleteTreeA(HKEY_CLASSES_ROOT, sub.Name().c_str());
    for (const RegistryKey& sub : after.Subkeys())
      if (status == ERROR_SUCCESS) status = WriteBack(HKEY_CLASSES_ROOT, before.Child(sub.Name()), sub);
    if (status != ERROR_SUCCESS) {
      ComSetLastErrorMessage(("cannot write the registry (error " + std::to_string(status) + ")").c_str());
      return REGDB_E_WRITEREGDB;
    }
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}
#else
HRESULT RegistrarRun(std::string_view script, bool doRegister, const RegistrarReplacements& replacements) {
  // Parse before taking the registry lock, so a bad script never reaches the file.
  try {
    // A trial run on an empty tree whose result is thrown away; only its success matters. The
    // script is parsed again below for the real change.
    RegistryKey scratch;
    std::string error;
    if (FAILED(RegistrarApply(script, doRegister, replacements, scratch, &error))) {
      ComSetLastErrorMessage(error.c_str());
      return DISP_E_EXCEPTION;
    }
  } catch (const std::bad_alloc&) {
    ComSetLastErrorMessage("out of memory while reading the registration script");
    return E_OUTOFMEMORY;
  }
  // The change runs inside RegistryModify, which turns anything thrown into a failure result.
  return RegistryModify([&](RegistryKey& root) {
    std::string error;
    // A failure result makes RegistryModify drop the changed tree and write nothing.
    const HRESULT hr = RegistrarApply(script, doRegister, replacements, root, &error);
    if (FAILED(hr)) ComSetLastErrorMessage(error.c_str());
    return hr;
  });
}
#endif  // _WIN32
