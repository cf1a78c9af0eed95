#pragma once
// Money amounts: precision integers that are normally held at two decimal places.

#include <cstdint>

#include "ola/OLAPrecisionInteger.h"

class OLAAmount : public OLAPrecisionInteger {
 public:
  /// Zero at scale 0.
  OLAAmount();
  /// The same magnitude, sign and scale as `value` (no buffers are shared).
  OLAAmount(const OLAPrecisionInteger& value);  // NOLINT: an amount is a precision integer
  /// As `AssignText`: OLAAmount("1,234.56") is 1234.56 at scale 2.
  explicit OLAAmount(const char* text);
  /// wholeUnits + hundredths / 100 at scale 2, combined arithmetically:
  /// (12, 34) is 12.34, (-5, 25) is -4.75, (-5, -25) is -5.25.
  OLAAmount(std::int64_t wholeUnits, std::int32_t hundredths);
  OLAAmount(const OLAAmount& other) = default;
  OLAAmount& operator=(const OLAAmount& other) = default;
  ~OLAAmount() override;

  /// The amount truncated toward zero, sign kept: -4.75 gives -4.
  std::int64_t WholeUnits() const;
  /// The first two decimals as a signed count: 12.345 gives 34, -4.75 gives -75, 7 gives 0.
  std::int32_t Hundredths() const;
};
