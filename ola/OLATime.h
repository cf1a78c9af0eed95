#pragma once
// A time of day with millisecond and zone; the date fields of the shared record stay 0 unless a
// caller sets them.

#include <cstdint>

#include "ola/OLADateTimeBase.h"

class OLATime : public OLADateTimeBase {
 public:
  /// Midnight, zone offset 0, no name (every field 0).
  OLATime();
  /// The seven fields as given, zone offset 0 and no name; nothing is validated.
  OLATime(std::uint16_t year, std::uint16_t month, std::uint16_t day, std::uint16_t hour, std::uint16_t minute,
          std::uint16_t second, std::uint16_t millisecond);
  /// `ParseTime` of the text; a refused text leaves the partly read fields.
  explicit OLATime(const char* text);
  OLATime(const OLATime& other) = default;
  OLATime& operator=(const OLATime& other) = default;

  ~OLATime() override;
  /// `ParseTime`.
  bool SetFromText(const char* text) override;
  /// "hhmmss", then ".mmm" (three digits) when the millisecond is not 0, then "[offset:name]"
  /// when the offset is not 0 or a name is set ("[offset]" without a name):
  /// 093015, 093015.500, 132200.124[-5:EST], 120000[0:UTC]. Every such text reads back through
  /// `SetFromText` to the same time, zone offset and name (names of up to three letters).
  /// False, `out` untouched, when `IsTimeValid` fails; false also when the text cannot be stored
  /// (`out` is then empty).
  virtual bool ToText(OLAString& out) const;

  /// A new value with the same fields and zone.
  OLATime Copy() const;
};
