/*
 * Turns a tree of registry keys into one line of JSON and back. Writing is recursive:
 * RegistrySerialize puts down the envelope and Writer appends each key to the same string, so a
 * refusal halfway leaves partial text that is discarded. Reading is driven by the JSON parser's
 * events: key() decides what the coming value means and stores that in m_next, and the Scalar or
 * Open that follows takes it, while m_levels mirrors the containers still open. The tree is built
 * in a local key and moved to the caller after Verdict has accepted the whole text.
 */
#include "platform/com/RegistryFileFormat.h"

#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "platform/CodePage.h"

namespace {

using Json = nlohmann::ordered_json;

// Both directions use these two constants: the writer stores them and the reader demands exactly
// them, so changing either makes files written before unreadable.
constexpr const char* kFormat = "kestrove-registry";
constexpr int kVersion = 1;
// The member that marks a text given as Windows-1252 (see the header).
constexpr const char* kCp1252 = "cp1252";

// Empty text is answered first because MultiByteToWideChar returns 0 for a length of zero, which
// would look like invalid text.
bool IsUtf8(const std::string& text) {
  return text.empty() ||
         MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0) > 0;
}

// Converts between code pages through UTF-16; false when `from` is not valid in its code page or
// a character has no byte in `to`.
bool Convert(const std::string& text, UINT from, UINT to, std::string* out) {
  out->clear();
  // A conversion result of 0 means failure below, so empty text has to succeed before the first
  // call.
  if (text.empty()) return true;
  const int length = static_cast<int>(text.size());
  const DWORD readFlags = from == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
  // The first call of each pair measures and the second fills. UTF-8 "é" is two bytes, becomes one
  // UTF-16 unit, and then the single byte E9 in Windows-1252.
  const int units = MultiByteToWideChar(from, readFlags, text.data(), length, nullptr, 0);
  if (units <= 0) return false;
  std::u16string wide(static_cast<std::size_t>(units), u'\0');
  MultiByteToWideChar(from, readFlags, text.data(), length, &wide[0], units);
  BOOL usedDefault = FALSE;
  // WideCharToMultiByte rejects a non-null used-default pointer when the target is UTF-8, so loss
  // is tracked for the other targets.
  BOOL* lossy = to == CP_UTF8 ? nullptr : &usedDefault;
  const int bytes = WideCharToMultiByte(to, 0, wide.data(), units, nullptr, 0, nullptr, lossy);
  // A substituted character counts as failure, since the bytes would no longer stand for the same
  // text. `out` is still empty at this point.
  if (bytes <= 0 || usedDefault) return false;
  out->resize(static_cast<std::size_t>(bytes));
  WideCharToMultiByte(to, 0, wide.data(), units, &(*out)[0], bytes, nullptr, lossy);
  return true;
}

// ---- writing ----

// Writes the file form without a document in between: a registry of 80,000 keys costs one pass,
// and the JSON library's ordered objects (which find a member by scanning) never see it.
class Writer {
 public:
  explicit Writer(std::string* out) : m_out(out) {}

  // Appends one key as an object and recurses into its subkeys; the hive has depth 0. False means
  // m_out ends in the middle of the JSON and must not be used. A key without values and subkeys
  // becomes "{}".
  bool Key(const RegistryKey& key, std::size_t depth) {
    // Depth 512 still passes and 513 is refused, the same bound the reader applies, so whatever is
    // written here can be read back. It also limits the recursion of this method.
    if (depth > kRegistryMaxDepth)
      return Refuse("keys nested deeper than " + std::to_string(kRegistryMaxDepth) + " levels cannot be stored");
    m_out->push_back('{');
    if (!key.Values().empty()) {
      m_out->append("\"values\":{");
      bool first = true;
      for (const auto& [name, value] : key.Values()) {
        if (!first) m_out->push_back(',');
        first = false;
        if (!Name(name, "value")) return false;
        m_out->push_back(':');
        if (value.type == RegistryValue::Type::Dword) {
          m_out->append(std::to_string(value.number));
        } else if (IsUtf8(value.text)) {
          String(value.text);
        } else {
          std::string readable;
          Convert(value.text, CP_WINDOWS_1252, CP_UTF8, &readable);
          m_out->append("{\"").append(kCp1252).append("\":");
          String(readable);
          m_out->push_back('}');
        }
      }
      m_out->push_back('}');
    }
    if (!key.Subkeys().empty()) {
      // The comma depends on whether a "values" member was written, because an empty one is left
      // out altogether.
      if (!key.Values().empty()) m_out->push_back(',');
      m_out->append("\"keys\":{");
      bool first = true;
      for (const RegistryKey& sub : key.Subkeys()) {
        if (!first) m_out->push_back(',');
        first = false;
        if (!Name(sub.Name(), "key")) return false;
        m_out->push_back(':');
        if (!Key(sub, depth + 1)) return false;
      }
      m_out->push_back('}');
    }
    m_out->push_back('}');
    return true;
  }

