// The builder's documents are well-formed XML: parsed back with libxml2, which has no Windows
// build here, so these checks run on Linux (the Windows build writes the same bytes).

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <random>
#include <string>
#include <vector>

#include "platform/CComBSTR.h"
#include "platform/CodePageText.h"
#include "tests/xml/XmlBuilderTest.h"

namespace {

using xml_test::Document;
using xml_test::OleText;
using xml_test::SetIndent;
using xml_test::Take;
using xml_test::XMLBuilderTest;

/// The document of `builder` parsed inside a root element; null when not well-formed.
xmlDocPtr Parse(const XMLBuilder& builder) {
  BSTR text = nullptr;
  builder.CopyToBSTR(&text);
  const OleText wide = OLESTR("<root>") + Take(text) + OLESTR("</root>");
  std::string utf8;
  CodePageFromOle(CP_UTF8, wide.data(), static_cast<int>(wide.size()), &utf8);
  return xmlReadMemory(utf8.data(), static_cast<int>(utf8.size()), "doc.xml", "UTF-8",
                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
}

std::string Content(xmlNodePtr node) {
  xmlChar* content = xmlNodeGetContent(node);
  std::string out = content == nullptr ? std::string() : reinterpret_cast<const char*>(content);
  xmlFree(content);
  return out;
}

xmlNodePtr FirstElement(xmlNodePtr node) {
  while (node != nullptr && node->type != XML_ELEMENT_NODE) node = node->next;
  return node;
}

// Catches a "]]>" in CDATA text ending the section early (the parsed text must come back whole),
// and CDATA text being escaped or filtered.
TEST_F(XMLBuilderTest, CDataSectionsAreSplitAtTheirEndMarker) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"x<&>\"", "<![CDATA[x<&>\"]]>"},           {"", "<![CDATA[]]>"},
      {"a]]>b", "<![CDATA[a]]]]><![CDATA[>b]]>"}, {"]]>]]>", "<![CDATA[]]]]><![CDATA[>]]]]><![CDATA[>]]>"},
      {"]]]>", "<![CDATA[]]]]]><![CDATA[>]]>"},   {"]] >", "<![CDATA[]] >]]>"},
  };
  for (const Case& c : cases) {
    XMLBuilder builder;
    builder.AddCDataElement("C", OLAString(c.text));
    EXPECT_EQ(Document(builder), std::string("<C>") + c.expected + "</C>\n") << c.text;
    xmlDocPtr doc = Parse(builder);
    ASSERT_NE(doc, nullptr) << c.text;
    EXPECT_EQ(Content(FirstElement(xmlDocGetRootElement(doc)->children)), c.text);
    xmlFreeDoc(doc);
  }
}

// Catches "--" inside a comment or a final "-" before "-->", either of which is not well-formed.
TEST_F(XMLBuilderTest, CommentsNeverHoldDoubleDashes) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"plain <&> text", "<!--plain <&> text-->"},
      {"", "<!---->"},
      {"a-b", "<!--a-b-->"},
      {"a--b", "<!--a- -b-->"},
      {"---", "<!--- - - -->"},
      {"end-", "<!--end- -->"},
      {"-start", "<!---start-->"},
      {"x-->y", "<!--x- ->y-->"},
  };
  for (const Case& c : cases) {
    XMLBuilder builder;
    builder.AddComment(c.text);
    EXPECT_EQ(Document(builder), std::string(c.expected) + "\n") << c.text;
    xmlDocPtr doc = Parse(builder);
    EXPECT_NE(doc, nullptr) << c.text;
    xmlFreeDoc(doc);
  }
  XMLBuilder labeled(1, 64);
  labeled.AddLabeledComment("Token", "a--");
  EXPECT_EQ(Document(labeled), "  <!--Token: a- - -->\n");
}

/// Random text of `length` bytes 0x01-0xFF, rich in the bytes the builder must treat.
std::string RandomText(std::mt19937& random, std::size_t length) {
  static const char kSpecial[] = "<>&'\"\x92\r\n\t]-";
  std::uniform_int_distribution<int> pick(0, 3);
  std::uniform_int_distribution<int> anyByte(1, 255);
  std::uniform_int_distribution<int> special(0, sizeof(kSpecial) - 2);
  std::string text;
  for (std::size_t i = 0; i < length; ++i)
    text += pick(random) == 0 ? kSpecial[special(random)] : static_cast<char>(anyByte(random));
  return text;
}

