#include "ola/OLAString.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ola/OLAHeap.h"
#include "platform/BStrT.h"
#include "platform/Crt.h"
#include "platform/WinBase.h"

namespace {

// The storage size of a value, seen from outside: Fill writes every byte, leaving capacity - 1
// characters. The text is put back afterwards; that never shrinks the storage.
int CapacityOf(OLAString& value) {
  if (value.GetBuffer(0) == nullptr) return 0;
  const std::string saved = value.GetText();
  value.Fill('x');
  const int capacity = value.GetLength() + 1;
  std::memcpy(value.GetBuffer(0), saved.c_str(), saved.size() + 1);
  value.SyncLength();
  return capacity;
}

// A value in the state the failure rules talk about: text "abc", maximum length 10, CDATA 1.
OLAString Decorated(const char* text = "abc") {
  OLAString value(text);
  value.SetMaxLength(10);
  value.SetCDATA(1);
  return value;
}

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    const char* old = std::getenv(name);
    m_had = old != nullptr;
    if (m_had) m_old = old;
    if (value != nullptr) {
      CrtSetEnv(name, value);
    } else {
      CrtSetEnv(name, nullptr);
    }
  }
  ~ScopedEnv() {
    if (m_had) {
      CrtSetEnv(m_name.c_str(), m_old.c_str());
    } else {
      CrtSetEnv(m_name.c_str(), nullptr);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string m_name;
  std::string m_old;
  bool m_had = false;
};

}  // namespace

// Catches a fresh value that is not the documented empty one (null text, storage for size 0).
TEST(OLAStringTest, DefaultValueIsEmptyWithoutStorage) {
  OLAString value;
  EXPECT_STREQ(value.GetText(), "");
  EXPECT_EQ(value.GetLength(), 0);
  EXPECT_EQ(value.GetMaxLength(), -1);
  EXPECT_EQ(value.IsCDATA(), 0);
  EXPECT_EQ(value.GetBuffer(0), nullptr);
  EXPECT_TRUE(value.IsBlank());
  EXPECT_TRUE(value == "");
  EXPECT_TRUE(value == static_cast<const char*>(nullptr));
  EXPECT_TRUE(value == OLAString(""));
  EXPECT_EQ(value.FitsMaxLength(), 0);
  EXPECT_STREQ(OLAString(nullptr).GetText(), "");
}

// Catches SetText("") that forgets to reset the fields, or resets them on a value without storage.
TEST(OLAStringTest, SettingEmptyTextClearsOnlyAValueWithStorage) {
  OLAString withStorage = Decorated();
  EXPECT_TRUE(withStorage.SetText(""));
  EXPECT_EQ(withStorage.GetLength(), 0);
  EXPECT_EQ(withStorage.GetBuffer(0), nullptr) << "storage should be released";
  EXPECT_EQ(withStorage.GetMaxLength(), -1);
  EXPECT_EQ(withStorage.IsCDATA(), 0);

  OLAString withoutStorage;
  withoutStorage.SetMaxLength(10);
  withoutStorage.SetCDATA(1);
  EXPECT_TRUE(withoutStorage.SetText(nullptr));
  EXPECT_EQ(withoutStorage.GetMaxLength(), 10);
  EXPECT_EQ(withoutStorage.IsCDATA(), 1);
}

// Catches rounding or doubling of the storage, and shrinking when a shorter text is set.
TEST(OLAStringTest, StorageGrowsToExactlyTheNeededSize) {
  OLAString value("abc");
  EXPECT_EQ(CapacityOf(value), 4);
  value.Append("de");
  EXPECT_STREQ(value.GetText(), "abcde");
  EXPECT_EQ(CapacityOf(value), 6);
  value.AppendChar('f');
  EXPECT_EQ(CapacityOf(value), 7);
  value.SetText("x");
  EXPECT_STREQ(value.GetText(), "x");
  EXPECT_EQ(CapacityOf(value), 7) << "a shorter text keeps the storage";
  EXPECT_NE(value.GetBuffer(3), nullptr);
  EXPECT_EQ(CapacityOf(value), 7) << "GetBuffer never shrinks";
  EXPECT_NE(value.GetBuffer(20), nullptr);
  EXPECT_EQ(CapacityOf(value), 20);
  EXPECT_STREQ(value.GetText(), "x") << "growth keeps the text";
}

