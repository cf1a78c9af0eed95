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
  rest.MultiplyByTen();
  rest.MultiplyByTen();
  return rest.IntegerPart().ToInt32();
}
