#pragma once
// The record shared by date-times and times of day: calendar fields, a whole-hour zone offset with
// an optional abbreviation, and the calendar rules, automation-date and 32-bit time conversions,
// zone stamping, comparison, duration arithmetic and byte form that work on those fields.

#include <cstdint>
#include <ctime>

#include "ola/OLAString.h"

class OLADateTimeBase {
 public:
  // Public fields, read and written directly by callers. Ranges are those of a valid value;
  // nothing stops a caller from storing others, and the validity tests say so.
  std::uint16_t year;         ///< any; the automation-date conversions go up to 9999
  std::uint16_t month;        ///< 1-12 (0 in a default value, which is therefore not a valid date)
  std::uint16_t day;          ///< 1-days in the month
  std::uint16_t hour;         ///< 0-23
  std::uint16_t minute;       ///< 0-59
  std::uint16_t second;       ///< 0-59
  std::uint16_t millisecond;  ///< 0-999
  std::int16_t zoneOffset;    ///< -12..14, whole hours east of UTC: -5 is five hours behind UTC
  OLAString zoneName;         ///< abbreviation such as "EST"; empty when none

  /// Every numeric field 0, zone name empty, no text buffer.
  OLADateTimeBase();
  /// Takes fields and zone (as `Assign`), never the source's text buffer.
  OLADateTimeBase(const OLADateTimeBase& other);
  OLADateTimeBase& operator=(const OLADateTimeBase& other);

  virtual ~OLADateTimeBase();
  /// The base record has no text form: always false, nothing changes.
  virtual bool SetFromText(const char* text);

  /// Copies the eight numeric fields and the zone name; the text buffer stays this value's own.
  void Assign(const OLADateTimeBase& other);
  /// All numeric fields 0, zone offset 0, zone name empty.
  void Reset();
  /// Zeroes year through second; millisecond and zone are kept.
  void Clear();

  // ---- Calendar and validity -------------------------------------------------------------

  /// Proleptic Gregorian: divisible by 4 and not by 100, or divisible by 400.
  static bool IsLeapYear(std::uint16_t year);
  /// Days of `month` (1-12 only) in `year`: 28/29 for February. Example: DaysInMonth(2, 2000) == 29.
  static std::uint16_t DaysInMonth(std::uint16_t month, std::uint16_t year);
  /// Days of this value's month (which must be 1-12) in this value's year.
  std::uint16_t DaysInMonth() const;
  /// Month 1-12 and 1 <= day <= days in that month.
  bool IsDateValid() const;
  /// hour <= 23, minute <= 59, second <= 59, millisecond <= 999, -12 <= zoneOffset <= 14: the
  /// offsets real zones use (+13 and +14 in the Pacific, Auckland's summer among them).
  bool IsTimeValid() const;
  /// Sets month and day from a 1-based day of `year` (leap years have 366). The year field is not
  /// changed. 0 or a number past the year's end gives false and changes nothing.
  bool SetDayOfYear(std::uint16_t dayOfYear, std::uint16_t year);

  // ---- Automation dates (days since 30 December 1899, time of day as the fraction) -----------

  /// Sets year..second from an automation date, taken to the nearest second. A negative date
  /// counts whole days back while its fraction runs forward: -1.25 is 29 December 1899 06:00.
  /// Millisecond and zone are untouched. Outside -657434 to 2958465 (1 January 100 to
  /// 31 December 9999 00:00; later times on that last day are outside too) gives false, no change.
  bool FromOleDate(double date);
  /// The automation date of year..second (millisecond and zone ignored): 31 December 1899 00:00
  /// gives 1.0. False, `out` untouched, when year > 9999, month or day is not a calendar day, or a
  /// time field is out of range.
  bool ToOleDate(double& out) const;

  // ---- 32-bit time values (seconds since 1 January 1970 00:00 UTC) ---------------------------

