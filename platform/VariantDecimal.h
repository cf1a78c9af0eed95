#pragma once
// Exact decimal values for the automation coercions: CY and DECIMAL read without loss, number
// text read into an exact value, rounding half to even, and the DECIMAL and plain text forms.

#include <cstdint>
#include <string>

#include "platform/OleAuto.h"

namespace OleConvert {

// An exact decimal: (neg ? -1 : 1) * digits * 10^exp. `digits` has no leading zeros; "" is zero.
// `huge` marks a value beyond every numeric type (text such as "1e999999").
struct Exact {
  bool neg = false;
  std::string digits;
  long exp = 0;
  bool huge = false;
};

/// `mag` * 10^`exp`, negative when `neg` (zero is never negative).
Exact FromMagnitude(std::uint64_t mag, bool neg, long exp = 0);
/// The exact value of a DECIMAL (its scale must be at most 28).
Exact FromDecimal(const DECIMAL& d);
/// The value rounded half to even at `scale` decimals: afterwards exp == -scale (or the value is 0).
Exact RoundToScale(Exact e, long scale);
/// Magnitude of an integral Exact (exp >= 0 after rounding) as 64 bits; false when it does not fit.
bool MagnitudeOf(const Exact& e, std::uint64_t& mag);
/// The nearest double; `overflow` when it is beyond the doubles.
double ToDouble(const Exact& e, bool& overflow);
/// Exact form of a double with 15 significant digits, as the platform takes doubles to decimals.
Exact FromDouble15(double d);
/// en-US number text: blanks around, a leading sign or parentheses, an optional "$", thousands
/// separators, a decimal point, an exponent, and the "&H"/"&O" hexadecimal and octal forms.
/// False when `s` is no number.
bool ParseNumber(BSTR s, Exact& out);
/// Fits an exact value into DECIMAL: at most 28 decimals, 96 bits of magnitude, rounding away
/// low decimals when the magnitude is too large. DISP_E_OVERFLOW when even 0 decimals do not fit.
HRESULT StoreDecimal(Exact e, DECIMAL& out);
/// Plain decimal text of an exact value, without trailing zeros in the fraction: "-12.5", "0".
std::string ExactText(const Exact& e);

}  // namespace OleConvert