// Catches a growth that fails to zero the first block or to keep the fields through appends.
TEST(OLAStringTest, AppendAndTruncateKeepMaxLengthAndFlag) {
  OLAString value;
  char* storage = value.GetBuffer(8);
  ASSERT_NE(storage, nullptr);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(storage[i], '\0') << "byte " << i;

  OLAString decorated = Decorated();
  decorated.Append("def");
  decorated.AppendChar('g');
  decorated.Truncate(5);
  decorated.SetText("xyz");
  EXPECT_STREQ(decorated.GetText(), "xyz");
  EXPECT_EQ(decorated.GetMaxLength(), 10);
  EXPECT_EQ(decorated.IsCDATA(), 1);

  decorated.Append(nullptr);
  decorated.Append("");
  decorated.AppendChar('\0');
  EXPECT_STREQ(decorated.GetText(), "xyz");
}

// Catches an exhausted heap that leaves a half-written text, keeps stale storage, or resets the
// maximum length and flag it must keep.
TEST(OLAStringTest, ExhaustedHeapLeavesTheValueEmptyWithItsFields) {
  struct Case {
    const char* name;
    std::function<void(OLAString&)> operation;
  };
  const std::vector<Case> cases = {
      {"SetText", [](OLAString& v) { EXPECT_FALSE(v.SetText("a longer text")); }},
      {"Append", [](OLAString& v) { v.Append("defgh"); }},
      {"AppendChar", [](OLAString& v) { v.AppendChar('d'); }},
      {"GetBuffer", [](OLAString& v) { EXPECT_EQ(v.GetBuffer(100), nullptr); }},
      {"operator=", [](OLAString& v) { v = "a longer text"; }},
  };
  for (const Case& c : cases) {
    OLAString value = Decorated();
    {
      OLAHeap::ScopedFailure noMoreHeap;
      c.operation(value);
    }
    EXPECT_STREQ(value.GetText(), "") << c.name;
    EXPECT_EQ(value.GetLength(), 0) << c.name;
    EXPECT_EQ(value.GetBuffer(0), nullptr) << c.name << ": storage should be gone";
    EXPECT_EQ(value.GetMaxLength(), 10) << c.name;
    EXPECT_EQ(value.IsCDATA(), 1) << c.name;
    // The value must stay usable once the heap is back.
    value.Append("ok");
    EXPECT_STREQ(value.GetText(), "ok") << c.name;
  }

  OLAString fresh;
  {
    OLAHeap::ScopedFailure noMoreHeap;
    EXPECT_FALSE(fresh.SetText("abc"));
  }
  EXPECT_EQ(fresh.GetBuffer(0), nullptr);
}

// Catches the operations that build a temporary value and then Assign it: a failed temporary
// must empty the value, never leave half a section or a partial replacement.
TEST(OLAStringTest, ExhaustedHeapInWrapAndReplaceEmptiesTheValue) {
  OLAString wrapped = Decorated();
  {
    OLAHeap::ScopedFailure noMoreHeap;
    wrapped.WrapCDATA();
  }
  EXPECT_STREQ(wrapped.GetText(), "");
  EXPECT_EQ(wrapped.IsCDATA(), 1);

  OLAString replaced = Decorated("banana");
  {
    OLAHeap::ScopedFailure noMoreHeap;
    replaced.Replace("a", "xy");
  }
  EXPECT_STREQ(replaced.GetText(), "");
  EXPECT_EQ(replaced.IsCDATA(), 0);

  OLAString unwrapped("<![CDATA[abcdef]]>");
  {
    OLAHeap::ScopedFailure noMoreHeap;
    unwrapped.UnwrapCDATA();
  }
  EXPECT_STREQ(unwrapped.GetText(), "");
  EXPECT_EQ(unwrapped.IsCDATA(), 0);
}

