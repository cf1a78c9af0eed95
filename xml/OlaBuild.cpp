// XMLBuilder core: tags, indentation, escaping and filtering, CDATA, comments, the BSTR of the
// document and its dump to a file.

#include "xml/OlaBuild.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "host/ReDirectFile.h"
#include "host/TString.h"
#include "host/VarnelAccess.h"
#include "platform/BStrT.h"
#include "platform/CodePageText.h"
#include "platform/ComError.h"
#include "platform/CrtFile.h"
#include "platform/OleAuto.h"

namespace {

constexpr std::uint32_t kDefaultCapacity = 51200;

constexpr const char* kSwitchSection = "ZRSSettings";
constexpr const char* kIndentSwitch = "NetworkAdapter.IndentXML";

constexpr const char* kSourceFile = "OlaBuild";
constexpr int kTempDumpLine = 607;
constexpr int kFileDumpLine = 617;
constexpr const char* kTempDumpName = "dump.xml";

// Blanks and line feeds to append in runs rather than one byte at a time.
constexpr char kBlanks[] =
    "                                                                "
    "                                                                ";
constexpr std::uint32_t kBlankCount = sizeof(kBlanks) - 1;
constexpr char kLineFeeds[] = "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n";
constexpr std::uint32_t kLineFeedCount = sizeof(kLineFeeds) - 1;

struct Entity {
  unsigned char byte;
  const char* name;  // as FindEntity gives it
  char written[8];   // "&" name ";", padded so that one fixed-size copy writes it
  std::uint32_t writtenLength;
};

// The special bytes, in the order they are looked up, then the white space that attribute
// values carry as character references: a reader turns a raw TAB, LF or CR in an attribute value
// into a blank, so the server would see another value.
constexpr Entity kEntityTable[] = {
    {0x3E, "gt", "&gt;", 4},     {0x3C, "lt", "&lt;", 4},     {0x26, "amp", "&amp;", 5},
    {0x27, "apos", "&apos;", 6}, {0x92, "apos", "&apos;", 6}, {0x22, "quot", "&quot;", 6},
    {0x09, "#9", "&#9;", 4},     {0x0A, "#10", "&#10;", 5},   {0x0D, "#13", "&#13;", 5},
};
// The first six are the special bytes of every text; the rest serve attribute values only.
constexpr int kEntityCount = 6;
constexpr int kAttributeEntityCount = sizeof(kEntityTable) / sizeof(kEntityTable[0]);

// What the one-pass writer does with each byte: keep it in the current run, drop it, or write
// entity k - 1 of the table.
constexpr unsigned char kKeep = 0;
constexpr unsigned char kDrop = 0xFF;

enum class TextKind {
  Element,    // escaped, then only TAB, LF and 0x20-0x7F survive
  Attribute,  // escaped, TAB, LF and CR as references; other control bytes are dropped
};

struct ByteActions {
  unsigned char element[256];
  unsigned char attribute[256];
  unsigned char escapeOnly[256];

  constexpr ByteActions() : element(), attribute(), escapeOnly() {
    for (int b = 0; b < 256; ++b) {
      const bool elementKeeps = b == 0x09 || b == 0x0A || (b >= 0x20 && b <= 0x7F);
      element[b] = elementKeeps ? kKeep : kDrop;
      const bool xmlChar = b == 0x09 || b == 0x0A || b == 0x0D || b >= 0x20;
      attribute[b] = xmlChar ? kKeep : kDrop;
    }
    // Escaping comes first: a special byte is written as its entity even where the filter
    // would drop it (0x92).
    for (int k = kEntityCount - 1; k >= 0; --k) {
      element[kEntityTable[k].byte] = static_cast<unsigned char>(k + 1);
      escapeOnly[kEntityTable[k].byte] = static_cast<unsigned char>(k + 1);
    }
    for (int k = kAttributeEntityCount - 1; k >= 0; --k)
      attribute[kEntityTable[k].byte] = static_cast<unsigned char>(k + 1);
  }
};

constexpr ByteActions kActions;
constexpr const unsigned char* kEntityOf = kActions.escapeOnly;

const unsigned char* ActionsFor(TextKind kind) {
  return kind == TextKind::Element ? kActions.element : kActions.attribute;
}

/// Escapes (and filters) `text` into `sink(bytes, count)`, one call per run of plain bytes.
template <class Sink>
void Transform(const unsigned char* text, std::size_t length, const unsigned char* actions, Sink&& sink) {
  const unsigned char* run = text;
  const unsigned char* const end = text + length;
  for (const unsigned char* p = text; p != end; ++p) {
    const unsigned char action = actions[*p];
    if (action == kKeep) continue;
    if (p != run) sink(reinterpret_cast<const char*>(run), static_cast<std::uint32_t>(p - run));
    if (action != kDrop) {
      const Entity& entity = kEntityTable[action - 1];
      sink(entity.written, entity.writtenLength);
    }
    run = p + 1;
  }
  if (run != end) sink(reinterpret_cast<const char*>(run), static_cast<std::uint32_t>(end - run));
}

/// Collects the pieces of one operation in a small area and hands them to the buffer in few
/// appends: an escaped element line is a dozen pieces, and each append has its own checks. A
/// piece the buffer refuses sets `failed`, the builder's sticky failure.
class LineWriter {
 public:
  LineWriter(OLABuffer& buffer, bool& failed) : buffer_(buffer), failed_(failed) {}
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;
  ~LineWriter() { Flush(); }

