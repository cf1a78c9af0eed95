#include "xml/OlaBuild.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "hostapp/varnel/VarnelSettings.h"
#include "ola/OLAHeap.h"
#include "platform/CComBSTR.h"
#include "platform/CodePageText.h"
#include "platform/ComError.h"
#include "platform/Crt.h"
#include "platform/OleAuto.h"
#include "tests/support/ScratchFolder.h"
#include "tests/xml/XmlBuilderTest.h"

namespace {

using xml_test::Document;
using xml_test::OleText;
using xml_test::SetIndent;
using xml_test::Take;
using xml_test::XMLBuilderTest;

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// The funding request as the component writes it.
void WriteFundingRequest(XMLBuilder& builder, const char* token) {
  OLAString outer[16] = {"version", "1", ""};
  OLAString inner[16] = {"token", token, "refresh", "TRUE", "rejectIfMissing", "TRUE", ""};
  builder.BeginAggregate("BVSyncMsgsRq", outer);
  builder.BeginAggregate("ReconFundingSyncRq", inner);
  builder.AddElement("CompanyUID", OLAString("{6B29FC40-CA47-1067-B31D-00DD010662DA}"));
  builder.AddElement("WatermarkToUse", OLAString("1734"));
  builder.AddElement("RequestedChunkIndex", OLAString("0"));
  builder.EndAggregate("ReconFundingSyncRq");
  builder.EndAggregate("BVSyncMsgsRq");
}

// Catches a document that lost a piece without the builder saying so: a refused append, an
// empty name (one that could not be made), a text the builder made itself that the heap refused,
// a labelled comment not made whole, or a caller's report; and a failure that does not stick, or
// that outlives ResetDocument.
TEST_F(XMLBuilderTest, LostPiecesMakeTheBuilderFailed) {
  struct Case {
    const char* what;
    std::function<void(XMLBuilder&)> write;
    bool failed;
  };
  const OLAString longText(std::string(20000, 'x').c_str());
  const Case cases[] = {
      {"the funding request", [](XMLBuilder& b) { WriteFundingRequest(b, "7"); }, false},
      {"an empty element text", [](XMLBuilder& b) { b.AddElement("E", OLAString("")); }, false},
      {"an empty element name", [](XMLBuilder& b) { b.AddElement("", OLAString("x")); }, true},
      {"an empty aggregate name", [](XMLBuilder& b) { b.EndAggregate(""); }, true},
      {"an append the buffer refuses",
       [](XMLBuilder& b) {
         OLAHeap::ScopedFailure fail(0);  // the buffer cannot grow past its 64 bytes
         b.AppendText(std::string(100, 'x').c_str());
       },
       true},
      {"a number text the heap refuses",
       [](XMLBuilder& b) {
         const OLAString name("I");
         OLAHeap::ScopedFailure fail(0);
         b.AddIntElement(name, 5);
       },
       true},
      {"a labelled comment not made whole", [&longText](XMLBuilder& b) { b.AddLabeledComment(longText, longText); },
       true},
      {"a caller's report", [](XMLBuilder& b) { b.NoteFailure(); }, true},
  };
  for (const Case& c : cases) {
    XMLBuilder builder(0, 64);
    ASSERT_FALSE(builder.Failed()) << c.what;
    c.write(builder);
    EXPECT_EQ(builder.Failed(), c.failed) << c.what;
    builder.AddElement("Next", OLAString("fine"));
    EXPECT_EQ(builder.Failed(), c.failed) << c.what << ": the state sticks";
    builder.ResetDocument();
    EXPECT_FALSE(builder.Failed()) << c.what << ": a new document has lost nothing";
  }
}

// Catches wrong indentation per level, a cached or ignored switch, negative levels indenting,
// missing escapes in attributes and stray bytes anywhere in the request document.
TEST_F(XMLBuilderTest, FundingRequestDocument) {
  struct Case {
    int level;
    bool indent;
    const char* expected;
  };
  const Case cases[] = {
      {1, true,
       "  <BVSyncMsgsRq version=\"1\">\n"
       "    <ReconFundingSyncRq token=\"7&lt;&quot;9\" refresh=\"TRUE\" rejectIfMissing=\"TRUE\">\n"
       "      <CompanyUID>{6B29FC40-CA47-1067-B31D-00DD010662DA}</CompanyUID>\n"
       "      <WatermarkToUse>1734</WatermarkToUse>\n"
       "      <RequestedChunkIndex>0</RequestedChunkIndex>\n"
       "    </ReconFundingSyncRq>\n"
       "  </BVSyncMsgsRq>\n"},
      {1, false,
       "<BVSyncMsgsRq version=\"1\">\n"
       "<ReconFundingSyncRq token=\"7&lt;&quot;9\" refresh=\"TRUE\" rejectIfMissing=\"TRUE\">\n"
       "<CompanyUID>{6B29FC40-CA47-1067-B31D-00DD010662DA}</CompanyUID>\n"
       "<WatermarkToUse>1734</WatermarkToUse>\n"
       "<RequestedChunkIndex>0</RequestedChunkIndex>\n"
       "</ReconFundingSyncRq>\n"
       "</BVSyncMsgsRq>\n"},
      {-1, true,
       "<BVSyncMsgsRq version=\"1\">\n"
       "<ReconFundingSyncRq token=\"7&lt;&quot;9\" refresh=\"TRUE\" rejectIfMissing=\"TRUE\">\n"
       "  <CompanyUID>{6B29FC40-CA47-1067-B31D-00DD010662DA}</CompanyUID>\n"
       "  <WatermarkToUse>1734</WatermarkToUse>\n"
       "  <RequestedChunkIndex>0</RequestedChunkIndex>\n"
       "</ReconFundingSyncRq>\n"
       "</BVSyncMsgsRq>\n"},
  };
  for (const Case& c : cases) {
    SetIndent(c.indent);
    XMLBuilder builder(c.level, 4096);
    WriteFundingRequest(builder, "7<\"9");
    EXPECT_EQ(Document(builder), c.expected) << "level " << c.level << " indent " << c.indent;
    EXPECT_EQ(builder.GetLevel(), c.level);
  }
}

// Catches the switch being read once and cached instead of asked for every indented line.
TEST_F(XMLBuilderTest, SwitchIsAskedForEveryLine) {
  XMLBuilder builder(3, 64);
  builder.AddElement("A", OLAString("1"));
  SetIndent(false);
  builder.AddElement("B", OLAString("2"));
  SetIndent(true);
  builder.AddComment("c");
  EXPECT_EQ(Document(builder), "      <A>1</A>\n<B>2</B>\n      <!--c-->\n");
}

// Catches wrong entities, filtering before escaping (0x92 lost), kept control or high bytes,
// double escaping, and the element path and the flagged AppendText path disagreeing.
TEST_F(XMLBuilderTest, ElementTextIsEscapedThenFiltered) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"", ""},
      {"plain text 123", "plain text 123"},
      {"Fish & Chips \"to go\" <hot>", "Fish &amp; Chips &quot;to go&quot; &lt;hot&gt;"},
      {"it's", "it&apos;s"},
      {"it\x92s", "it&apos;s"},
      {"\x93quoted\x94", "quoted"},
      {"line1\r\nline2", "line1\nline2"},
      {"a\tb", "a\tb"},
      {"Caf\xE9ine", "Cafine"},
      {"\x01\x08\x0B\x1F\x7F\x80\xFF", "\x7F"},
      {"&amp;", "&amp;amp;"},
      {"<<>>", "&lt;&lt;&gt;&gt;"},
  };
  for (const Case& c : cases) {
    XMLBuilder element;
    EXPECT_EQ(element.AddElement("E", OLAString(c.text)), 0);
    EXPECT_EQ(Document(element), std::string("<E>") + c.expected + "</E>\n") << c.text;

    XMLBuilder appended;
    EXPECT_EQ(appended.AppendText(OLAString(c.text), false, true), 0);
    EXPECT_EQ(Document(appended), c.expected) << c.text;
  }
}

