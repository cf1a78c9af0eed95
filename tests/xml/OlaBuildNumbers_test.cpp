#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "hostapp/varnel/VarnelSettings.h"
#include "ola/OLAAmount.h"
#include "ola/OLABuffer.h"
#include "ola/OLAHeap.h"
#include "ola/OLAPrecisionInteger.h"
#include "xml/OlaBuild.h"

namespace {

std::string Document(const XMLBuilder& builder) {
  const OLABuffer* buffer = builder.GetDocument();
  if (buffer == nullptr || buffer->GetLength() == 0) return std::string();
  return std::string(reinterpret_cast<const char*>(buffer->GetData()), buffer->GetLength());
}

// The element line for `text` at level 0 (no indentation there, whatever the switch says).
std::string Line(const std::string& name, const std::string& text) {
  return "<" + name + ">" + text + "</" + name + ">\n";
}

class NumberElements : public ::testing::Test {
 protected:
  void SetUp() override { Varnel::VarnelSettings::Reset(); }
  void TearDown() override { Varnel::VarnelSettings::Reset(); }
  XMLBuilder builder_{0, 256};
};

// Catches 64-bit formatting of the 32-bit types and a lost minus sign at the lowest value.
TEST_F(NumberElements, IntegerTexts) {
  EXPECT_EQ(builder_.AddIntElement("I", -2147483647 - 1), 0);
  EXPECT_EQ(builder_.AddLongElement("L", -2147483647 - 1), 0);
  EXPECT_EQ(builder_.AddIntElement("Z", 0), 0);
  EXPECT_EQ(builder_.AddLongElement("M", 2147483647), 0);
  EXPECT_EQ(Document(builder_),
            Line("I", "-2147483648") + Line("L", "-2147483648") + Line("Z", "0") + Line("M", "2147483647"));
}

// Catches wrong precision handling, glibc's two-digit exponents, and long texts cut at the
// 20-byte area instead of written whole.
TEST_F(NumberElements, FloatingPointTexts) {
  struct Fixed {
    double value;
    int decimals;
    std::string text;
  };
  const Fixed fixed[] = {
      {2.5, 2, "2.50"},
      {2.4, 0, "2"},
      {3.5, 0, "4"},
      {-0.125, 1, "-0.1"},
      {1.0 / 3.0, -1, "0.333333"},
      {1e20, 2, "100000000000000000000.00"},
      {-123456789012.25, 10, "-123456789012.2500000000"},
  };
  for (const Fixed& f : fixed) {
    XMLBuilder b(0, 64);
    EXPECT_EQ(b.AddFixedElement("F", f.value, f.decimals), 0);
    EXPECT_EQ(Document(b), Line("F", f.text)) << f.value << " with " << f.decimals;
  }

  struct Double {
    double value;
    std::string text;
  };
  const Double doubles[] = {
      {0.1, "0.1"},
      {1e18, "1e+018"},
      {1e-5, "1e-005"},
      {123456789012345.0, "123456789012345"},
      {-1.23456789012345e-308, "-1.23456789012345e-308"},
      {0.0, "0"},
  };
  for (const Double& d : doubles) {
    XMLBuilder b(0, 64);
    EXPECT_EQ(b.AddDoubleElement("D", d.value), 0);
    EXPECT_EQ(Document(b), Line("D", d.text)) << d.text;
  }
}

// Catches a fixed text longer than an element can hold being cut or overrunning its area, and a
// precision the formatter cannot print written as an empty element with success.
TEST_F(NumberElements, FixedTextTooLongForAnElementIsRefused) {
  EXPECT_EQ(builder_.AddFixedElement("F", 1.0, 40000), 2);
  EXPECT_EQ(builder_.AddFixedElement("F", 1.0, 2147483647), 2);
  EXPECT_EQ(Document(builder_), "");
  EXPECT_EQ(builder_.AddFixedElement("F", 1.0, 30000), 0);
  EXPECT_EQ(Document(builder_), Line("F", "1." + std::string(30000, '0')));
}

// Catches invalid or text-less values being written, and amounts printed other than by ToText.
TEST_F(NumberElements, PrecisionValues) {
  EXPECT_EQ(builder_.AddAmountElement("A", OLAAmount(-1234, -50)), 0);
  EXPECT_EQ(builder_.AddPrecisionElement("P", OLAPrecisionInteger("0.250")), 0);
  EXPECT_EQ(builder_.AddDecimalElement("D", OLAPrecisionInteger(-5, 2)), 0);
  EXPECT_EQ(builder_.AddPrecisionElement("Z", OLAPrecisionInteger(0).Times(OLAPrecisionInteger(-1))), 0);

  OLAAmount invalid("7");
  invalid.SetScale(30);
  EXPECT_EQ(builder_.AddAmountElement("X", invalid), 2);
  EXPECT_EQ(builder_.AddPrecisionElement("X", OLAPrecisionInteger(1, 31)), 2);
  EXPECT_EQ(builder_.AddDecimalElement("X", OLAPrecisionInteger(1, 65535)), 2);
  EXPECT_EQ(Document(builder_), Line("A", "-1234.5") + Line("P", ".25") + Line("D", "-.05") + Line("Z", "-0"));
}

// Catches a value whose text cannot be made (heap exhausted) being written as an empty element.
TEST_F(NumberElements, PrecisionValueWithoutTextWritesNothing) {
  const OLAPrecisionInteger value(42);
  int result;
  {
    OLAHeap::ScopedFailure noMemory;
    result = builder_.AddPrecisionElement("P", value);
  }
  EXPECT_EQ(result, 2);
  EXPECT_EQ(Document(builder_), "");
}

// Catches any true value other than -1 being written as "Y", and the fixed NOT DONE text.
TEST_F(NumberElements, YesNoAndNotDone) {
  for (VARIANT_BOOL v : {VARIANT_BOOL(-1), VARIANT_BOOL(1), VARIANT_BOOL(0), VARIANT_BOOL(2)}) {
    XMLBuilder b(0, 64);
    EXPECT_EQ(b.AddYesNoElement("Y", v), 0);
    EXPECT_EQ(Document(b), Line("Y", v == -1 ? "Y" : "N")) << v;
  }
  EXPECT_EQ(builder_.AddNotDoneElement("Step"), 0);
  EXPECT_EQ(Document(builder_), Line("Step", "NOT DONE"));
}

// Catches number elements that ignore the level or the indentation switch.
TEST_F(NumberElements, IndentedLikeOtherElements) {
  Varnel::VarnelSettings::SetSwitch("ZRSSettings", "NetworkAdapter.IndentXML", true);
  XMLBuilder b(2, 64);
  b.AddIntElement("I", 5);
  b.AddAmountElement("A", OLAAmount(1, 5));
  EXPECT_EQ(Document(b), "    " + Line("I", "5") + "    " + Line("A", "1.05"));
}

}  // namespace