/// What the element text should read as once parsed: escaped bytes restored, filtered bytes gone.
// An attribute value as a reader gives it back: control bytes other than TAB, LF and CR dropped,
// 0x92 written as the apostrophe's entity, the code page's bytes in UTF-8 (the document is read
// through its BSTR).
std::string ExpectedAttributeValue(const std::string& text) {
  std::string kept;
  for (unsigned char b : text) {
    if (b == 0x92)
      kept += '\'';
    else if (b >= 0x20 || b == 0x09 || b == 0x0A || b == 0x0D)
      kept += static_cast<char>(b);
  }
  CComBSTR wide;
  BstrFromCodePage(CP_ACP, kept.data(), static_cast<int>(kept.size()), &wide);
  std::string utf8;
  CodePageFromOle(CP_UTF8, wide, static_cast<int>(wide.Length()), &utf8);
  return utf8;
}

std::string ExpectedElementContent(const std::string& text) {
  std::string out;
  for (unsigned char b : text) {
    if (b == 0x92)
      out += '\'';
    else if (b == 0x09 || b == 0x0A || (b >= 0x20 && b <= 0x7F))
      out += static_cast<char>(b);
  }
  return out;
}

// Catches any text that breaks the document: whatever bytes element and attribute texts carry
// (and "]]>" in CDATA, "--" in comments), the result is well-formed XML, and element and attribute
// texts read back as written, less the filtered bytes (an attribute's TAB, LF and CR included).
TEST_F(XMLBuilderTest, ArbitraryTextsGiveWellFormedDocuments) {
  std::mt19937 random(20261223);
  std::uniform_int_distribution<std::size_t> length(0, 60);
  for (int round = 0; round < 200; ++round) {
    SetIndent(round % 2 == 0);
    XMLBuilder builder(round % 4 - 1, 256);
    std::vector<std::string> texts;
    OLAString attributes[16];
    std::vector<std::string> values;
    for (int i = 0; i < 6; i += 2) {
      attributes[i] = ("a" + std::to_string(i)).c_str();
      values.push_back(RandomText(random, length(random)));
      attributes[i + 1] = values.back().c_str();
    }
    builder.BeginAggregate("Outer", attributes);
    for (int i = 0; i < 8; ++i) {
      texts.push_back(RandomText(random, length(random)));
      builder.AddElement("E", OLAString(texts.back().c_str()));
    }
    const std::string cdata = RandomText(random, length(random));
    std::string cdataSafe;  // CDATA carries text unfiltered: keep to characters XML allows
    for (unsigned char b : cdata)
      if (b >= 0x20 || b == '\n' || b == '\t') cdataSafe += static_cast<char>(b);
    builder.AddCDataElement("C", OLAString((cdataSafe + "]]>").c_str()));
    std::string comment;
    for (unsigned char b : RandomText(random, length(random)))
      if (b >= 0x20) comment += static_cast<char>(b);
    builder.AddComment(OLAString((comment + "-").c_str()));
    builder.EndAggregate("Outer");

    xmlDocPtr doc = Parse(builder);
    ASSERT_NE(doc, nullptr) << "round " << round << ":\n" << Document(builder);
    xmlNodePtr outer = FirstElement(xmlDocGetRootElement(doc)->children);
    for (std::size_t i = 0; i < values.size(); ++i) {
      const std::string name = "a" + std::to_string(2 * i);
      xmlChar* read = xmlGetProp(outer, reinterpret_cast<const xmlChar*>(name.c_str()));
      ASSERT_NE(read, nullptr) << name;
      EXPECT_EQ(reinterpret_cast<const char*>(read), ExpectedAttributeValue(values[i])) << "round " << round;
      xmlFree(read);
    }
    xmlNodePtr element = FirstElement(outer->children);
    for (const std::string& text : texts) {
      ASSERT_NE(element, nullptr);
      EXPECT_EQ(Content(element), ExpectedElementContent(text)) << "round " << round;
      element = FirstElement(element->next);
    }
    xmlFreeDoc(doc);
  }
}

}  // namespace
