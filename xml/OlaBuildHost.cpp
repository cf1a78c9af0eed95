// The builder's operations on host objects: a host amount as one element, a host address as an
// aggregate of its non-empty fields.

#include <string>

#include "host/IHostAddress.h"
#include "host/IHostAmount.h"
#include "platform/CComBSTR.h"
#include "platform/CComPtr.h"
#include "platform/CodePageText.h"
#include "platform/ComError.h"
#include "platform/OleAuto.h"
#include "xml/OlaBuild.h"

namespace {

// The BSTR in the system ANSI code page (characters it lacks become "?").
std::string AnsiText(BSTR text) {
  std::string out;
  if (FAILED(CodePageFromOle(CP_ACP, text, static_cast<int>(SysStringLen(text)), &out)))
    _com_issue_error(E_OUTOFMEMORY);
  // The builder's texts end at their first NUL, as the platform's conversion would leave them.
  const std::size_t nul = out.find('\0');
  if (nul != std::string::npos) out.resize(nul);
  return out;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

struct AddressField {
  const char* element;
  // Reads the field into a new BSTR.
  HRESULT (*read)(IHostAddress* address, BSTR* text);
};

const AddressField kAddressFieldTable[] = {
    {"Addr1", [](IHostAddress* a, BSTR* t) { return a->GetLine(0, t); }},
    {"Addr2", [](IHostAddress* a, BSTR* t) { return a->GetLine(1, t); }},
    {"Addr3", [](IHostAddress* a, BSTR* t) { return a->GetLine(2, t); }},
    {"Addr4", [](IHostAddress* a, BSTR* t) { return a->GetLine(3, t); }},
    {"City", [](IHostAddress* a, BSTR* t) { return a->GetCity(t); }},
    {"State", [](IHostAddress* a, BSTR* t) { return a->GetState(t); }},
    {"PostalCode", [](IHostAddress* a, BSTR* t) { return a->GetPostalCode(t); }},
    {"Country", [](IHostAddress* a, BSTR* t) { return a->GetCountry(t); }},
    {"Note", [](IHostAddress* a, BSTR* t) { return a->GetNote(t); }},
};

// One field of the address; a failing getter raises a COM error naming the address.
void ReadField(IHostAddress* address, const AddressField& field, CComBSTR& text) {
  const HRESULT hr = field.read(address, &text);
  if (FAILED(hr)) _com_issue_errorex(hr, address, IidOf<IHostAddress>());
}

}  // namespace

int XMLBuilder::AddHostAmountElement(const OLAString& name, IHostAmount* amount, std::int32_t skipIfEmpty) {
  // The caller hands its reference over; it is released on every way out, exceptions included.
  CComPtr<IHostAmount> reference;
  reference.Attach(amount);
  if (amount == nullptr) _com_issue_error(E_POINTER);

  HRESULT hr = amount->SetFlag(VARIANT_TRUE);
  if (FAILED(hr)) return hr;
  CComBSTR text;
  hr = amount->GetAmountText(&text);
  if (FAILED(hr)) return hr;
  if (skipIfEmpty != 0 && text.Length() == 0) return kSkippedEmpty;

  std::string ansi = AnsiText(text);
  // A two-decimal amount written with another decimal separator (a comma) gets a point.
  const std::size_t n = ansi.size();
  if (n >= 3) {
    char& separator = ansi[n - 3];
    if (separator != '.' && !IsDigit(separator)) separator = '.';
  }
  AddElement(name, MadeText(ansi.c_str()));
  return hr;
}

void XMLBuilder::AddAddressAggregate(const OLAString& name, IHostAddress* address) {
  // The caller hands its reference over, as for amounts.
  CComPtr<IHostAddress> reference;
  reference.Attach(address);
  if (address != nullptr) {
    try {
      address->Prepare();
    } catch (...) {
      // Preparing is the host's business; the fields are read either way.
    }
  }
  if (address == nullptr) _com_issue_error(E_POINTER);

  bool anyField = false;
  for (const AddressField& field : kAddressFieldTable) {
    CComBSTR text;
    ReadField(address, field, text);
    if (text.Length() > 0) {
      anyField = true;
      break;
    }
  }
  if (!anyField) return;

  BeginAggregate(name);
  for (const AddressField& field : kAddressFieldTable) {
    CComBSTR text;
    ReadField(address, field, text);
    const std::string ansi = AnsiText(text);
    if (!ansi.empty()) AddElement(MadeText(field.element), MadeText(ansi.c_str()));
  }
  EndAggregate(name);
}