// Catches 16-bit wrap-around: a text past 32,766 characters must be refused, never written past
// the storage or stored with a negative length.
TEST(OLAStringTest, TextsBeyondTheSixteenBitLimitAreRefused) {
  const std::string longest(OLAString::kMaxTextLength, 'a');
  const std::string tooLong(OLAString::kMaxTextLength + 1, 'a');

  OLAString value = Decorated();
  EXPECT_TRUE(value.SetText(longest.c_str()));
  EXPECT_EQ(value.GetLength(), OLAString::kMaxTextLength);
  value.AppendChar('b');
  EXPECT_EQ(value.GetLength(), 0) << "one character past the limit";
  EXPECT_EQ(value.GetMaxLength(), 10);
  EXPECT_EQ(value.IsCDATA(), 1);

  EXPECT_FALSE(value.SetText(tooLong.c_str()));
  EXPECT_EQ(value.GetLength(), 0);
  EXPECT_EQ(value.GetBuffer(0), nullptr);

  const std::string half(OLAString::kMaxTextLength / 2, 'c');
  value.SetText(half.c_str());
  value.Append(half.c_str());
  EXPECT_EQ(value.GetLength(), OLAString::kMaxTextLength);
  value.Append("d");
  EXPECT_EQ(value.GetLength(), 0);
  EXPECT_EQ(value.GetBuffer(0), nullptr);

  OLAString widest;
  EXPECT_NE(widest.GetBuffer(32767), nullptr) << "the largest 16-bit size is a valid storage";
  EXPECT_EQ(widest.GetBuffer(-5), widest.GetBuffer(0)) << "a negative size never shrinks";

  OLAString nearFull(longest.c_str());
  nearFull.WrapCDATA();
  EXPECT_EQ(nearFull.GetLength(), 0) << "the wrapped text would not fit";
  EXPECT_EQ(nearFull.IsCDATA(), 1);

  OLAString growing(std::string(20000, 'a').c_str());
  growing.Replace("a", "aa");
  EXPECT_EQ(growing.GetLength(), 0) << "a replacement result past the limit";
}

// Catches use of freed storage when the appended or set text lies inside the value itself
// (run under ASan to see it fail).
TEST(OLAStringTest, TextFromTheValueItselfIsSafe) {
  OLAString value("abc");
  value.Append(value.GetText());
  EXPECT_STREQ(value.GetText(), "abcabc");
  value.Append(value.TextAt(4));
  EXPECT_STREQ(value.GetText(), "abcabcbc");
  value.SetText(value.TextAt(3));
  EXPECT_STREQ(value.GetText(), "abcbc");
  value.Assign(value);
  EXPECT_STREQ(value.GetText(), "abcbc");
  value.Replace(value.TextAt(3), value.GetText());
  EXPECT_STREQ(value.GetText(), "aabcbcabcbc");
}

// Catches copies that share storage or drop the maximum length and flag.
TEST(OLAStringTest, CopiesOwnTheirStorageAndCarryTheFields) {
  OLAString original = Decorated();
  OLAString copied(original);
  OLAString assigned;
  assigned.Assign(original);
  OLAString operatorAssigned;
  operatorAssigned = original;
  for (OLAString* copy : {&copied, &assigned, &operatorAssigned}) {
    EXPECT_STREQ(copy->GetText(), "abc");
    EXPECT_EQ(copy->GetMaxLength(), 10);
    EXPECT_EQ(copy->IsCDATA(), 1);
    EXPECT_NE(copy->GetText(), original.GetText()) << "copies must not share storage";
  }
  copied.MakeUpper();
  EXPECT_STREQ(original.GetText(), "abc");

  OLAString moved(std::move(copied));
  EXPECT_STREQ(moved.GetText(), "ABC");
  EXPECT_EQ(moved.GetMaxLength(), 10);

  OLAString emptySource;
  assigned.Assign(emptySource);
  EXPECT_EQ(assigned.GetLength(), 0);
  EXPECT_EQ(assigned.GetMaxLength(), -1);
  EXPECT_EQ(assigned.IsCDATA(), 0);
}