  /// The UTC instant of the fields read at the value's own zone offset: 10:00 at offset -5 is
  /// 15:00 UTC. Fields outside their ranges carry over as the C library's mktime would carry them.
  /// A year before 1902, or an instant past 2038-01-19 03:14:07 UTC that 32 bits cannot hold,
  /// gives the error value -2^31.
  std::int32_t ToUtcSeconds() const;
  /// The local date and time of `t` (millisecond 0), then the zone as `SetLocalZone` stamps it,
  /// judged at the very instant that breakdown was made at, so the zone stamped is the one the
  /// fields were read in and `ToUtcSeconds()` gives `t` back (in zones of whole hours). Negative
  /// `t` (back to -2^31, December 1901) is broken down as an instant whole 4-year spans later
  /// with the years taken back off. False, nothing changed, when the platform gives no breakdown.
  bool FromTimeValue(std::int32_t t);
  /// Moves the value's instant by `seconds` and clears the zone: the fields become the UTC
  /// reading of `ToUtcSeconds() + seconds` (wrapping at 32 bits), millisecond 0 (a time value
  /// holds whole seconds), offset 0, no name. 10:00:00.250 at offset -5 plus 60 gives 15:01:00.000
  /// at offset 0. Always true.
  bool AddSeconds(std::int32_t seconds);
  /// Seconds by which local standard time lies behind UTC this year: 18000 five hours west, -3600
  /// one east. A zone's standard offset is the smaller of its offsets on 15 January and 15 July,
  /// so neither hemisphere's daylight saving counts; 0 when the platform cannot tell.
  static std::int32_t LocalBias();
  /// As `LocalBias`, for the standard offset the zone had (or has) in `year`: London's is -3600
  /// in 1970 (one hour east all year then) and 0 in 2024. Years outside what 32-bit time values
  /// cover are read whole 28-year cycles nearer.
  static std::int32_t LocalBias(std::uint16_t year);

  // ---- Zones ------------------------------------------------------------------------------

  /// Sets the zone name (null: empty) and offset exactly as given; always true.
  bool SetZone(const char* name, std::int16_t offset);
  /// Stamps the computer's local zone at the value's instant: EST -5 / EDT -4, CST -6 / CDT -5,
  /// MST -7 / MDT -6, PST -8 / PDT -7, true. Any other zone gets "---" with its standard offset
  /// (one more in daylight time) and false. The standard offset is the zone's in the instant's
  /// year (as `LocalBias(year)`), and daylight time is any offset other than that one. For an instant outside what
  /// 32-bit time values cover (before 1970 or after January 2038) daylight saving is judged at the same date and time
  /// moved by whole 28-year cycles into that span; from 1901 to 2099 such a cycle keeps both the
  /// weekday and the leap years, so rule-based daylight saving falls on the same days.
  bool SetLocalZone();

  // ---- Comparison and arithmetic --------------------------------------------------------------

  /// Negative, zero or positive as this value's UTC instant lies before, at or after the other's;
  /// equal seconds compare by millisecond (the difference is returned). Values at different zone
  /// offsets compare by their instants. Both years must lie in 1902-2037, the years 32-bit time
  /// values cover whole; if either does not, the result is -1.
  std::int16_t Compare(const OLADateTimeBase& other) const;
  bool IsEqual(const OLADateTimeBase& other) const { return Compare(other) == 0; }
  bool IsNotEqual(const OLADateTimeBase& other) const { return Compare(other) != 0; }
  bool IsLess(const OLADateTimeBase& other) const { return Compare(other) < 0; }
  bool IsLessOrEqual(const OLADateTimeBase& other) const { return Compare(other) <= 0; }
  bool IsGreater(const OLADateTimeBase& other) const { return Compare(other) > 0; }
  bool IsGreaterOrEqual(const OLADateTimeBase& other) const { return Compare(other) >= 0; }

  /// Adds the other value's fields as a duration, smallest first, each field carrying at most
  /// once: 10:59:59.999 + 0.001 s is 11:00:00.000, 30 January + 5 days is 4 February. Days carry at
  /// the common-year length of this value's month (February 28); with a month outside 1-12 the
  /// day sum is kept as it is. A year sum above 9999 gives false with the year unchanged (the
  /// lower fields keep their sums); otherwise true.
  bool AddDuration(const OLADateTimeBase& other);