  void Put(const char* bytes, std::uint32_t count) {
    // An empty plain-text name has no bytes at all (a null pointer), which memcpy may not take.
    if (count == 0) return;
    if (count > kSize - used_) {
      Flush();
      if (count > kSize) {
        Append(bytes, count);
        return;
      }
    }
    std::memcpy(area_ + used_, bytes, count);
    used_ += count;
  }

  void Put(const OLAString& text) { Put(text.GetText(), static_cast<std::uint32_t>(text.GetLength())); }
  void Put(std::string_view text) { Put(text.data(), static_cast<std::uint32_t>(text.size())); }

  /// Room for `count` bytes (at most kSize) to write in place; `Advance` then keeps what was
  /// written.
  char* Room(std::uint32_t count) {
    if (count > kSize - used_) Flush();
    return area_ + used_;
  }
  void Advance(std::uint32_t count) { used_ += count; }

  static constexpr std::uint32_t kSize = 1024;

  void Flush() {
    if (used_ == 0) return;
    Append(area_, used_);
    used_ = 0;
  }

  /// True once the buffer refused a piece (size limit or memory); the piece is left out.
  bool Refused() const { return refused_; }

  /// A name is never empty in a document; an empty one is a name that could not be made.
  void PutName(std::string_view name) {
    if (name.empty()) failed_ = true;
    Put(name);
  }
  void PutName(const OLAString& name) {
    PutName(std::string_view(name.GetText(), static_cast<std::size_t>(name.GetLength())));
  }

 private:
  void Append(const char* bytes, std::uint32_t count) {
    if (buffer_.Append(bytes, count) != OLABuffer::kOk) {
      refused_ = true;
      failed_ = true;
    }
  }

