#include "ola/OLATime.h"

namespace {
constexpr std::size_t kHeadSize = 40;
}  // namespace

OLATime::OLATime() { Reset(); }

OLATime::OLATime(std::uint16_t y, std::uint16_t mo, std::uint16_t d, std::uint16_t h, std::uint16_t mi, std::uint16_t s,
                 std::uint16_t ms) {
  ResetTo(y, mo, d, h, mi, s, ms);
}

OLATime::OLATime(const char* text) { ParseTime(text); }

OLATime::~OLATime() = default;

bool OLATime::SetFromText(const char* text) { return ParseTime(text); }

bool OLATime::ToText(OLAString& out) const {
  if (!IsTimeValid()) return false;
  char head[kHeadSize];
  char* p = WriteDigits(head, hour, 2);
  p = WriteDigits(p, minute, 2);
  p = WriteDigits(p, second, 2);
  // Three digits: the reader fills a shorter millisecond slot from the right (".5" is 500 ms).
  if (millisecond != 0) {
    *p++ = '.';
    p = WriteDigits(p, millisecond, 3);
  }
  // The zone always goes in brackets: the reader takes a bare ":name" for a malformed time.
  const bool withName = zoneName.GetLength() > 0;
  if (zoneOffset != 0 || withName) {
    *p++ = '[';
    p = WriteSigned(p, zoneOffset, false, 1);
    *p++ = withName ? ':' : ']';
  }
  *p = '\0';
  return StoreText(out, head, withName);
}

OLATime OLATime::Copy() const { return OLATime(*this); }