  // ---- Byte form ----------------------------------------------------------------------------

  /// Largest byte form of any version (version 1 ends at byte 23).
  static constexpr std::uint32_t kMaxByteFormSize = 23;
  /// Size `ToBytes` reports for the version-3 form it writes.
  static constexpr std::uint32_t kByteFormSize = 19;

  /// Writes the version-3 form (little-endian) into `buffer`, which must hold `kByteFormSize`
  /// bytes, and sets `size` to 19: 18 bytes of fields and a zero byte after the zone name, so
  /// every byte the size covers is written. An empty zone name is stored as "***", a longer one
  /// cut to five characters. With no buffer `size` is 0 and nothing is written.
  void ToBytes(unsigned char* buffer, std::uint32_t& size) const;
  /// Reads a form of version 1 to 4; `buffer` must hold the whole form of its version (at most
  /// `kMaxByteFormSize` bytes). A stored zone name "***" leaves the zone name as it is. No buffer
  /// or another version: false, nothing changes.
  bool FromBytes(const unsigned char* buffer);

  // ---- Other --------------------------------------------------------------------------------

  /// A new value with the same fields and zone.
  OLADateTimeBase Copy() const;
  /// This value's 32-byte scratch buffer for text, zero-filled, created on first request and
  /// kept until destruction. Null when it cannot be allocated.
  char* TextBuffer();

  // ---- Readers ------------------------------------------------------------------------------

  /// Reads up to five leading digits of `text` into `out` (kept to 16 bits). Any other character
  /// in the text gives false. With `exactCount` > 0 the number of digits must equal it. A slot of
  /// `width` digits that the text fills only partly is completed with zeros on the right: with
  /// width 2, "5" reads as 50; with width 3, "12" as 120. Null text: false.
  static bool ParseDigits(const char* text, std::uint16_t& out, int exactCount, int width);
  /// Reads "hhmmss", optionally ".f" with 1-5 millisecond digits, optionally a zone suffix
  /// "[offset:name]". Shorter texts fill their slots: "1230" and "123" are 12:30:00, "" is
  /// midnight. Resets first, so a refused text leaves a partly filled value. True when the text
  /// is well formed and `IsTimeValid` holds.
  bool ParseTime(const char* text);
  /// Reads a zone suffix "[offset:name]" starting at the bracket: the offset's digits with an
  /// optional "-" anywhere among them, the name cut to three characters; "]" is optional and
  /// "[]" is offset 0 without name. Null or empty text: true, nothing changes. A "+", a second
  /// "-", any other non-digit in the offset or a ":" right after "[" gives false.
  bool ParseZone(const char* text);

 protected:
  // The UTC instant of the fields as a 64-bit count (no range limit).
  std::int64_t UtcInstant() const;
  // Year through second from a C library breakdown.
  void SetFromBreakdown(const std::tm& parts);
  // `Reset`, then the seven fields as given, unvalidated: the field constructors of the classes.
  void ResetTo(std::uint16_t y, std::uint16_t mo, std::uint16_t d, std::uint16_t h, std::uint16_t mi, std::uint16_t s,
               std::uint16_t ms);

  // Text writers for the text forms. WriteDigits is "%0*u"; WriteSigned is "%d" (plus false,
  // width 1) or "%+0*d" with width counting digits only. Each returns the end of what it wrote.
  static char* WriteDigits(char* at, unsigned value, int width);
  static char* WriteSigned(char* at, int value, bool plus, int width);
  // Sets `out` to `head` and, with `withName`, appends the zone name and "]". False when the
  // text could not be stored.
  bool StoreText(OLAString& out, const char* head, bool withName) const;

 private:
  // The zone of the standard offset `standardHours`, one hour further east when `daylight`: the
  // stamp of `SetLocalZone`, with the zone found by the caller.
  bool StampLocalZone(int standardHours, bool daylight);

  char* textBuffer_ = nullptr;
};