  OLABuffer& buffer_;
  bool& failed_;
  std::uint32_t used_ = 0;
  bool refused_ = false;
  char area_[kSize];
};

/// Asks the indentation switch (afresh: a change applies from the next line) and writes two
/// blanks per unit when it is on.
void Indent(LineWriter& out, std::int32_t units) {
  const bool indent = Varnel::VarnelAccess::GetFeatureParamAsBool(kSwitchSection, kIndentSwitch, nullptr);
  if (!indent || units <= 0) return;
  std::uint64_t blanks = static_cast<std::uint64_t>(units) * 2;
  // Stop at the first refusal: the rest of a huge indentation would be refused as well.
  while (blanks != 0 && !out.Refused()) {
    const std::uint32_t piece = blanks < kBlankCount ? static_cast<std::uint32_t>(blanks) : kBlankCount;
    out.Put(kBlanks, piece);
    if (piece == kBlankCount) out.Flush();
    blanks -= piece;
  }
}

/// Escapes (and filters) `text` straight into the writer's area, a slice at a time. Entities go
/// in as one 8-byte copy each, so a slice needs room for 8 bytes per input byte.
void EscapedInto(LineWriter& out, std::string_view text, const unsigned char* actions) {
  constexpr std::uint32_t kRoomPerByte = sizeof(Entity::written);
  constexpr std::size_t kSlice = LineWriter::kSize / kRoomPerByte;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* const end = p + text.size();
  while (p != end) {
    const std::size_t slice = static_cast<std::size_t>(end - p) < kSlice ? static_cast<std::size_t>(end - p) : kSlice;
    char* const start = out.Room(static_cast<std::uint32_t>(slice * kRoomPerByte));
    char* to = start;
    for (const unsigned char* const sliceEnd = p + slice; p != sliceEnd; ++p) {
      const unsigned char action = actions[*p];
      if (action == kKeep) {
        *to++ = static_cast<char>(*p);
      } else if (action != kDrop) {
        const Entity& entity = kEntityTable[action - 1];
        std::memcpy(to, entity.written, sizeof(entity.written));
        to += entity.writtenLength;
      }
    }
    out.Advance(static_cast<std::uint32_t>(to - start));
  }
}

std::string_view View(const OLAString& text) {
  return std::string_view(text.GetText(), static_cast<std::size_t>(text.GetLength()));
}

/// A plain text as the `OLAString` made of it would hold it: null and texts beyond the string
/// limit (which an `OLAString` refuses) read as empty.
std::string_view PlainText(const char* text) {
  if (text == nullptr) return std::string_view();
  const std::size_t length = std::strlen(text);
  return length > static_cast<std::size_t>(OLAString::kMaxTextLength) ? std::string_view()
                                                                      : std::string_view(text, length);
}

/// Calls `write(name, value)` for each attribute of a list up to its first empty name.
template <class Write>
void ForEachAttribute(const OLAString* list, Write&& write) {
  for (const OLAString* pair = list; pair != nullptr && pair[0].GetLength() != 0; pair += 2) {
    write(View(pair[0]), View(pair[1]));
  }
}

template <class Write>
void ForEachAttribute(std::initializer_list<XMLBuilder::Attribute> list, Write&& write) {
  for (const XMLBuilder::Attribute& attribute : list) {
    if (attribute.Name().empty()) return;
    write(attribute.Name(), attribute.Value());
  }
}

const unsigned char* Bytes(const OLAString& text) { return reinterpret_cast<const unsigned char*>(text.GetText()); }

std::size_t Length(const OLAString& text) { return static_cast<std::size_t>(text.GetLength()); }

/// Copy of a BSTR's text up to its first NUL in the ANSI code page; throws E_OUTOFMEMORY when
/// it cannot be had.
OLAString AnsiCopy(BSTR text) {
  OLAString copy;
  if (text == nullptr || text[0] == 0) return copy;
  // The wrapper copies up to the first NUL and converts with CP_ACP; it throws itself when out of
  // memory.
  _bstr_t wrapper(static_cast<const OLECHAR*>(text));
  const char* ansi = static_cast<const char*>(wrapper);
  if (ansi == nullptr || !copy.SetText(ansi)) _com_issue_error(E_OUTOFMEMORY);
  return copy;
}

}  // namespace

XMLBuilder::Attribute::Attribute(const char* name, const char* value)
    : name_(PlainText(name)), value_(PlainText(value)) {}

XMLBuilder::Attribute::Attribute(const char* name, const OLAString& value)
    : name_(PlainText(name)), value_(View(value)) {}

XMLBuilder::XMLBuilder(std::int32_t level, std::uint32_t capacity)
    : m_buffer(new (std::nothrow) OLABuffer(capacity, capacity)), m_level(level), m_failed(m_buffer == nullptr) {}

XMLBuilder::XMLBuilder() : XMLBuilder(0, kDefaultCapacity) {}

XMLBuilder::~XMLBuilder() { delete m_buffer; }

// ---------------------------------------------------------------------------------------------
// Internal steps

int XMLBuilder::WriteIndent(std::int32_t units) {
  if (m_buffer == nullptr) return kNoBuffer;
  LineWriter out(*m_buffer, m_failed);
  Indent(out, units);
  return kOk;
}

int XMLBuilder::WriteStartTag(const OLAString& tag) {
  if (m_buffer == nullptr) return kNoBuffer;
  LineWriter out(*m_buffer, m_failed);
  out.Put("<", 1);
  out.PutName(tag);
  out.Put(">", 1);
  return kOk;
}

int XMLBuilder::WriteEndTag(const OLAString& tag) {
  if (m_buffer == nullptr) return kNoBuffer;
  LineWriter out(*m_buffer, m_failed);
  out.Put("</", 2);
  out.PutName(tag);
  out.Put(">", 1);
  return kOk;
}