// Catches the OLAString steps: EscapeText filtering too, StripControlChars escaping or keeping
// high bytes, and either of them losing the maximum length or CDATA flag.
TEST_F(XMLBuilderTest, EscapeAndStripSteps) {
  struct Case {
    const char* text;
    const char* escaped;
    const char* stripped;
  };
  const Case cases[] = {
      {"a<b", "a&lt;b", "a<b"},
      {"\x01x\xE9", "\x01x\xE9", "x"},
      {"\x92\r\n", "&apos;\r\n", "\n"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    OLAString escaped(c.text);
    escaped.SetMaxLength(3);
    escaped.SetCDATA(1);
    EXPECT_TRUE(XMLBuilder::EscapeText(escaped)) << c.text;
    EXPECT_STREQ(escaped.GetText(), c.escaped);
    OLAString stripped(c.text);
    stripped.SetMaxLength(3);
    XMLBuilder::StripControlChars(stripped);
    EXPECT_STREQ(stripped.GetText(), c.stripped);
    if (*c.text != '\0') {
      EXPECT_EQ(escaped.GetMaxLength(), 3) << c.text;
      EXPECT_EQ(escaped.IsCDATA(), 1) << c.text;
      EXPECT_EQ(stripped.GetMaxLength(), 3) << c.text;
    }
  }
  EXPECT_STREQ(XMLBuilder::FindEntity('&'), "amp");
  EXPECT_STREQ(XMLBuilder::FindEntity(0x92), "apos");
  EXPECT_EQ(XMLBuilder::FindEntity('a'), nullptr);
}

// Catches an escaped text that outgrows the string limit being cut or garbled: EscapeText
// leaves it empty, and an element still carries every entity.
TEST_F(XMLBuilderTest, EscapedTextBeyondTheStringLimit) {
  const std::string ampersands(10000, '&');
  OLAString text(ampersands.c_str());
  EXPECT_FALSE(XMLBuilder::EscapeText(text));
  EXPECT_EQ(text.GetLength(), 0);

  XMLBuilder builder;
  builder.AddElement("E", OLAString(ampersands.c_str()));
  std::string expected = "<E>";
  for (int i = 0; i < 10000; ++i) expected += "&amp;";
  expected += "</E>\n";
  EXPECT_EQ(Document(builder), expected);
}

// Catches attribute lists read past their end marker, unescaped quotes in values, control bytes
// that would make the start tag ill-formed, and TAB, LF or CR written raw (a reader turns them
// into blanks); high bytes of the code page stay.
TEST_F(XMLBuilderTest, AttributeLists) {
  struct Case {
    std::vector<const char*> list;
    const char* expected;
  };
  const Case cases[] = {
      {{"a", "x\"y&z", ""}, "<T a=\"x&quot;y&amp;z\">\n"},
      {{"a", "", ""}, "<T a=\"\">\n"},
      {{""}, "<T>\n"},
      {{"", "v", "b", "w", ""}, "<T>\n"},
      {{"a", "1", "", "ignored", "b", "2", ""}, "<T a=\"1\">\n"},
      {{"a", "caf\xE9\x01\x1F\t\r\n\x92", ""}, "<T a=\"caf\xE9&#9;&#13;&#10;&apos;\">\n"},
  };
  for (const Case& c : cases) {
    std::vector<OLAString> list(16);
    for (std::size_t i = 0; i < c.list.size(); ++i) list[i] = c.list[i];
    XMLBuilder builder;
    EXPECT_EQ(builder.BeginAggregate(OLAString("T"), list.data()), 0);
    EXPECT_EQ(Document(builder), c.expected) << c.list[0];
    EXPECT_EQ(builder.GetLevel(), 1);
  }
  // The braced list of plain names, case by case as above.
  using Write = int (*)(XMLBuilder&);
  const std::pair<Write, const char*> literalCases[] = {
      {[](XMLBuilder& b) {
         return b.BeginAggregate("T", {{"a", "x\"y&z"}});
       },
       cases[0].expected},
      {[](XMLBuilder& b) {
         return b.BeginAggregate("T", {{"a", OLAString()}});
       },
       cases[1].expected},
      {[](XMLBuilder& b) { return b.BeginAggregate("T", {}); }, cases[2].expected},
      {[](XMLBuilder& b) {
         return b.BeginAggregate("T", {{"", "v"}, {"b", "w"}});
       },
       cases[3].expected},
      {[](XMLBuilder& b) {
         return b.BeginAggregate("T", {{"a", "1"}, {nullptr, "ignored"}, {"b", "2"}});
       },
       cases[4].expected},
      {[](XMLBuilder& b) {
         return b.BeginAggregate("T", {{"a", OLAString("caf\xE9\x01\x1F\t\r\n\x92")}});
       },
       cases[5].expected},
  };
  for (const auto& [write, expected] : literalCases) {
    XMLBuilder builder;
    EXPECT_EQ(write(builder), 0);
    EXPECT_EQ(Document(builder), expected);
    EXPECT_EQ(builder.GetLevel(), 1);
  }
  XMLBuilder plain;
  plain.BeginAggregate("T");
  plain.BeginAggregate("U", nullptr);
  EXPECT_EQ(Document(plain), "<T>\n  <U>\n");
}

// Catches the plain-text name forms writing other bytes than the OLAString forms for the names an
// OLAString treats specially: null and empty read as empty, a name over the string limit is
// refused (empty) while one at the limit is kept whole.
TEST_F(XMLBuilderTest, PlainNamesWriteWhatOLAStringNamesWrite) {
  SetIndent(true);
  const std::string atLimit(OLAString::kMaxTextLength, 'n');
  const std::string overLimit(OLAString::kMaxTextLength + 1, 'o');
  const char* const names[] = {"Name", "", nullptr, atLimit.c_str(), overLimit.c_str()};
  for (const char* name : names) {
    const OLAString asValue(name);
    const OLAString attributes[16] = {"a", "1", ""};
    BSTR text = SysAllocString(OLESTR("b<c"));
    XMLBuilder plain(1, 256);
    plain.BeginAggregate(name);
    plain.BeginAggregate(name, attributes);
    plain.BeginAggregate(name, {{"a", "1"}, {name, "2"}});
    plain.AddElement(name, OLAString("x&y"));
    plain.AddElement(name, text);
    plain.EndAggregate(name);
    XMLBuilder valued(1, 256);
    valued.BeginAggregate(asValue);
    valued.BeginAggregate(asValue, attributes);
    const OLAString second[16] = {"a", "1", asValue, "2", ""};
    valued.BeginAggregate(asValue, second);
    valued.AddElement(asValue, OLAString("x&y"));
    valued.AddElement(asValue, text);
    valued.EndAggregate(asValue);
    SysFreeString(text);
    EXPECT_EQ(Document(plain), Document(valued)) << (name == nullptr ? "null" : std::to_string(std::strlen(name)));
    EXPECT_EQ(plain.GetLevel(), valued.GetLevel());
  }
}

// Catches a plain-text name or attribute going through a heap-backed OLAString after all: with
// the heap dry such a name would come out empty.
TEST_F(XMLBuilderTest, PlainNamesNeedNoHeap) {
  SetIndent(true);
  const OLAString token("t&1"), uid("{6B29FC40-CA47-1067-B31D-00DD010662DA}"), chunk("0");
  XMLBuilder builder(1, 4096);
  {
    OLAHeap::ScopedFailure noHeap;
    builder.BeginAggregate("BVSyncMsgsRq", {{"version", "1"}});
    builder.BeginAggregate("ReconFundingSyncRq", {{"token", token}, {"refresh", "TRUE"}});
    builder.AddElement("CompanyUID", uid);
    builder.AddElement("RequestedChunkIndex", chunk);
    builder.EndAggregate("ReconFundingSyncRq");
    builder.EndAggregate("BVSyncMsgsRq");
  }
  EXPECT_EQ(Document(builder),
            "  <BVSyncMsgsRq version=\"1\">\n"
            "    <ReconFundingSyncRq token=\"t&amp;1\" refresh=\"TRUE\">\n"
            "      <CompanyUID>{6B29FC40-CA47-1067-B31D-00DD010662DA}</CompanyUID>\n"
            "      <RequestedChunkIndex>0</RequestedChunkIndex>\n"
            "    </ReconFundingSyncRq>\n"
            "  </BVSyncMsgsRq>\n");
}

// Catches EndAggregate checking or correcting names, and level mistakes around zero.
TEST_F(XMLBuilderTest, AggregateLevels) {
  XMLBuilder builder(0, 64);
  builder.BeginAggregate("A");
  builder.AddElement("E", OLAString());
  builder.EndAggregate("B");
  builder.EndAggregate("C");
  builder.AddElement("F", OLAString("x"));
  EXPECT_EQ(Document(builder), "<A>\n  <E></E>\n</B>\n</C>\n<F>x</F>\n");
  EXPECT_EQ(builder.GetLevel(), -1);
}

// Catches unindented lines getting indentation, escaping or missing line feeds, and line-feed
// counts off by one or written for zero and negative counts.
TEST_F(XMLBuilderTest, UnindentedLines) {
  XMLBuilder builder(2, 16);
  builder.AppendText("raw <&>");
  builder.AppendText(static_cast<const char*>(nullptr));
  builder.AppendText(OLAString("a&b"), false, false);
  builder.AppendText(OLAString("c"), true, false);
  builder.AppendNewLines(0);
  builder.AppendNewLines(-1);
  builder.AppendNewLines(2);
  builder.AppendNameValueLine("Name", "v<1>");
  builder.AppendTagLine("?pi x");
  EXPECT_EQ(Document(builder), "raw <&>a&bc\n\n\nName:v<1>\n<?pi x>\n");

  // Pieces longer than the builder's staging area, and many short ones after them.
  XMLBuilder many;
  const std::string longText(3000, 'x');
  many.AppendText(longText.c_str());
  many.AppendNewLines(100);
  many.AppendText(OLAString(longText.c_str()), true, false);
  EXPECT_EQ(Document(many), longText + std::string(100, '\n') + longText + "\n");
}

/// Opens the internal steps that the typed operations build on.
struct StepBuilder : XMLBuilder {
  using XMLBuilder::WriteElement;
  using XMLBuilder::WriteEndTag;
  using XMLBuilder::WriteIndent;
  using XMLBuilder::WriteStartTag;
  using XMLBuilder::XMLBuilder;
};

// Catches the raw element step escaping (typed values are written as they are) or indenting at
// the wrong level.
TEST_F(XMLBuilderTest, InternalSteps) {
  StepBuilder builder(2, 64);
  EXPECT_EQ(builder.WriteElement("N", "1<2"), 0);
  EXPECT_EQ(builder.WriteIndent(1), 0);
  EXPECT_EQ(builder.WriteStartTag("S"), 0);
  EXPECT_EQ(builder.WriteEndTag("S"), 0);
  EXPECT_EQ(builder.WriteIndent(-4), 0);
  EXPECT_EQ(Document(builder), "    <N>1<2</N>\n  <S></S>");
}

// Catches the BSTR forms ignoring the first NUL, converting with the wrong code page, or
// skipping the escaping of what the conversion produced.
TEST_F(XMLBuilderTest, BstrTexts) {
  BSTR quote = SysAllocString(OLESTR("it\u2019s\u00E9"));
  BSTR withNul = SysAllocStringLen(OLESTR("ab\0cd"), 5);
  BSTR accented = SysAllocString(OLESTR("\u00E9\u20AC]]>"));
  XMLBuilder builder;
  builder.AddElement("Q", quote);
  builder.AddElement("N", withNul);
  builder.AddElement("Z", static_cast<BSTR>(nullptr));
  builder.AddCDataElement("C", accented);
  SysFreeString(quote);
  SysFreeString(withNul);
  SysFreeString(accented);
  EXPECT_EQ(Document(builder), "<Q>it&apos;s</Q>\n<N>ab</N>\n<Z></Z>\n<C><![CDATA[\xE9\x80]]]]><![CDATA[>]]></C>\n");
}

// Catches an empty document giving an empty string instead of null, a wrong code page for bytes
// above 0x7F, a document consumed by the first copy, and the reset leaving NUL characters behind.
TEST_F(XMLBuilderTest, CopyToBSTR) {
  XMLBuilder builder(0, 8);
  BSTR text = reinterpret_cast<BSTR>(&builder);  // must be overwritten
  builder.CopyToBSTR(&text);
  EXPECT_EQ(text, nullptr);

  builder.AppendText("\x80\xE9\x92<");
  builder.AddCDataElement("\xC4", "\x9F");
  const OleText expected = OLESTR("\u20AC\u00E9\u2019<<\u00C4><![CDATA[\u0178]]></\u00C4>\n");
  for (int round = 0; round < 2; ++round) {
    builder.CopyToBSTR(&text);
    EXPECT_EQ(Take(text), expected) << "round " << round;
  }

  builder.ResetDocument();
  builder.CopyToBSTR(&text);
  EXPECT_EQ(text, nullptr);
  builder.AppendText("x");
  builder.CopyToBSTR(&text);
  EXPECT_EQ(Take(text), OLESTR("x"));
}

// Catches a null result pointer being written through instead of raising E_POINTER.
TEST_F(XMLBuilderTest, CopyToBSTRWithoutResultRaises) {
  XMLBuilder builder;
  builder.AppendText("x");
  try {
    builder.CopyToBSTR(nullptr);
    ADD_FAILURE() << "no error raised";
  } catch (const _com_error& error) {
    EXPECT_EQ(error.Error(), E_POINTER);
  }
}

// Catches the reset touching the level or keeping old bytes behind the new, shorter document.
TEST_F(XMLBuilderTest, ResetDocumentStartsOver) {
  XMLBuilder builder(0, 64);
  builder.BeginAggregate("LongAggregateName");
  builder.ResetDocument();
  EXPECT_EQ(builder.GetLevel(), 1);
  EXPECT_EQ(Document(builder), "");
  builder.AddElement("E", OLAString("1"));
  EXPECT_EQ(Document(builder), "  <E>1</E>\n");
}

// Catches a crash or an error result when the buffer has no storage: every piece is left out.
TEST_F(XMLBuilderTest, BufferWithoutStorageWritesNothing) {
  OLAHeap::ScopedFailure noHeap;
  XMLBuilder builder(0, 16);
  EXPECT_EQ(builder.BeginAggregate("A"), 0);
  EXPECT_EQ(builder.AddElement("E", OLAString()), 0);
  EXPECT_EQ(builder.AddComment(OLAString()), 0);
  BSTR text = nullptr;
  builder.CopyToBSTR(&text);
  EXPECT_EQ(text, nullptr);
}

class XMLBuilderDumpTest : public XMLBuilderTest {
 protected:
  void SetUp() override {
    XMLBuilderTest::SetUp();
    folder_ = scratch_.path();
    for (const char* name : {"TEMP", "TMP"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value == nullptr ? std::optional<std::string>() : std::string(value));
    }
    cwd_ = std::filesystem::current_path();
  }
  void TearDown() override {
    std::filesystem::current_path(cwd_);
    for (const auto& [name, value] : saved_) {
      if (value)
        CrtSetEnv(name.c_str(), value->c_str());
      else
        CrtSetEnv(name.c_str(), nullptr);
    }
    XMLBuilderTest::TearDown();
  }

  ScratchFolder scratch_;
  std::filesystem::path folder_;
  std::filesystem::path cwd_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Catches line feeds written without CR in the file, a second dump appending to the first, an
// empty document leaving no file, and a dump changing the builder.
TEST_F(XMLBuilderDumpTest, DumpToFileWritesTextMode) {
  const std::filesystem::path path = folder_ / "out.xml";
  XMLBuilder builder(0, 64);
  builder.DumpToFile(path.string().c_str());
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(ReadFile(path), "");

  builder.BeginAggregate("A");
  builder.AddElement("B", OLAString("1"));
  builder.EndAggregate("A");
  builder.DumpToFile(path.string().c_str());
  EXPECT_EQ(ReadFile(path), "<A>\r\n  <B>1</B>\r\n</A>\r\n");
  EXPECT_EQ(Document(builder), "<A>\n  <B>1</B>\n</A>\n");

  builder.ResetDocument();
  builder.AppendText("x\n");
  builder.DumpToFile(path.string().c_str());
  EXPECT_EQ(ReadFile(path), "x\r\n");

  // A folder that does not exist: nothing happens, nothing is raised.
  builder.DumpToFile((folder_ / "missing" / "out.xml").string().c_str());
  EXPECT_FALSE(std::filesystem::exists(folder_ / "missing"));
}

// Catches the temporary folder chosen in the wrong order, a doubled separator, or a missing
// fallback to the current folder.
TEST_F(XMLBuilderDumpTest, DumpToTempFileFindsTheFolder) {
  const std::string dir = folder_.string();
  const std::string withSlash = dir + "/";
  const std::string withBackslash = dir + "\\";
  struct Case {
    const char* temp;  // null: unset
    const char* tmp;
    std::filesystem::path expected;
  };
  std::filesystem::create_directories(folder_ / "cwd");
  const Case cases[] = {
      {dir.c_str(), "/nonexistent", folder_ / "dump.xml"},
      {nullptr, withSlash.c_str(), folder_ / "dump.xml"},
      {"", withBackslash.c_str(), folder_ / "dump.xml"},
      {nullptr, nullptr, folder_ / "cwd" / "dump.xml"},
      {"", "", folder_ / "cwd" / "dump.xml"},
  };
  std::filesystem::current_path(folder_ / "cwd");
  XMLBuilder builder;
  builder.AppendTagLine("Dumped");
  for (const Case& c : cases) {
    CrtSetEnv("TEMP", c.temp);
    CrtSetEnv("TMP", c.tmp);
    std::filesystem::remove(c.expected);
    builder.DumpToTempFile();
    EXPECT_EQ(ReadFile(c.expected), "<Dumped>\r\n")
        << "TEMP=" << (c.temp ? c.temp : "(unset)") << " TMP=" << (c.tmp ? c.tmp : "(unset)");
  }
}

}  // namespace