// Catches a sum that loses either text or sets the flag wrongly.
TEST(OLAStringTest, SumAppendsAndCombinesTheCDATAFlag) {
  struct Case {
    std::int32_t leftFlag, rightFlag, expected;
  };
  const Case cases[] = {{0, 0, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}, {5, 0, 5}, {5, 1, 1}};
  for (const Case& c : cases) {
    OLAString left("ab");
    OLAString right("cd");
    left.SetCDATA(c.leftFlag);
    right.SetCDATA(c.rightFlag);
    left.SetMaxLength(7);
    const OLAString sum = left + right;
    EXPECT_STREQ(sum.GetText(), "abcd");
    EXPECT_EQ(sum.IsCDATA(), c.expected) << c.leftFlag << "+" << c.rightFlag;
    EXPECT_EQ(sum.GetMaxLength(), 7);
  }
  EXPECT_STREQ((OLAString() + OLAString("x")).GetText(), "x");
}

// Catches off-by-one truncation and writes at positions outside the storage.
TEST(OLAStringTest, TruncateCutsOnlyInsideTheStorage) {
  struct Case {
    short position;
    const char* expected;
  };
  const Case cases[] = {{-1, "abcdef"}, {-300, "abcdef"}, {0, ""},       {2, "ab"},
                        {5, "abcde"},   {6, "abcdef"},    {7, "abcdef"}, {100, "abcdef"}};
  for (const Case& c : cases) {
    OLAString value("abcdef");
    value.Truncate(c.position);
    EXPECT_STREQ(value.GetText(), c.expected) << "position " << c.position;
    EXPECT_EQ(value.GetLength(), static_cast<short>(std::strlen(c.expected)));
  }
  OLAString noStorage;
  noStorage.Truncate(0);
  EXPECT_EQ(noStorage.GetBuffer(0), nullptr);

  OLAString limited("abcdef");
  limited.TruncateToMaxLength();
  EXPECT_STREQ(limited.GetText(), "abcdef") << "no maximum: nothing is cut";
  limited.SetMaxLength(3);
  limited.TruncateToMaxLength();
  EXPECT_STREQ(limited.GetText(), "abc");
}

// Catches a maximum-length test with the wrong sense or an unsigned comparison.
TEST(OLAStringTest, FitsMaxLengthComparesSigned) {
  struct Case {
    const char* text;
    short maxLength;
    int expected;
  };
  const Case cases[] = {{"abc", -1, 0}, {"", -1, 0},       {"abc", 3, 1},     {"abc", 2, 0},
                        {"", 0, 1},     {"abc", 32767, 1}, {"abc", -32768, 0}};
  for (const Case& c : cases) {
    OLAString value(c.text);
    value.SetMaxLength(c.maxLength);
    EXPECT_EQ(value.FitsMaxLength(), c.expected) << '"' << c.text << "\" max " << c.maxLength;
  }
}

// Catches direct writes that are not terminated or recounted.
TEST(OLAStringTest, DirectWritesAndFillAreRecounted) {
  OLAString value;
  char* storage = value.GetBuffer(6);
  ASSERT_NE(storage, nullptr);
  std::memcpy(storage, "hello!", 6);  // no terminator: SyncLength must put one in the last byte
  value.SyncLength();
  EXPECT_STREQ(value.GetText(), "hello");
  std::memcpy(storage, "hi\0xx", 5);
  value.SyncLength();
  EXPECT_STREQ(value.GetText(), "hi");

  value.Fill('z');
  EXPECT_STREQ(value.GetText(), "zzzzz");
  value.Fill('\0');
  EXPECT_EQ(value.GetLength(), 0);

  OLAString noStorage;
  noStorage.Fill('z');
  noStorage.SyncLength();
  EXPECT_EQ(noStorage.GetLength(), 0);
  EXPECT_STREQ(noStorage.TextAt(0), "");
  EXPECT_STREQ(OLAString("abc").TextAt(1), "bc");
}

