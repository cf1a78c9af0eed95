#include "ola/OLAAmount.h"

OLAAmount::OLAAmount() = default;

OLAAmount::OLAAmount(const OLAPrecisionInteger& value) : OLAPrecisionInteger(value) {}

OLAAmount::OLAAmount(const char* text) : OLAPrecisionInteger(text) {}

OLAAmount::OLAAmount(std::int64_t wholeUnits, std::int32_t hundredths) : OLAPrecisionInteger(wholeUnits) {
  MultiplyByTen();
  MultiplyByTen();
  AddAssign(OLAPrecisionInteger(hundredths));
  SetPlaces(2);
}

OLAAmount::~OLAAmount() = default;

std::int64_t OLAAmount::WholeUnits() const { return IntegerPart().ToInt64(); }

std::int32_t OLAAmount::Hundredths() const {
  OLAPrecisionInteger rest(*this);
  rest.SubtractAssign(OLAPrecisionInteger(WholeUnits()));
  // Places past the second cannot change the result, and with 27 or more of them the two
  // multiplications by ten would wrap the 96-bit magnitude: drop them first.
  if (rest.GetScale() > 2) rest.SetScale(2);
  rest.MultiplyByTen();
  rest.MultiplyByTen();
  return rest.IntegerPart().ToInt32();
}