  const std::string& Error() const { return m_error; }

 private:
  bool Refuse(std::string why) {
    m_error = std::move(why);
    return false;
  }

  // Names have no encoded form as value texts do, so a name that is not UTF-8 fails the whole
  // write. `what` serves the message alone.
  bool Name(const std::string& name, const char* what) {
    if (!IsUtf8(name)) return Refuse(std::string("the ") + what + " name \"" + name + "\" is not UTF-8 text");
    String(name);
    return true;
  }

  // A JSON string of UTF-8 text: quotes, backslashes and control characters escaped, runs
  // between them copied whole.
  void String(const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    m_out->push_back('"');
    // `run` is the start of the text not yet copied. For a"b the quote at 1 copies "a" and moves
    // `run` to 2, and the final append copies "b".
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Unsigned, so that the bytes of multi-byte characters (0x80 and above) compare as larger
      // than 0x20 and are copied unescaped.
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if (c >= 0x20 && c != '"' && c != '\\') continue;
      m_out->append(text, run, i - run);
      run = i + 1;
      switch (c) {
        case '"':
          m_out->append("\\\"");
          break;
        case '\\':
          m_out->append("\\\\");
          break;
        case '\n':
          m_out->append("\\n");
          break;
        case '\r':
          m_out->append("\\r");
          break;
        case '\t':
          m_out->append("\\t");
          break;
        default:
          m_out->append("\\u00").push_back(kHex[c >> 4]);
          m_out->push_back(kHex[c & 0xF]);
          break;
      }
    }
    m_out->append(text, run, std::string::npos);
    m_out->push_back('"');
  }

  std::string* m_out;
  std::string m_error;
};

// ---- reading ----

// Builds the tree straight from the parser's events: no document in between (a change by
// another process costs one pass over the file), no recursion (a corrupt file nested a million
// deep cannot exhaust the stack) and no exceptions. Structure errors are remembered and the
// rest of the text is still checked, so that text which is not JSON at all, or not a registry,
// is named as such first.
class RegistryReader {
 public:
  using Integer = Json::number_integer_t;
  using Unsigned = Json::number_unsigned_t;
  using Float = Json::number_float_t;
  using Binary = Json::binary_t;

  explicit RegistryReader(RegistryKey* root) : m_root(root) {}

  bool null() { return Scalar(Kind::Other); }
  bool boolean(bool) { return Scalar(Kind::Other); }
  // The parser reports integers without a minus sign through number_unsigned, so what arrives here
  // is refused as a registry value.
  bool number_integer(Integer n) { return Scalar(Kind::Other, n == kVersion); }
  bool number_unsigned(Unsigned n) {
    // Stored before Scalar runs, which reads m_number when the kind is Unsigned.
    m_number = n;
    return Scalar(Kind::Unsigned, n == static_cast<Unsigned>(kVersion));
  }
  bool number_float(Float, const std::string&) { return Scalar(Kind::Other); }
  bool binary(Binary&) { return Scalar(Kind::Other); }
  bool string(std::string& text) {
    // Points at the parser's own string, good for the duration of this event; Scalar may move the
    // text out of it.
    m_text = &text;
    return Scalar(Kind::String);
  }
  bool start_object(std::size_t) { return Open(true); }
  bool start_array(std::size_t) { return Open(false); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  bool key(std::string& name);
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    m_notJson = true;
    return false;
  }

  // The verdict once the parser has finished: false with the reason in `error`.
  bool Verdict(bool parsed, std::string* error) const {
    // The most basic failure wins. A file of version 2 with members unknown here is reported as an
    // unsupported version, not by the structure error that was remembered on the way.
    if (!parsed || m_notJson) {
      *error = "not valid JSON";
    } else if (!m_topIsObject || !m_formatOk) {
      *error = "not a registry file (no \"format\": \"kestrove-registry\")";
    } else if (!m_versionOk) {
      *error = "unsupported registry version";
    } else if (!m_sawHive) {
      *error = "no HKCR hive";
    } else if (!m_error.empty()) {
      *error = m_error;
    } else {
      return true;
    }
    return false;
  }

 private:
  // Encoded: the object that gives a text value in another code page.
  enum class Frame { Document, Key, Values, Keys, Encoded, Skip };
  // The meaning of the value about to arrive. It is set by key() and reset to Nothing by whichever
  // of Scalar or Open takes it, so elements of an array find Nothing and are ignored.
  enum class Next { Nothing, Format, Version, Hive, Values, Keys, Value, Subkey, EncodedText, Skip };
  enum class Kind { String, Unsigned, Other };
  // One open object or array. The key is null for Document and Skip; Values and Keys carry the key
  // that owns them, and Encoded the key that will receive the text. No sibling is added while a
  // key is open, so the pointers held here stay good.
  struct Level {
    Frame frame;
    RegistryKey* key;  // the key this level describes or fills
  };

