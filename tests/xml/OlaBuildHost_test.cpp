// The builder's operations on host objects, with small stand-ins for the host's amount and
// address objects.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/IHostAddress.h"
#include "host/IHostAmount.h"
#include "hostapp/varnel/VarnelSettings.h"
#include "platform/ComError.h"
#include "platform/com/ComObject.h"
#include "xml/OlaBuild.h"

namespace {

// COM text as a string (OLECHAR is char16_t on Linux, wchar_t on Windows).
using OleText = std::basic_string<OLECHAR>;

// The length is passed explicitly, so a NUL byte in the document would show up in a comparison
// rather than end it. A missing buffer and an empty one both read as "", which the cases use for
// "nothing written".
std::string Document(const XMLBuilder& builder) {
  const OLABuffer* buffer = builder.GetDocument();
  if (buffer == nullptr || buffer->GetLength() == 0) return std::string();
  return std::string(reinterpret_cast<const char*>(buffer->GetData()), buffer->GetLength());
}

// The top bit is set, so this counts as a failure, unlike S_FALSE. It also differs from E_POINTER,
// which lets the tests tell the host's own error from the one raised for a null object.
constexpr HRESULT kHostFailure = MakeHResult(0x80041234u);

// Amount object whose text and results are set by the test. It is created with a reference count
// of zero, so the test must AddRef before using it.
class FakeAmount : public ComObjectRootEx<ComSingleThreadModel>, public IHostAmount {
 public:
  KESTROVE_COM_MAP_BEGIN(FakeAmount)
  KESTROVE_COM_INTERFACE(IHostAmount)
  KESTROVE_COM_MAP_END()
  HRESULT STDMETHODCALLTYPE SetFlag(VARIANT_BOOL value) override {
    flag = value;
    return setFlagResult;
  }
  // The text is handed out even when getResult is a failure. The failing case therefore proves
  // that the result decides, not the presence of a string. The caller owns the BSTR.
  HRESULT STDMETHODCALLTYPE GetAmountText(BSTR* out) override {
    *out = text != nullptr ? SysAllocString(text) : nullptr;
    return getResult;
  }
  const OLECHAR* text = nullptr;
  HRESULT setFlagResult = S_OK;
  HRESULT getResult = S_OK;
  // Starts at 0 so that VARIANT_TRUE (-1) afterwards can only come from a SetFlag call.
  VARIANT_BOOL flag = 0;
};

// Address object whose getters all read one array: 0 to 3 are the address lines, 4 city, 5 state,
// 6 postal code, 7 country, 8 note.
class FakeAddress : public ComObjectRootEx<ComSingleThreadModel>, public IHostAddress {
 public:
  KESTROVE_COM_MAP_BEGIN(FakeAddress)
  KESTROVE_COM_INTERFACE(IHostAddress)
  KESTROVE_COM_MAP_END()
  HRESULT STDMETHODCALLTYPE Prepare() override {
    ++prepared;
    return prepareResult;
  }
  HRESULT STDMETHODCALLTYPE GetLine(LONG index, BSTR* out) override { return Field(static_cast<int>(index), out); }
  HRESULT STDMETHODCALLTYPE GetCity(BSTR* out) override { return Field(4, out); }
  HRESULT STDMETHODCALLTYPE GetState(BSTR* out) override { return Field(5, out); }
  HRESULT STDMETHODCALLTYPE GetPostalCode(BSTR* out) override { return Field(6, out); }
  HRESULT STDMETHODCALLTYPE GetCountry(BSTR* out) override { return Field(7, out); }
  HRESULT STDMETHODCALLTYPE GetNote(BSTR* out) override { return Field(8, out); }

  OleText fields[9];
  // -1 matches no index, so by default every getter succeeds.
  int failingField = -1;
  HRESULT prepareResult = S_OK;
  int prepared = 0;
  int reads = 0;