OLAString XMLBuilder::MadeText(const char* text) {
  OLAString made(text);
  if (made.GetLength() == 0 && text != nullptr && *text != '\0') m_failed = true;
  return made;
}

int XMLBuilder::WriteElement(const OLAString& name, const OLAString& text) {
  return WriteElementLine(View(name), text, false);
}

int XMLBuilder::WriteEscapedElement(const OLAString& name, const OLAString& text) {
  return WriteElementLine(View(name), text, true);
}

int XMLBuilder::WriteElementLine(std::string_view name, const OLAString& text, bool escape) {
  if (m_buffer == nullptr) return kNoBuffer;
  LineWriter out(*m_buffer, m_failed);
  Indent(out, m_level);
  out.Put("<", 1);
  out.PutName(name);
  out.Put(">", 1);
  if (escape) {
    // Escaped on its way into the buffer: no copy of the text, and no 32,766-character cap on
    // what the entities make of it.
    EscapedInto(out, View(text), ActionsFor(TextKind::Element));
  } else {
    out.Put(text);
  }
  out.Put("</", 2);
  out.PutName(name);
  out.Put(">\n", 2);
  return kOk;
}

// ---------------------------------------------------------------------------------------------
// Escaping and filtering of OLAString values

const char* XMLBuilder::FindEntity(unsigned char byte) {
  for (int k = 0; k < kEntityCount; ++k) {
    if (kEntityTable[k].byte == byte) return kEntityTable[k].name;
  }
  return nullptr;
}

bool XMLBuilder::EscapeText(OLAString& text) {
  const std::size_t length = Length(text);
  std::size_t escapedLength = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned char action = kEntityOf[Bytes(text)[i]];
    escapedLength += action == kKeep ? 1 : kEntityTable[action - 1].writtenLength;
  }
  if (escapedLength == length) return true;

  const short maxLength = text.GetMaxLength();
  const std::int32_t cdata = text.IsCDATA();
  OLAString escaped;
  char* out = escapedLength <= static_cast<std::size_t>(OLAString::kMaxTextLength)
                  ? escaped.GetBuffer(static_cast<short>(escapedLength + 1))
                  : nullptr;
  if (out != nullptr) {
    // Entities only: this step filters nothing.
    Transform(Bytes(text), length, kEntityOf, [&out](const char* bytes, std::uint32_t count) {
      std::memcpy(out, bytes, count);
      out += count;
    });
    *out = '\0';
    escaped.SyncLength();
  }
  // Without room the text is left empty: an unescaped or half-escaped text must not go on.
  text = std::move(escaped);
  text.SetMaxLength(maxLength);
  text.SetCDATA(cdata);
  return out != nullptr;
}

void XMLBuilder::StripControlChars(OLAString& text) {
  const std::size_t length = Length(text);
  std::size_t kept = 0;
  const unsigned char* const bytes = Bytes(text);
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned char b = bytes[i];
    if (b == 0x09 || b == 0x0A || (b >= 0x20 && b <= 0x7F)) ++kept;
  }
  if (kept == length) return;
  // Compact in place: the kept bytes never move forward past an unread one.
  char* storage = text.GetBuffer(static_cast<short>(length + 1));
  if (storage == nullptr) return;
  std::size_t to = 0;
  for (std::size_t from = 0; from < length; ++from) {
    const unsigned char b = static_cast<unsigned char>(storage[from]);
    if (b == 0x09 || b == 0x0A || (b >= 0x20 && b <= 0x7F)) storage[to++] = storage[from];
  }
  storage[to] = '\0';
  text.SyncLength();
}

// ---------------------------------------------------------------------------------------------
// Aggregates and lines

template <class Attributes>
int XMLBuilder::OpenAggregate(std::string_view name, const Attributes& attributes) {
  if (m_buffer == nullptr) return kNoBuffer;
  LineWriter out(*m_buffer, m_failed);
  Indent(out, m_level);
  // Wraps as the 32-bit platform does instead of overflowing.
  m_level = static_cast<std::int32_t>(static_cast<std::uint32_t>(m_level) + 1u);
  out.Put("<", 1);
  out.PutName(name);
  ForEachAttribute(attributes, [&out](std::string_view attributeName, std::string_view value) {
    out.Put(" ", 1);
    out.Put(attributeName);
    out.Put("=\"", 2);
    EscapedInto(out, value, ActionsFor(TextKind::Attribute));
    out.Put("\"", 1);
  });
  out.Put(">\n", 2);
  return kOk;
}