// Catches wrong case handling and wrong treatment of empty and null texts in comparisons.
TEST(OLAStringTest, EqualityRules) {
  struct Case {
    const char* own;
    const char* other;
    bool equal;
    bool equalNoCase;
  };
  const Case cases[] = {
      {"abc", "abc", true, true},
      {"abc", "ABC", false, true},
      {"abc", "abd", false, false},
      {"abc", "ab", false, false},
      {"ab", "abc", false, false},
      {"", "", true, true},
      {"", nullptr, true, true},
      {"", "x", false, false},
      {"x", "", false, false},
      {"x", nullptr, false, false},
      {"a[", "A{", false, false},
      {"\xE9", "\xC9", false, false},
      {"Mixed Case 1", "mIXED cASE 1", false, true},
  };
  for (const Case& c : cases) {
    const OLAString own(c.own);
    const char* shown = c.other != nullptr ? c.other : "(null)";
    EXPECT_EQ(own == c.other, c.equal) << '"' << c.own << "\" == \"" << shown << '"';
    EXPECT_EQ(own != c.other, !c.equal) << c.own << " vs " << shown;
    EXPECT_EQ(c.other == own, c.equal) << shown << " == " << c.own;
    EXPECT_EQ(c.other != own, !c.equal) << shown << " != " << c.own;
    EXPECT_EQ(own.EqualsNoCase(c.other), c.equalNoCase) << c.own << " ~ " << shown;
    const OLAString other(c.other);
    EXPECT_EQ(own == other, c.equal) << "values " << c.own << " / " << shown;
    EXPECT_EQ(own != other, !c.equal) << "values " << c.own << " / " << shown;
  }
  // Empty with storage and empty without storage are the same value.
  OLAString emptyWithStorage;
  emptyWithStorage.GetBuffer(4);
  EXPECT_TRUE(emptyWithStorage == OLAString());
  EXPECT_TRUE(emptyWithStorage == "");
}