 private:
  // An empty field comes back as S_OK with a null BSTR, not as an empty string. The output is
  // cleared before the failure check, so a failing getter leaves null as well.
  HRESULT Field(int n, BSTR* out) {
    ++reads;
    *out = nullptr;
    if (n == failingField) return kHostFailure;
    if (!fields[n].empty()) *out = SysAllocString(fields[n].c_str());
    return S_OK;
  }
};

class OlaBuildHostTest : public ::testing::Test {
 protected:
  // The settings are static and outlive a test, so they are reset on both sides to keep
  // indentation independent of test order.
  void SetUp() override { Varnel::VarnelSettings::Reset(); }
  void TearDown() override { Varnel::VarnelSettings::Reset(); }
};

// Catches a wrong separator rule, a written text on a failing host call, and a kept reference.
TEST_F(OlaBuildHostTest, HostAmountElement) {
  // The separator is looked for three bytes from the end: "1234,56" becomes 1234.56, while "1,5"
  // has a digit there and stays. A result of 1 is ambiguous, either S_FALSE passed through with
  // the element written or an empty text skipped, so the document is compared too.
  struct Case {
    const OLECHAR* text;
    std::int32_t skip;
    HRESULT setFlag;
    HRESULT get;
    int result;
    const char* document;
  } cases[] = {
      {OLESTR("1234,56"), 0, S_OK, S_OK, 0, "<Amt>1234.56</Amt>\n"},
      {OLESTR("1234.56"), 0, S_OK, S_OK, 0, "<Amt>1234.56</Amt>\n"},
      {OLESTR("-1.00"), 0, S_OK, S_OK, 0, "<Amt>-1.00</Amt>\n"},
      {OLESTR("1,5"), 0, S_OK, S_OK, 0, "<Amt>1,5</Amt>\n"},
      {OLESTR("12"), 0, S_OK, S_OK, 0, "<Amt>12</Amt>\n"},
      {OLESTR("1 234'56"), 1, S_OK, S_OK, 0, "<Amt>1 234.56</Amt>\n"},
      // The euro sign is one ANSI byte: the rule counts bytes, then the filter drops it.
      {OLESTR("\u20ac1,50"), 0, S_OK, S_OK, 0, "<Amt>1.50</Amt>\n"},
      {OLESTR("5,00"), 0, S_OK, S_FALSE, 1, "<Amt>5.00</Amt>\n"},
      {OLESTR(""), 1, S_OK, S_OK, 1, ""},
      {nullptr, 1, S_OK, S_OK, 1, ""},
      {OLESTR(""), 0, S_OK, S_OK, 0, "<Amt></Amt>\n"},
      {OLESTR("1,00"), 0, kHostFailure, S_OK, kHostFailure, ""},
      {OLESTR("1,00"), 0, S_OK, kHostFailure, kHostFailure, ""},
  };
  for (const Case& c : cases) {
    auto* amount = new ComObject<FakeAmount>();
    amount->AddRef();  // ours
    amount->text = c.text;
    amount->setFlagResult = c.setFlag;
    amount->getResult = c.get;
    // The builder consumes this reference. The test's own one keeps the object alive for the
    // checks below, and the last Release returns 0 only if the builder released exactly once.
    amount->AddRef();  // the one handed over
    XMLBuilder builder(0, 256);
    EXPECT_EQ(builder.AddHostAmountElement("Amt", amount, c.skip), c.result);
    EXPECT_EQ(Document(builder), c.document);
    // Holds for the failing SetFlag case too, because the fake stores the value before returning
    // its result.
    EXPECT_EQ(amount->flag, VARIANT_TRUE);
    EXPECT_EQ(amount->Release(), 0u) << "the handed-over reference was released";
  }
  XMLBuilder builder(0, 256);
  EXPECT_THROW(
      {
        try {
          builder.AddHostAmountElement("Amt", nullptr, 0);
        } catch (const _com_error& e) {
          EXPECT_EQ(e.Error(), E_POINTER);
          // Rethrown so that EXPECT_THROW, which checks only the type, still sees the exception.
          throw;
        }
      },
      _com_error);
}

// Catches empty aggregates, fields in the wrong element or order, and unescaped text.
TEST_F(OlaBuildHostTest, AddressAggregateWritesTheNonEmptyFields) {
  // The last case lists field 3 after 7, yet Addr4 comes before State: the order is the builder's,
  // not the list's. The u-umlaut in the country is dropped by the text filter.
  struct Case {
    std::vector<std::pair<int, OleText>> fields;
    const char* document;
  } cases[] = {
      {{}, ""},
      {{{8, OLESTR("leave at door")}}, "<Ship>\n  <Note>leave at door</Note>\n</Ship>\n"},
      {{{2, OLESTR("third line")}}, "<Ship>\n  <Addr3>third line</Addr3>\n</Ship>\n"},
      {{{0, OLESTR("1 Main St")}, {4, OLESTR("Springfield")}},
       "<Ship>\n  <Addr1>1 Main St</Addr1>\n  <City>Springfield</City>\n</Ship>\n"},
      {{{1, OLESTR("B & B")}, {5, OLESTR("ST")}, {6, OLESTR("12345")}, {7, OLESTR("Z\u00fcrich")}, {3, OLESTR("4")}},
       "<Ship>\n  <Addr2>B &amp; B</Addr2>\n  <Addr4>4</Addr4>\n  <State>ST</State>\n"
       "  <PostalCode>12345</PostalCode>\n  <Country>Zrich</Country>\n</Ship>\n"},
  };
  for (const Case& c : cases) {
    auto* address = new ComObject<FakeAddress>();
    address->AddRef();
    for (const auto& [n, text] : c.fields) address->fields[n] = text;
    // Every case runs with a failing Prepare, so the expected documents show that its result does
    // not stop the writing.
    address->prepareResult = kHostFailure;  // ignored
    address->AddRef();
    XMLBuilder builder(0, 256);
    builder.AddAddressAggregate("Ship", address);
    EXPECT_EQ(Document(builder), c.document);
    EXPECT_EQ(address->prepared, 1);
    EXPECT_EQ(address->Release(), 0u);
  }
}

// Catches a failing getter being swallowed, a wrong error, or the reference kept on that path.
TEST_F(OlaBuildHostTest, AddressGetterFailureRaisesAndReleases) {
  auto* address = new ComObject<FakeAddress>();
  address->AddRef();
  address->fields[0] = OLESTR("1 Main St");
  // Field 0 has text, so the start tag and Addr1 are already in the buffer when the city fails. No
  // end tag follows.
  address->failingField = 4;  // the city, met while writing
  address->AddRef();
  XMLBuilder builder(0, 256);
  bool raised = false;
  try {
    builder.AddAddressAggregate("Ship", address);
  } catch (const _com_error& e) {
    raised = true;
    EXPECT_EQ(e.Error(), kHostFailure);
    // The error must name the interface and the very object that failed, not just carry the code.
    EXPECT_EQ(e.Iid(), IidOf<IHostAddress>());
    EXPECT_EQ(e.Object(), static_cast<IUnknown*>(address));
  }
  EXPECT_TRUE(raised);
  EXPECT_EQ(Document(builder), "<Ship>\n  <Addr1>1 Main St</Addr1>\n") << "lines before the failure stay";
  // Checked after the catch block, when the caught error, which refers to the object, has already
  // been destroyed.
  EXPECT_EQ(address->Release(), 0u);

  bool nullRaised = false;
  try {
    builder.AddAddressAggregate("Ship", nullptr);
  } catch (const _com_error& e) {
    // Stays false for any other error code, so the check below covers both the throw and its
    // value.
    nullRaised = e.Error() == E_POINTER;
  }
  EXPECT_TRUE(nullRaised);
}

}  // namespace