int XMLBuilder::CloseAggregate(std::string_view name) {
  if (m_buffer == nullptr) return kNoBuffer;
  m_level = static_cast<std::int32_t>(static_cast<std::uint32_t>(m_level) - 1u);
  LineWriter out(*m_buffer, m_failed);
  Indent(out, m_level);
  out.Put("</", 2);
  out.PutName(name);
  out.Put(">\n", 2);
  return kOk;
}

int XMLBuilder::BeginAggregate(const OLAString& name, const OLAString* attributes) {
  return OpenAggregate(View(name), attributes);
}

int XMLBuilder::BeginAggregate(const OLAString& name) { return BeginAggregate(name, nullptr); }

int XMLBuilder::EndAggregate(const OLAString& name) { return CloseAggregate(View(name)); }

int XMLBuilder::BeginAggregate(const char* name) {
  return OpenAggregate(PlainText(name), static_cast<const OLAString*>(nullptr));
}

int XMLBuilder::BeginAggregate(const char* name, const OLAString* attributes) {
  return OpenAggregate(PlainText(name), attributes);
}

int XMLBuilder::BeginAggregate(const char* name, std::initializer_list<Attribute> attributes) {
  return OpenAggregate(PlainText(name), attributes);
}

int XMLBuilder::EndAggregate(const char* name) { return CloseAggregate(PlainText(name)); }

int XMLBuilder::AppendText(const char* text) {
  if (m_buffer == nullptr) return kNoBuffer;
  if (text != nullptr) {
    LineWriter out(*m_buffer, m_failed);
    out.Put(text, static_cast<std::uint32_t>(std::strlen(text)));
  }
  return kOk;
}

int XMLBuilder::AppendText(const OLAString& text, bool newline, bool escape) {
  if (m_buffer == nullptr) return kNoBuffer;
  LineWriter out(*m_buffer, m_failed);
  if (escape)
    EscapedInto(out, View(text), ActionsFor(TextKind::Element));
  else
    out.Put(text);
  if (newline) out.Put("\n", 1);
  return kOk;
}

int XMLBuilder::AppendNewLines(short count) {
  if (m_buffer == nullptr) return kNoBuffer;
  LineWriter out(*m_buffer, m_failed);
  for (int left = count; left > 0;) {
    const std::uint32_t piece =
        left < static_cast<int>(kLineFeedCount) ? static_cast<std::uint32_t>(left) : kLineFeedCount;
    out.Put(kLineFeeds, piece);
    left -= static_cast<int>(piece);
  }
  return kOk;
}

int XMLBuilder::AddLabeledComment(const OLAString& label, const OLAString& text) {
  OLAString comment(label);
  comment.Append(": ");
  comment.Append(text.GetText());
  // A comment that could not be made whole (memory, or over 32,766 characters) loses a piece.
  if (comment.GetLength() != label.GetLength() + 2 + text.GetLength()) m_failed = true;
  return AddComment(comment);
}

int XMLBuilder::AddElement(const OLAString& name, BSTR text) { return AddElement(name, AnsiCopy(text)); }

int XMLBuilder::AddElement(const OLAString& name, const OLAString& text) { return WriteEscapedElement(name, text); }

int XMLBuilder::AddElement(const char* name, BSTR text) { return AddElement(name, AnsiCopy(text)); }

int XMLBuilder::AddElement(const char* name, const OLAString& text) {
  return WriteElementLine(PlainText(name), text, true);
}

int XMLBuilder::AddCDataElement(const OLAString& name, BSTR text) { return AddCDataElement(name, AnsiCopy(text)); }