  // Names the innermost open key by walking the levels, for example HKCR\A\B. The root is passed
  // over because "HKCR" already stands for it.
  std::string Where() const {
    std::string where = "HKCR";
    for (const Level& level : m_levels)
      if (level.frame == Frame::Key && level.key != m_root) where.append("\\").append(level.key->Name());
    return where;
  }
  // Keeps the first reason. A non-empty m_error also makes Open skip the containers that follow,
  // though the parser runs on to the end to check the syntax.
  void Refuse(std::string why) {
    if (m_error.empty()) m_error = std::move(why);
  }
  void RefuseValue(const std::string& name) {
    Refuse("value \"" + name + "\" of key " + Where() + " is neither text nor a 32-bit number");
  }
  RegistryKey* Current() const { return m_levels.back().key; }

  // Handles a value that is not a container. It returns true even after a refusal, because false
  // would stop the parser and the text would then be called invalid JSON.
  bool Scalar(Kind kind, bool isVersion = false) {
    const Next next = std::exchange(m_next, Next::Nothing);
    switch (next) {
      case Next::Format:
        // m_text is read for strings alone; for other kinds it may be null or left over from an
        // earlier event.
        m_formatOk = kind == Kind::String && *m_text == kFormat;
        break;
      case Next::Version:
        m_versionOk = isVersion;
        break;
      case Next::Hive:
        m_sawHive = true;
        Refuse("key HKCR is not an object");
        break;
      case Next::Values:
        Refuse("values of key " + Where() + " are not an object");
        break;
      case Next::Keys:
        Refuse("subkeys of key " + Where() + " are not an object");
        break;
      case Next::Subkey:
        Refuse("key " + Where() + "\\" + m_name + " is not an object");
        break;
      case Next::Value:
        if (kind == Kind::String) {
          Current()->AddValue(std::move(m_name), RegistryValue::String(std::move(*m_text)));
        } else if (kind == Kind::Unsigned && m_number <= 0xFFFFFFFFu) {
          // 4294967295 is the largest number taken here; 4294967296 goes to the refusal below, as
          // do negative numbers and fractions.
          Current()->AddValue(std::move(m_name), RegistryValue::Dword(static_cast<DWORD>(m_number)));
        } else {
          RefuseValue(m_name);
        }
        break;
      case Next::EncodedText:
        // Turns the readable text back into its original bytes. A second "cp1252" member in the
        // same object is refused, as is a character that Windows-1252 lacks.
        if (kind != Kind::String || m_encodedSeen || !Convert(*m_text, CP_UTF8, CP_WINDOWS_1252, &m_encoded))
          RefuseValue(m_name);
        m_encodedSeen = true;
        break;
      case Next::Nothing:
      case Next::Skip:
        break;
    }
    return true;
  }

  // Pushes one level for each object or array, including the ignored ones, so that Close can pop
  // without asking what it closes. The frame stays Skip unless the container is wanted, well
  // formed and no error came before.
  bool Open(bool isObject) {
    const Next next = std::exchange(m_next, Next::Nothing);
    if (m_levels.empty()) {
      m_topIsObject = isObject;
      m_levels.push_back({isObject ? Frame::Document : Frame::Skip, nullptr});
      return true;
    }
    Frame frame = Frame::Skip;
    RegistryKey* key = nullptr;
    const bool building = m_error.empty();
    switch (next) {
      case Next::Format:
        m_formatOk = false;
        break;
      case Next::Version:
        m_versionOk = false;
        break;
      case Next::Hive:
        if (m_sawHive) {
          Refuse("the HKCR hive appears twice");
        } else if (!isObject) {
          Refuse("key HKCR is not an object");
        } else if (building) {
          frame = Frame::Key;
          key = m_root;
        }
        m_sawHive = true;
        break;
      case Next::Values:
      case Next::Keys:
        if (!isObject) {
          Refuse((next == Next::Values ? "values of key " : "subkeys of key ") + Where() + " are not an object");
        } else if (building) {
          frame = next == Next::Values ? Frame::Values : Frame::Keys;
          key = Current();
        }
        break;
      case Next::Subkey:
        if (!isObject) {
          Refuse("key " + Where() + "\\" + m_name + " is not an object");
        } else if (m_depth >= kRegistryMaxDepth) {
          Refuse("keys are nested deeper than " + std::to_string(kRegistryMaxDepth) + " levels");
        } else if (building) {
          // m_depth counts the open keys below the hive. It rises just where a Key frame is
          // pushed, matching the decrement in Close; opening a subkey at 511 gives 512, the
          // deepest allowed.
          ++m_depth;
          // The name was checked against its siblings when it was read.
          key = Current()->AddSubkey(std::move(m_name));
          frame = Frame::Key;
        }
        break;
      case Next::Value:
        if (!isObject) {
          RefuseValue(m_name);
        } else if (building) {
          // m_name keeps the value's name until Close adds the value, so key() must not overwrite
          // it inside this frame.
          frame = Frame::Encoded;
          key = Current();
          // These two members are shared by all encoded values and must be reset for each.
          m_encoded.clear();
          m_encodedSeen = false;
        }
        break;
      case Next::EncodedText:
        RefuseValue(m_name);
        break;
      case Next::Nothing:
      case Next::Skip:
        break;
    }
    m_levels.push_back({frame, key});
    return true;
  }

