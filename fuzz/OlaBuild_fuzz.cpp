// Builds a document from input-chosen element texts, attribute values, CDATA sections and
// comments, and requires libxml2 to read it as well-formed XML with every element text intact.

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ola/OLABuffer.h"
#include "ola/OLAString.h"
#include "xml/OlaBuild.h"

namespace {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  bool Empty() const { return m_at >= m_size; }
  std::uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
  // A length byte, then that many bytes; the text an OLAString sees ends at the first NUL.
  std::string Text() {
    const std::size_t length = Byte();
    std::string text;
    for (std::size_t i = 0; i < length && !Empty(); ++i) text += static_cast<char>(Byte());
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return text;
  }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_at = 0;
};

// What element text becomes once escaped, filtered and read back: the special bytes come back
// as themselves (0x92 as an apostrophe), every byte outside TAB, LF and 0x20-0x7F is gone.
std::string ExpectedElementText(const std::string& text) {
  std::string expected;
  for (const char c : text) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b == 0x92) {
      expected += '\'';
    } else if (b == '\t' || b == '\n' || (b >= 0x20 && b <= 0x7F)) {
      expected += c;
    }
  }
  return expected;
}

// CDATA and comment texts go out unfiltered, so keeping out the bytes XML cannot carry is the
// caller's duty; what is judged there is that no text ends its section early.
std::string CarriableText(std::string text) {
  std::string kept;
  for (const char c : text) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b >= 0x20 || b == '\t' || b == '\n' || b == '\r') kept += c;
  }
  return kept;
}

[[noreturn]] void Fail(const char* what, const std::string& document) {
  std::fprintf(stderr, "%s; document:\n%s\n", what, document.c_str());
  std::abort();
}

void Silence(void*, const char*, ...) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    xmlSetGenericErrorFunc(nullptr, Silence);
    return true;
  }();
  (void)quiet;

  Input in(data, size);
  XMLBuilder builder(static_cast<std::int8_t>(in.Byte()) % 4, 256);
  std::vector<std::string> expected;
  int open = 0;
  builder.BeginAggregate(OLAString("Root"));
  for (int step = 0; step < 32 && !in.Empty(); ++step) {
    switch (in.Byte() % 5) {
      case 0: {
        const std::string text = in.Text();
        builder.AddElement(OLAString("E"), OLAString(text.c_str()));
        expected.push_back(ExpectedElementText(text));
        break;
      }
      case 1: {
        const std::string value = in.Text();
        OLAString attributes[16] = {"a", value.c_str(), "b", "x", ""};
        builder.BeginAggregate(OLAString("A"), attributes);
        ++open;
        break;
      }
      case 2:
        if (open > 0) {
          builder.EndAggregate(OLAString("A"));
          --open;
        }
        break;
      case 3:
        builder.AddCDataElement(OLAString("C"), OLAString(CarriableText(in.Text()).c_str()));
        break;
      default:
        builder.AddComment(OLAString(CarriableText(in.Text()).c_str()));
        break;
    }
  }
  while (open-- > 0) builder.EndAggregate(OLAString("A"));
  builder.EndAggregate(OLAString("Root"));

  const OLABuffer* document = builder.GetDocument();
  if (document == nullptr || document->GetData() == nullptr) return 0;
  const std::string bytes(reinterpret_cast<const char*>(document->GetData()), document->GetLength());

  // The document carries single-byte text without a declaration; Latin-1 gives every byte a
  // character, so only the markup itself is judged.
  xmlDocPtr parsed = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "fuzz.xml", "ISO-8859-1",
                                   XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (parsed == nullptr) Fail("not well-formed", bytes);

  std::size_t next = 0;
  std::vector<xmlNodePtr> pending = {xmlDocGetRootElement(parsed)};
  while (!pending.empty()) {
    xmlNodePtr node = pending.back();
    pending.pop_back();
    if (node == nullptr) continue;
    if (node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, BAD_CAST "E")) {
      xmlChar* content = xmlNodeGetContent(node);
      const std::string text = content != nullptr ? reinterpret_cast<const char*>(content) : "";
      xmlFree(content);
      if (next >= expected.size()) Fail("more E elements than written", bytes);
      if (text != expected[next]) {
        std::fprintf(stderr, "element %zu: read \"%s\", expected \"%s\"\n", next, text.c_str(), expected[next].c_str());
        Fail("element text changed", bytes);
      }
      ++next;
    }
    // Children in reverse so they come off the stack in document order.
    std::vector<xmlNodePtr> children;
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
      children.push_back(child);
    }
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(*it);
  }
  xmlFreeDoc(parsed);
  if (next != expected.size()) Fail("E elements lost", bytes);
  return 0;
}
