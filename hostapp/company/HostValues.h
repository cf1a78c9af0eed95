#pragma once
// Host amount and address objects, as the host hands them to add-ins' XML builders.

#include <cstdint>
#include <string>

#include "host/IHostAddress.h"
#include "host/IHostAmount.h"

namespace HostApp {

/// A money amount in hundredths, shown with the host's decimal separator.
/// Exchange form (after SetFlag(VARIANT_TRUE)): "-1234,56" with separator ','; display form
/// (the default): the same with thousands grouped ("-1.234,56", or "-1,234.56" with '.').
/// `hasValue` false: no amount at all (GetAmountText gives a null BSTR).
/// Returns S_OK with one reference in *amount, E_POINTER or E_OUTOFMEMORY.
HRESULT CreateHostAmount(std::int64_t hundredths, char decimalSeparator, bool hasValue, IHostAmount** amount);

/// The fields of a host address, UTF-8.
struct HostAddressFields {
  std::string lines[4];
  std::string city;
  std::string state;
  std::string postalCode;
  std::string country;
  std::string note;
};

/// An address object over `fields`. Prepare() trims blanks around every field (the host keeps
/// fields as typed). Returns S_OK with one reference in *address, E_POINTER or E_OUTOFMEMORY.
HRESULT CreateHostAddress(const HostAddressFields& fields, IHostAddress** address);

}  // namespace HostApp