int XMLBuilder::AddCDataElement(const OLAString& name, const OLAString& text) {
  if (m_buffer == nullptr) return kNoBuffer;
  LineWriter out(*m_buffer, m_failed);
  Indent(out, m_level);
  out.Put("<", 1);
  out.PutName(name);
  out.Put("><![CDATA[", 10);
  // "]]>" would end the section early; close it after "]]" and reopen before ">".
  std::string_view rest(text.GetText(), static_cast<std::size_t>(text.GetLength()));
  for (std::size_t at = rest.find("]]>"); at != std::string_view::npos; at = rest.find("]]>")) {
    out.Put(rest.data(), static_cast<std::uint32_t>(at + 2));
    out.Put("]]><![CDATA[", 12);
    rest.remove_prefix(at + 2);
  }
  out.Put(rest.data(), static_cast<std::uint32_t>(rest.size()));
  out.Put("]]></", 5);
  out.PutName(name);
  out.Put(">\n", 2);
  return kOk;
}

int XMLBuilder::AppendNameValueLine(const OLAString& name, const OLAString& value) {
  if (m_buffer == nullptr) return kNoBuffer;
  LineWriter out(*m_buffer, m_failed);
  out.Put(name);
  out.Put(":", 1);
  out.Put(value);
  out.Put("\n", 1);
  return kOk;
}

int XMLBuilder::AddComment(const OLAString& text) {
  if (m_buffer == nullptr) return kNoBuffer;
  LineWriter out(*m_buffer, m_failed);
  Indent(out, m_level);
  out.Put("<!--", 4);
  // "--" may not stand inside a comment, nor "-" right before "-->": a blank goes between.
  const char* const bytes = text.GetText();
  const std::size_t length = static_cast<std::size_t>(text.GetLength());
  std::size_t run = 0;
  for (std::size_t i = 1; i < length; ++i) {
    if (bytes[i] == '-' && bytes[i - 1] == '-') {
      out.Put(bytes + run, static_cast<std::uint32_t>(i - run));
      out.Put(" ", 1);
      run = i;
    }
  }
  out.Put(bytes + run, static_cast<std::uint32_t>(length - run));
  if (length != 0 && bytes[length - 1] == '-') out.Put(" ", 1);
  out.Put("-->\n", 4);
  return kOk;
}

int XMLBuilder::AppendTagLine(const OLAString& text) {
  if (m_buffer == nullptr) return kNoBuffer;
  LineWriter out(*m_buffer, m_failed);
  out.Put("<", 1);
  out.Put(text);
  out.Put(">\n", 2);
  return kOk;
}

// ---------------------------------------------------------------------------------------------
// The document

void XMLBuilder::CopyToBSTR(BSTR* result) const {
  if (result == nullptr) _com_issue_error(E_POINTER);
  *result = nullptr;
  const std::uint32_t length = m_buffer != nullptr ? m_buffer->GetLength() : 0;
  if (length == 0) return;
  // The conversion counts in a signed 32-bit int.
  if (length > 0x7FFFFFFFu) _com_issue_error(E_INVALIDARG);
  const char* data = reinterpret_cast<const char*>(m_buffer->GetData());
  const int byteCount = static_cast<int>(length);
  // Any failure of the conversion, not only of the allocation, is reported as no memory.
  if (FAILED(BstrFromCodePage(CP_THREAD_ACP, data, byteCount, result))) _com_issue_error(E_OUTOFMEMORY);
}

void XMLBuilder::ResetDocument() {
  if (m_buffer == nullptr) return;
  m_buffer->Wipe(0);
  // Wipe keeps the old length over the zeroed bytes; without cutting it to the start, a
  // document taken right after the reset would be that many NUL characters.
  m_buffer->SetLength(0);
  // A new document has lost nothing yet.
  m_failed = false;
}

void XMLBuilder::Dump(const OLAString& path, int sourceLine) {
  try {
    const Util::TString target =
        Util::ReDirectFile::GetRedirectedFileWithSourceInfo(Util::TString(path.GetText()), kSourceFile, sourceLine);
    FILE* file = CrtFopen(target.c_str(), "w");
    if (file == nullptr) return;
    const std::uint32_t length = m_buffer != nullptr ? m_buffer->GetLength() : 0;
    if (length != 0) std::fwrite(m_buffer->GetData(), 1, length, file);
    std::fclose(file);
  } catch (const std::bad_alloc&) {
    // The host's path string could not be made: a dump reports nothing, so there is no dump.
  }
}

void XMLBuilder::DumpToFile(const OLAString& path) { Dump(path, kFileDumpLine); }

void XMLBuilder::DumpToTempFile() {
  OLAString path;
  path.SetTempFilePath(kTempDumpName);
  Dump(path, kTempDumpLine);
}
