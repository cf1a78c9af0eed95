// The OLAAmount text form on arbitrary text: an accepted text writes out as text that reads back
// to the same amount, and the whole units and hundredths agree with that text read by hand (for
// amounts whose whole part fits 18 digits, the range of the 64-bit whole units).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ola/OLAAmount.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& input, const std::string& written) {
  std::fprintf(stderr, "%s: \"%s\" wrote \"%s\"\n", what, input.c_str(), written.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string text(input.c_str());
  OLAAmount amount;
  if (!amount.SetFromText(text.c_str()) || !amount.IsValid()) return 0;
  // A scale of 29 (commas after the point count as places) has no text the reader takes back.
  if (amount.GetScale() > OLAPrecisionInteger::kMaxTextDigits) return 0;
  const char* out = amount.ToText();
  if (out == nullptr) return 0;
  const std::string written(out);
  OLAAmount back(written.c_str());
  if (!back.IsEqual(amount)) Fail("the text of an amount reads back as another amount", text, written);

  // "-12.345" -> sign, whole "12", decimals "345" (".25" has an empty whole part).
  const bool negative = !written.empty() && written[0] == '-';
  const std::string digits = negative ? written.substr(1) : written;
  const std::size_t point = digits.find('.');
  const std::string whole = digits.substr(0, point);
  const std::string decimals = point == std::string::npos ? "" : digits.substr(point + 1);
  if (whole.size() > 18) return 0;
  const std::int64_t units = whole.empty() ? 0 : std::stoll(whole);
  const std::int32_t hundredths = static_cast<std::int32_t>(((decimals.size() > 0 ? decimals[0] - '0' : 0) * 10) +
                                                            (decimals.size() > 1 ? decimals[1] - '0' : 0));
  if (amount.WholeUnits() != (negative ? -units : units)) Fail("the whole units differ from the text", text, written);
  if (amount.Hundredths() != (negative ? -hundredths : hundredths))
    Fail("the hundredths differ from the text", text, written);
  return 0;
}
