/*
 * Converts a date and time with a zone offset to and from two text forms, a bracketed one and a
 * compact one with a 'T'. Both writers refuse invalid fields, build the text in a local buffer and
 * hand it to StoreText. Both parsers call Reset before looking at the text, so a failed parse
 * never keeps the previous value, though slots read before the failure stay filled.
 */
#include "ola/OLADateTime.h"

#include <cstring>

namespace {
// "YYYYMMDDhhmmss.mmm[-12345:" and change: the head of every text form without the zone name.
constexpr std::size_t kHeadSize = 48;
// ParseDateTime reads the date from the first eight characters.
constexpr std::size_t kDateLength = 8;
}  // namespace

OLADateTime::OLADateTime() { Reset(); }

OLADateTime::OLADateTime(std::uint16_t y, std::uint16_t mo, std::uint16_t d, std::uint16_t h, std::uint16_t mi,
                         std::uint16_t s, std::uint16_t ms) {
  ResetTo(y, mo, d, h, mi, s, ms);
}

// The parse result is dropped here; callers that need to know whether the text was accepted use
// SetFromText.
OLADateTime::OLADateTime(const char* text) { ParseDateTime(text); }

OLADateTime::~OLADateTime() = default;

bool OLADateTime::SetFromText(const char* text) { return ParseDateTime(text); }

bool OLADateTime::ToText(OLAString& out) const {
  if (!IsDateValid() || !IsTimeValid()) return false;
  char head[kHeadSize];
  char* p = WriteDigits(head, year, 4);
  p = WriteDigits(p, month, 2);
  p = WriteDigits(p, day, 2);
  bool withName = false;
  // A zone offset alone forces the time digits out, because the zone can only follow a time:
  // midnight with an offset writes 000000.000 before the bracket.
  if (hour != 0 || minute != 0 || second != 0 || millisecond != 0 || zoneOffset != 0) {
    p = WriteDigits(p, hour, 2);
    p = WriteDigits(p, minute, 2);
    p = WriteDigits(p, second, 2);
    if (millisecond != 0 || zoneOffset != 0) {
      *p++ = '.';
      p = WriteDigits(p, millisecond, 3);
    }
    if (zoneOffset != 0) {
      *p++ = '[';
      p = WriteSigned(p, zoneOffset, false, 1);
      // The name's length is not bounded by this buffer, so the head stops at the colon and the
      // flag tells StoreText that a name follows.
      withName = zoneName.GetLength() > 0;
      if (withName) {
        *p++ = ':';
      } else {
        *p++ = ']';
      }
    }
  }
  *p = '\0';
  return StoreText(out, head, withName);
}

bool OLADateTime::ToCompactText(OLAString& out) const {
  if (!IsDateValid() || !IsTimeValid()) return false;
  char head[kHeadSize];
  char* p = WriteDigits(head, year, 4);
  p = WriteDigits(p, month, 2);
  p = WriteDigits(p, day, 2);
  // Milliseconds are not tested because this form has no place for them.
  if (hour != 0 || minute != 0 || second != 0 || zoneOffset != 0) {
    *p++ = 'T';
    p = WriteDigits(p, hour, 2);
    p = WriteDigits(p, minute, 2);
    p = WriteDigits(p, second, 2);
    p = WriteSigned(p, zoneOffset, true, 2);
    *p++ = '0';
    *p++ = '0';
  }
  *p = '\0';
  return StoreText(out, head, false);
}

bool OLADateTime::ParseDateTime(const char* text) {
  Reset();
  if (text == nullptr || std::strlen(text) < kDateLength) return false;
  // The length test above keeps this pointer in range; an eight-character text passes an empty
  // string.
  if (!ParseTime(text + kDateLength)) return false;

  // Each date slot is read on its own from a terminated copy of its characters.
  const struct {
    std::size_t position;
    std::size_t width;
    std::uint16_t* field;
  } slots[] = {{6, 2, &day}, {4, 2, &month}, {0, 4, &year}};
  for (const auto& slot : slots) {
    char digits[5] = {};
    std::memcpy(digits, text + slot.position, slot.width);
    if (!ParseDigits(digits, *slot.field, 0, static_cast<int>(slot.width))) return false;
  }
  return IsDateValid();
}

bool OLADateTime::ParseCompactText(const char* text) {
  Reset();
  if (text == nullptr || *text == '\0') return false;
  const std::size_t length = std::strlen(text);

  // A fixed slot that the text must hold whole.
  const auto slot = [&](std::size_t position, std::size_t width, std::uint16_t& field) {
    // Checked before the copy so that a short text is never read past its terminator.
    if (length < position + width) return false;
    char digits[5] = {};
    std::memcpy(digits, text + position, width);
    return ParseDigits(digits, field, 0, static_cast<int>(width));
  };

  if (!slot(0, 4, year) || !slot(4, 2, month) || !slot(6, 2, day)) return false;
  if (length == 8) return true;
  if (text[8] != 'T' && text[8] != 't') return false;
  if (!slot(9, 2, hour) || !slot(11, 2, minute) || !slot(13, 2, second)) return false;
  if (length == 15) return true;
  if ((text[15] != '+' && text[15] != '-') || length < 17) return false;

  char digits[3] = {};
  std::memcpy(digits, text + 16, length >= 18 ? 2 : 1);
  std::uint16_t hours = 0;
  if (!ParseDigits(digits, hours, 0, 2)) return false;
  // For "20160302T091527-0500" the characters "05" give 5, stored as -5.
  zoneOffset = static_cast<std::int16_t>(text[15] == '-' ? -hours : hours);
  return IsDateValid();
}

OLADateTime OLADateTime::Copy() const { return OLADateTime(*this); }
