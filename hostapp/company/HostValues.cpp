/*
 * Builds amount and address objects over plain C++ values and gives their contents out as BSTR
 * text. An amount is formatted afresh on each GetAmountText call, so SetFlag affects only the
 * calls that follow it. An address object works on its own copy of the fields; Prepare rewrites
 * that copy in place, and getters called before it return the text as typed. C++ exceptions raised
 * while building text are turned into an HRESULT, so they do not cross the COM boundary.
 */
#include "hostapp/company/HostValues.h"

#include <string>

#include "platform/CodePageText.h"
#include "platform/ComError.h"
#include "platform/com/ComObject.h"

namespace HostApp {

namespace {

HRESULT HandOut(const std::string& text, BSTR* out) {
  return BstrFromCodePage(CP_UTF8, text.data(), static_cast<int>(text.size()), out);
}

class CHostAmount : public ComObjectRootEx<ComSingleThreadModel>, public IHostAmount {
 public:
  KESTROVE_COM_MAP_BEGIN(CHostAmount)
  KESTROVE_COM_INTERFACE(IHostAmount)
  KESTROVE_COM_MAP_END()

  CHostAmount(std::int64_t hundredths, char separator, bool hasValue)
      : hundredths_(hundredths), separator_(separator), hasValue_(hasValue) {}

  HRESULT STDMETHODCALLTYPE SetFlag(VARIANT_BOOL exchangeForm) override {
    // Any non-zero value selects exchange form, not just VARIANT_TRUE.
    exchangeForm_ = exchangeForm != VARIANT_FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAmountText(BSTR* text) override {
    if (text == nullptr) return E_POINTER;
    *text = nullptr;
    // No amount is a success with a null BSTR, which keeps it apart from zero, formatted as
    // "0,00".
    if (!hasValue_) return S_OK;
    try {
      return HandOut(Format(), text);
    } catch (...) {
      return ComExceptionResult();
    }
  }

 private:
  std::string Format() const {
    const bool negative = hundredths_ < 0;
    // Magnitude without overflow for the most negative value.
    const std::uint64_t magnitude =
        negative ? static_cast<std::uint64_t>(-(hundredths_ + 1)) + 1 : static_cast<std::uint64_t>(hundredths_);
    std::string whole = std::to_string(magnitude / 100);
    if (!exchangeForm_) {
      // The group sign is the opposite of the decimal one; any separator other than '.' groups
      // with '.'.
      const char group = separator_ == '.' ? ',' : '.';
      // Works from the right, so an insertion never shifts a position still to come: "1234567"
      // becomes "1234.567" at 7, then "1.234.567" at 4, and stops at 1.
      for (std::size_t at = whole.size(); at > 3; at -= 3) whole.insert(at - 3, 1, group);
    }
    // Always below 100; writing both digits by hand keeps the leading zero, so 5 hundredths end in
    // "05".
    const unsigned cents = static_cast<unsigned>(magnitude % 100);
    // The sign comes from the full amount, since -5 hundredths has a whole part of 0 and must
    // still give "-0,05".
    std::string out = negative ? "-" : "";
    out += whole;
    out += separator_;
    out += static_cast<char>('0' + cents / 10);
    out += static_cast<char>('0' + cents % 10);
    return out;
  }

  std::int64_t hundredths_;
  char separator_;
  bool hasValue_;
  bool exchangeForm_ = false;
};

std::string Trimmed(const std::string& text) {
  const char* blanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(blanks);
  // Text made of blanks only has no first character to keep, and substr would throw on npos.
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

class CHostAddress : public ComObjectRootEx<ComSingleThreadModel>, public IHostAddress {
 public:
  KESTROVE_COM_MAP_BEGIN(CHostAddress)
  KESTROVE_COM_INTERFACE(IHostAddress)
  KESTROVE_COM_MAP_END()

  explicit CHostAddress(const HostAddressFields& fields) : fields_(fields) {}

  HRESULT STDMETHODCALLTYPE Prepare() override {
    try {
      for (std::string& line : fields_.lines) line = Trimmed(line);
      for (std::string* field : {&fields_.city, &fields_.state, &fields_.postalCode, &fields_.country, &fields_.note})
        *field = Trimmed(*field);
    } catch (...) {
      return ComExceptionResult();
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetLine(LONG index, BSTR* text) override {
    if (text == nullptr) return E_POINTER;
    *text = nullptr;
    // The bounds match the four elements of `lines`; a refused index leaves *text null.
    if (index < 0 || index > 3) return E_INVALIDARG;
    return Get(fields_.lines[index], text);
  }
  HRESULT STDMETHODCALLTYPE GetCity(BSTR* text) override { return Get(fields_.city, text); }
  HRESULT STDMETHODCALLTYPE GetState(BSTR* text) override { return Get(fields_.state, text); }
  HRESULT STDMETHODCALLTYPE GetPostalCode(BSTR* text) override { return Get(fields_.postalCode, text); }
  HRESULT STDMETHODCALLTYPE GetCountry(BSTR* text) override { return Get(fields_.country, text); }
  HRESULT STDMETHODCALLTYPE GetNote(BSTR* text) override { return Get(fields_.note, text); }

 private:
  static HRESULT Get(const std::string& field, BSTR* text) {
    try {
      return HandOut(field, text);
    } catch (...) {
      return ComExceptionResult();
    }
  }

  HostAddressFields fields_;
};

}  // namespace

HRESULT CreateHostAmount(std::int64_t hundredths, char decimalSeparator, bool hasValue, IHostAmount** amount) {
  return ComCreateObject<CHostAmount>(amount, hundredths, decimalSeparator, hasValue);
}

// The object copies `fields`, so the caller's struct need not outlive this call.
HRESULT CreateHostAddress(const HostAddressFields& fields, IHostAddress** address) {
  return ComCreateObject<CHostAddress>(address, fields);
}

}  // namespace HostApp
