#pragma once
// A calendar date with time of day, millisecond and zone, with its two text forms:
//   full text     20240507132200.124[-5:EST]  (read back by SetFromText)
//   compact text  20240507T132200-0500        (the request documents' form)

#include <cstdint>

#include "ola/OLADateTimeBase.h"

class OLADateTime : public OLADateTimeBase {
 public:
  /// Not a valid date (every field 0, month 0).
  OLADateTime();
  /// The seven fields as given, zone offset 0 and no name; nothing is validated.
  OLADateTime(std::uint16_t year, std::uint16_t month, std::uint16_t day, std::uint16_t hour, std::uint16_t minute,
              std::uint16_t second, std::uint16_t millisecond);
  /// `ParseDateTime` of the text; a refused text leaves the partly read fields.
  explicit OLADateTime(const char* text);
  OLADateTime(const OLADateTime& other) = default;
  OLADateTime& operator=(const OLADateTime& other) = default;

  ~OLADateTime() override;
  /// `ParseDateTime`.
  bool SetFromText(const char* text) override;
  /// "YYYYMMDD", then when any of hour, minute, second, millisecond, zone offset is not 0
  /// "hhmmss", ".mmm" when millisecond or offset is not 0, and "[offset:name]" ("[offset]"
  /// without a name) when the offset is not 0: 20240507132200.124[-5:EST], 20240507000000.500,
  /// 20240507. False, `out` untouched, when the date or the time is not valid; false also when
  /// the text cannot be stored (`out` is then empty).
  virtual bool ToText(OLAString& out) const;
  /// "YYYYMMDD", then "Thhmmss" with the signed two-digit offset and "00" when any of hour,
  /// minute, second, zone offset is not 0; the millisecond is never written:
  /// 20240507T132200-0500, 20240507T093000+0000, 20240507. Failures as `ToText`.
  virtual bool ToCompactText(OLAString& out) const;

  /// Reads "YYYYMMDD" followed by a `ParseTime` text (which may be empty):
  /// "20240507132200.124[-5:EST]", "20240507[-5:EST]". Resets first. True when the text is well
  /// formed, the time valid and the date a calendar day.
  bool ParseDateTime(const char* text);
  /// Reads "YYYYMMDD", optionally "T" (or "t") "hhmmss", optionally "+"/"-" and two hour digits
  /// (anything after them, like the minutes "00" that `ToCompactText` writes, is ignored).
  /// Resets first. The date alone and the date with time are taken without checks; with a zone
  /// part the date must be a calendar day (time and offset are not checked).
  bool ParseCompactText(const char* text);

  /// A new value with the same fields and zone.
  OLADateTime Copy() const;
};