// Catches a blank test that stops early or counts other characters as blank.
TEST(OLAStringTest, IsBlankAcceptsOnlySpacesNewlinesReturnsTabs) {
  const std::pair<const char*, bool> cases[] = {{"", true},    {" ", true},   {" \n\r\t ", true}, {" x ", false},
                                                {"\v", false}, {"\f", false}, {"  .", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(OLAString(c.first).IsBlank(), c.second) << '"' << c.first << '"';
  }
}

// Catches trims that strip tabs or newlines, or miscount the length after moving text.
TEST(OLAStringTest, TrimRemovesOnlySpaces) {
  struct Case {
    const char* text;
    const char* left;
    const char* right;
  };
  const Case cases[] = {
      {"\tab", "\tab", "\tab"},
      {"ab  ", "ab  ", "ab"},
      {"  ab  ", "ab  ", "  ab"},
      {"    ", "", ""},
      {"a b", "a b", "a b"},
      {" \nab\n ", "\nab\n ", " \nab\n"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    OLAString left(c.text);
    left.TrimLeft();
    EXPECT_STREQ(left.GetText(), c.left) << '"' << c.text << '"';
    EXPECT_EQ(left.GetLength(), static_cast<short>(std::strlen(c.left)));
    OLAString right(c.text);
    right.TrimRight();
    EXPECT_STREQ(right.GetText(), c.right) << '"' << c.text << '"';
    EXPECT_EQ(right.GetLength(), static_cast<short>(std::strlen(c.right)));
  }
}

// Catches case mapping that sign-extends high bytes into tolower/toupper.
TEST(OLAStringTest, CaseMappingUsesTheCLibrary) {
  OLAString value("Ab\xE9Z1");
  value.MakeLower();
  EXPECT_STREQ(value.GetText(), "ab\xE9z1");
  value.MakeUpper();
  EXPECT_STREQ(value.GetText(), "AB\xE9Z1");
  OLAString empty;
  empty.MakeUpper();
  EXPECT_EQ(empty.GetLength(), 0);
}

// Catches overlapping matches, lost tails, wrong handling of empty or null arguments, and fields
// that Replace must reset.
TEST(OLAStringTest, ReplaceRules) {
  struct Case {
    const char* text;
    const char* pattern;
    const char* replacement;
    const char* expected;
  };
  const Case cases[] = {
      {"banana", "a", "xy", "bxynxynxy"}, {"banana", "an", nullptr, "ba"},
      {"banana", "an", "", "ba"},         {"aaa", "aa", "x", "xa"},
      {"banana", "q", "x", "banana"},     {"banana", "", "x", "banana"},
      {"banana", nullptr, "x", "banana"}, {"banana", "banana", "", ""},
      {"abc", "abcd", "x", "abc"},        {"", "a", "x", ""},
      {"a.b.c", ".", "..", "a..b..c"},    {"xx", "x", "xx", "xxxx"},
  };
  for (const Case& c : cases) {
    OLAString value = Decorated(c.text);
    value.Replace(c.pattern, c.replacement);
    EXPECT_STREQ(value.GetText(), c.expected)
        << c.text << " / " << (c.pattern ? c.pattern : "(null)") << " / " << (c.replacement ? c.replacement : "(null)");
    EXPECT_EQ(value.GetLength(), static_cast<short>(std::strlen(c.expected)));
    EXPECT_EQ(value.GetMaxLength(), -1) << c.text;
    EXPECT_EQ(value.IsCDATA(), 0) << c.text;
  }
}

// Catches double wrapping, a tested-instead-of-cut closing marker, and flags left behind.
TEST(OLAStringTest, WrapAndUnwrapCDATA) {
  OLAString value = Decorated("a<b");
  value.WrapCDATA();
  EXPECT_STREQ(value.GetText(), "<![CDATA[a<b]]>");
  EXPECT_EQ(value.IsCDATA(), 1);
  EXPECT_EQ(value.GetMaxLength(), -1);
  value.WrapCDATA();
  EXPECT_STREQ(value.GetText(), "<![CDATA[a<b]]>") << "wrapping twice adds one section";
  EXPECT_EQ(value.IsCDATA(), 1);
  value.UnwrapCDATA();
  EXPECT_STREQ(value.GetText(), "a<b");
  EXPECT_EQ(value.IsCDATA(), 0);

  struct Case {
    const char* text;
    const char* unwrapped;
  };
  const Case unwrapCases[] = {
      {"<![CDATA[xy", "xy"},
      {"<![CDATA[abcd", "a"},
      {"<![CDATA[abc", ""},
      {"<![CDATA[", ""},
      {"<![cdata[abcd", "<![cdata[abcd"},
      {"plain]]>", "plain]]>"},
      {"", ""},
  };
  for (const Case& c : unwrapCases) {
    OLAString v(c.text);
    v.SetCDATA(1);
    v.UnwrapCDATA();
    EXPECT_STREQ(v.GetText(), c.unwrapped) << c.text;
    EXPECT_EQ(v.IsCDATA(), 0) << c.text;
  }

  OLAString empty;
  empty.WrapCDATA();
  EXPECT_STREQ(empty.GetText(), "<![CDATA[]]>") << "an empty text does not begin with the marker";
  EXPECT_EQ(empty.IsCDATA(), 1);
  OLAString lowerMarker("<![cdata[x");
  lowerMarker.WrapCDATA();
  EXPECT_STREQ(lowerMarker.GetText(), "<![CDATA[<![cdata[x]]>");
}

// Catches a path built without separator, with a doubled one, or from the wrong variable.
TEST(OLAStringTest, SetTempFilePathUsesTempThenTmpThenDot) {
  struct Case {
    const char* temp;
    const char* tmp;
    const char* expected;
  };
  const Case cases[] = {
      {"C:\\Temp", nullptr, "C:\\Temp\\dump.xml"},
      {"C:\\Temp\\", nullptr, "C:\\Temp\\dump.xml"},
      {"C:/Temp/", "D:\\T", "C:/Temp/dump.xml"},
      {nullptr, "D:\\T", "D:\\T\\dump.xml"},
      {"", "D:\\T", "D:\\T\\dump.xml"},
      {nullptr, nullptr, ".\\dump.xml"},
      {"", "", ".\\dump.xml"},
  };
  for (const Case& c : cases) {
    ScopedEnv temp("TEMP", c.temp);
    ScopedEnv tmp("TMP", c.tmp);
    OLAString path("old text");
    path.SetTempFilePath("dump.xml");
    EXPECT_STREQ(path.GetText(), c.expected)
        << "TEMP=" << (c.temp ? c.temp : "(unset)") << " TMP=" << (c.tmp ? c.tmp : "(unset)");
  }
}

// Catches a path step that reads the character before an empty, storage-less value.
TEST(OLAStringTest, SetTempFilePathOnAnExhaustedHeapLeavesTheValueEmpty) {
  ScopedEnv temp("TEMP", "C:\\Temp");
  OLAString path;
  {
    OLAHeap::ScopedFailure noMoreHeap;
    path.SetTempFilePath("dump.xml");
  }
  EXPECT_STREQ(path.GetText(), "");
  EXPECT_EQ(path.GetBuffer(0), nullptr);
}

// Catches glibc's two-digit exponents and trailing zeros in number text.
TEST(OLAStringTest, SetNumberFormatsFifteenSignificantDigits) {
  const std::pair<double, const char*> cases[] = {
      {0.1, "0.1"},
      {2.5, "2.5"},
      {0.0, "0"},
      {-1.25, "-1.25"},
      {1e20, "1e+020"},
      {1e-5, "1e-005"},
      {123456789012345678.0, "1.23456789012346e+017"},
      {1.0 / 3.0, "0.333333333333333"},
      {100.0, "100"},
  };
  for (const auto& c : cases) {
    OLAString value;
    value.SetNumber(c.first);
    EXPECT_STREQ(value.GetText(), c.second) << c.first;
  }
}

// Catches a wrong conversion from the COM string wrapper, or an empty wrapper that keeps text.
TEST(OLAStringTest, AssignmentFromTheCOMStringWrapper) {
  OLAString value;
  value = _bstr_t(OLESTR("caf\u00E9 \u20AC \u4E2D"));
  EXPECT_STREQ(value.GetText(), "caf\xE9 \x80 ?") << "Windows-1252, default character ?";

  OLAString decorated = Decorated();
  decorated = _bstr_t();
  EXPECT_EQ(decorated.GetLength(), 0);
  EXPECT_EQ(decorated.GetMaxLength(), -1) << "an empty wrapper sets the empty text";

  decorated = _bstr_t("plain");
  EXPECT_STREQ(decorated.GetText(), "plain");
}

// Catches a missing resource that keeps the old text or reports success.
TEST(OLAStringTest, LoadResourceString) {
  int anchor = 0;
  HINSTANCE module = reinterpret_cast<HINSTANCE>(&anchor);
  const char text[] = "Failed getting company unique ID.";
  RegisterModuleResource(module, "STRING", 101, text, sizeof(text) - 1);
  const std::string longText(600, 'r');
  RegisterModuleResource(module, "STRING", 102, longText.data(), longText.size());

  OLAString value("old");
  EXPECT_TRUE(value.LoadResourceString(module, 101));
  EXPECT_STREQ(value.GetText(), text);
  EXPECT_TRUE(value.LoadResourceString(module, 102));
  EXPECT_EQ(value.GetLength(), 511) << "the load area holds 512 characters with the terminator";
  EXPECT_FALSE(value.LoadResourceString(module, 999));
  EXPECT_STREQ(value.GetText(), "");
  UnregisterModuleResources(module);
}
