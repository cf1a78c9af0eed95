// The host's amount and address objects, as the component's record readers meet them.

#include "hostapp/company/HostValues.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/CComPtr.h"
#include "platform/ComText.h"
#include "platform/OleAuto.h"

namespace {

// Null and empty both read as empty text, so the case without an amount is checked on the pointer
// instead.
OleText Text(BSTR b) { return b ? OleText(b, SysStringLen(b)) : OleText(); }

// Catches wrong amount text forms: separator, grouping, sign, and the amount without a value.
TEST(HostAmount, TextForms) {
  // The flag turns grouping off: 123456 hundredths with ',' give "1234,56" with it and "1.234,56"
  // without, the grouping mark being the other of the two signs. 5 needs padding to "0.05".
  // INT64_MIN has no positive counterpart in 64 bits, so simply negating it to print the digits
  // would overflow.
  const struct {
    std::int64_t hundredths;
    char separator;
    bool hasValue;
    bool exchange;
    const OLECHAR* text;  // null: no text at all
  } cases[] = {
      {123456, ',', true, true, OLESTR("1234,56")},
      {123456, ',', true, false, OLESTR("1.234,56")},
      {123456789, '.', true, false, OLESTR("1,234,567.89")},
      {-100, '.', true, true, OLESTR("-1.00")},
      {5, '.', true, true, OLESTR("0.05")},
      {INT64_MIN, '.', true, true, OLESTR("-92233720368547758.08")},
      {0, '.', false, true, nullptr},
  };
  for (const auto& c : cases) {
    CComPtr<IHostAmount> amount;
    ASSERT_EQ(HostApp::CreateHostAmount(c.hundredths, c.separator, c.hasValue, &amount), S_OK);
    ASSERT_EQ(amount->SetFlag(c.exchange ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
    BSTR text = nullptr;
    ASSERT_EQ(amount->GetAmountText(&text), S_OK);
    // An amount without a value still answers S_OK, but with a null text and not "0.00".
    if (c.text == nullptr)
      EXPECT_EQ(text, nullptr);
    else
      EXPECT_EQ(Text(text), c.text) << c.hundredths;
    SysFreeString(text);
  }
}

// Catches fields swapped between getters, Prepare not trimming, and an index out of range.
TEST(HostAddress, FieldsAndPrepare) {
  HostApp::HostAddressFields fields;
  fields.lines[0] = "  1 Main St ";
  fields.lines[3] = "Suite 4";
  // The fields are UTF-8: the two bytes C3 BC must come out as the single character U+00FC.
  fields.city = "Z\xC3\xBCrich";
  fields.note = " note";
  CComPtr<IHostAddress> address;
  ASSERT_EQ(HostApp::CreateHostAddress(fields, &address), S_OK);
  BSTR text = nullptr;
  ASSERT_EQ(address->GetLine(0, &text), S_OK);
  // Before Prepare the line is given exactly as stored, blanks included.
  EXPECT_EQ(Text(text), OLESTR("  1 Main St "));
  SysFreeString(text);
  ASSERT_EQ(address->Prepare(), S_OK);
  const struct {
    HRESULT (*get)(IHostAddress*, BSTR*);
    const OLECHAR* expected;
  } cases[] = {
      {[](IHostAddress* a, BSTR* t) { return a->GetLine(0, t); }, OLESTR("1 Main St")},
      {[](IHostAddress* a, BSTR* t) { return a->GetLine(1, t); }, OLESTR("")},
      {[](IHostAddress* a, BSTR* t) { return a->GetLine(3, t); }, OLESTR("Suite 4")},
      {[](IHostAddress* a, BSTR* t) { return a->GetCity(t); }, OLESTR("Z\u00fcrich")},
      {[](IHostAddress* a, BSTR* t) { return a->GetState(t); }, OLESTR("")},
      {[](IHostAddress* a, BSTR* t) { return a->GetNote(t); }, OLESTR("note")},
  };
  for (const auto& c : cases) {
    text = nullptr;
    ASSERT_EQ(c.get(address, &text), S_OK);
    EXPECT_EQ(Text(text), c.expected);
    SysFreeString(text);
  }
  text = nullptr;
  // Lines run from 0 to 3, so 4 is the first index past the end. Text was set to null just before,
  // and must still be null after both refusals.
  EXPECT_EQ(address->GetLine(4, &text), E_INVALIDARG);
  EXPECT_EQ(address->GetLine(-1, &text), E_INVALIDARG);
  EXPECT_EQ(text, nullptr);
}

}  // namespace