  bool Close() {
    const Level level = m_levels.back();
    if (level.frame == Frame::Key && level.key != m_root) --m_depth;
    if (level.frame == Frame::Encoded) {
      // An object without a "cp1252" member, such as {}, does not give a text.
      if (!m_encodedSeen)
        RefuseValue(m_name);
      else if (m_error.empty())
        level.key->AddValue(std::move(m_name), RegistryValue::String(std::move(m_encoded)));
    }
    m_levels.pop_back();
    m_next = Next::Nothing;
    return true;
  }

  RegistryKey* m_root;
  std::vector<Level> m_levels;
  std::size_t m_depth = 0;
  Next m_next = Next::Nothing;
  std::string m_name;  // the value or subkey whose contents come next
  std::string* m_text = nullptr;
  Unsigned m_number = 0;
  std::string m_encoded;  // the bytes of the encoded text value being read
  bool m_encodedSeen = false;
  std::string m_error;
  bool m_notJson = false;
  bool m_topIsObject = false;
  bool m_formatOk = false;
  bool m_versionOk = false;
  bool m_sawHive = false;
};

// Chooses m_next from the container the name stands in. Unknown members at the top are skipped,
// while inside a key they are errors.
bool RegistryReader::key(std::string& name) {
  const Level& level = m_levels.back();
  switch (level.frame) {
    case Frame::Document:
      m_next = name == "format"    ? Next::Format
               : name == "version" ? Next::Version
               : name == "HKCR"    ? Next::Hive
                                   : Next::Skip;
      break;
    case Frame::Key:
      if (name == "values") {
        m_next = Next::Values;
      } else if (name == "keys") {
        m_next = Next::Keys;
      } else {
        Refuse("key " + Where() + " has an unknown member \"" + name + "\"");
        m_next = Next::Skip;
      }
      break;
    case Frame::Values:
      // The lookup ignores ASCII case, so "Path" and "PATH" in one key count as the same value.
      if (level.key->Value(name) != nullptr) {
        Refuse("key " + Where() + " has the value \"" + name + "\" twice");
        m_next = Next::Skip;
      } else {
        m_name = std::move(name);
        m_next = Next::Value;
      }
      break;
    case Frame::Keys:
      // Paths are split at backslashes and empty parts are dropped, so a subkey with such a name
      // could not be reached by path. For values the empty name is valid: it is the default value.
      if (name.empty() || name.find('\\') != std::string::npos) {
        Refuse("key " + Where() + " has a subkey with an invalid name \"" + name + "\"");
        m_next = Next::Skip;
      } else if (level.key->Child(name) != nullptr) {
        Refuse("key " + Where() + " has the subkey \"" + name + "\" twice");
        m_next = Next::Skip;
      } else {
        m_name = std::move(name);
        m_next = Next::Subkey;
      }
      break;
    case Frame::Encoded:
      if (name == kCp1252) {
        m_next = Next::EncodedText;
      } else {
        RefuseValue(m_name);
        m_next = Next::Skip;
      }
      break;
    case Frame::Skip:
      // Keeps everything below a skipped container skipped, however deep it goes.
      m_next = Next::Skip;
      break;
  }
  return true;
}

}  // namespace

// Success returns at least the envelope, so an empty result always means failure.
std::string RegistrySerialize(const RegistryKey& root, std::string* error) {
  std::string out = "{\"format\":\"";
  out.append(kFormat).append("\",\"version\":").append(std::to_string(kVersion)).append(",\"HKCR\":");
  Writer writer(&out);
  if (!writer.Key(root, 0)) {
    if (error != nullptr) *error = writer.Error();
    return std::string();
  }
  out.append("}\n");
  return out;
}

bool RegistryParse(const std::string& text, RegistryKey* root, std::string* error) {
  // Filled in place of `root`, so a refused text leaves the caller's tree as it was.
  RegistryKey parsed;
  RegistryReader reader(&parsed);
  // The parser also fails on anything but white space after the closing brace.
  const bool complete = Json::sax_parse(text, &reader);
  if (!reader.Verdict(complete, error)) return false;
  *root = std::move(parsed);
  return true;
}
