/*
 * Implements a decimal value held as three 32-bit words, a separate sign and a scale: text and
 * byte forms, comparison, shifts, scale changes and conversions. Methods that rework the magnitude
 * typically copy the words into an array, low word first, pass it to the OLAWords routines and
 * store the result back. Comparison raises the side with the smaller scale by a power of ten
 * before looking at magnitudes. Methods that return a value work on a copy, while the assigning
 * ones change the object itself. The text and byte buffers are allocated through OLAHeap on first
 * demand, belong to one object and are not copied with it.
 */
#include "ola/OLAPrecisionInteger.h"

#include <cstring>

#include "ola/OLAHeap.h"
#include "ola/OLAWords.h"

namespace {

using OLAWords::Wide;
using OLAWords::Word;

// Each byte is widened to 32 unsigned bits before its shift, because a top byte of 0x80 or more
// shifted by 24 would not fit in an int. Building the value from bytes also makes it independent
// of the host's byte order and of alignment.
std::uint32_t ReadLE32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

std::uint16_t ReadLE16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

void WriteLE32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

void WriteLE16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

// |v| without the overflow of negating INT64_MIN.
std::uint64_t Magnitude64(std::int64_t v) {
  return v < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

// Two's-complement wrap of an unsigned pattern into the signed type of the same width.
template <typename Signed, typename Unsigned>
Signed WrapSigned(Unsigned u, std::int16_t sign) {
  // The cast brings the difference back to the width of Unsigned, since a 16-bit operand is
  // promoted to int first. With u = 5 and a negative sign the 16-bit pattern is 0xFFFB, which
  // reads as -5.
  const Unsigned v = sign < 0 ? static_cast<Unsigned>(Unsigned{0} - u) : u;
  Signed out;
  std::memcpy(&out, &v, sizeof out);
  return out;
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes v in decimal so that its last digit lands just before `end`; returns its first digit.
char* WriteDigitsBackward(char* end, std::uint64_t v) {
  while (v >= 100) {
    // For 12345 the loop writes 45, then 23, and leaves 1 for the code below. The remainder is
    // doubled because each pair takes two characters of the table.
    const unsigned pair = static_cast<unsigned>(v % 100) * 2;
    v /= 100;
    *--end = kDigitPairs[pair + 1];
    *--end = kDigitPairs[pair];
  }
  // At most two digits remain here. A v of 0 takes the single-digit branch, so even zero yields
  // one character.
  if (v >= 10) {
    const unsigned pair = static_cast<unsigned>(v) * 2;
    *--end = kDigitPairs[pair + 1];
    *--end = kDigitPairs[pair];
  } else {
    *--end = static_cast<char>('0' + v);
  }
  return end;
}

// Exactly nine digits, leading zeros included.
char* WriteNineDigitsBackward(char* end, std::uint32_t v) {
  // Four pairs give eight digits and the line after the loop adds the ninth, so v must be below
  // 10^9. 1234 comes out as 000001234.
  for (int i = 0; i < 4; ++i) {
    const unsigned pair = (v % 100) * 2;
    v /= 100;
    *--end = kDigitPairs[pair + 1];
    *--end = kDigitPairs[pair];
  }
  *--end = static_cast<char>('0' + v);
  return end;
}

}  // namespace

// --- Construction ---------------------------------------------------------------------------

OLAPrecisionInteger::OLAPrecisionInteger(const char* text) { SetFromText(text); }

// Clearing the pointers makes the next ToText or ByteBuffer call allocate again instead of using
// freed memory. Either pointer may be null here, which free accepts.
void OLAPrecisionInteger::ReleaseBuffers() {
  OLAHeap::Release(text_);
  OLAHeap::Release(bytes_);
  text_ = nullptr;
  bytes_ = nullptr;
}

OLAPrecisionInteger OLAPrecisionInteger::FromParts(std::uint32_t low, std::uint32_t middle, std::uint32_t high,
                                                   std::int16_t sign, std::uint16_t scale) {
  OLAPrecisionInteger v;
  v.low_ = low;
  v.middle_ = middle;
  v.high_ = high;
  // Reduces the sign to the two values the other methods rely on; 0 counts as positive.
  v.sign_ = sign < 0 ? -1 : 1;
  v.scale_ = scale;
  return v;
}

// --- Shared constants -----------------------------------------------------------------------

const OLAPrecisionInteger& OLAPrecisionInteger::Zero() {
  // A function-local static is built on the first call, so the constant is ready even when the
  // initializer of another global asks for it.
  static const OLAPrecisionInteger value;
  return value;
}

const OLAPrecisionInteger& OLAPrecisionInteger::Sixty() {
  static const OLAPrecisionInteger value(60);
  return value;
}

const OLAPrecisionInteger& OLAPrecisionInteger::OneHundred() {
  static const OLAPrecisionInteger value(100);
  return value;
}

const OLAPrecisionInteger& OLAPrecisionInteger::OneThousand() {
  static const OLAPrecisionInteger value(1000);
  return value;
}

const OLAPrecisionInteger& OLAPrecisionInteger::TenPow19() {
  // 10^19 is above the largest signed 64-bit integer, so it has to come from text rather than from
  // the integer constructor.
  static const OLAPrecisionInteger value("10000000000000000000");
  return value;
}

const OLAPrecisionInteger& OLAPrecisionInteger::TenPow27() {
  static const OLAPrecisionInteger value("1000000000000000000000000000");
  return value;
}

namespace {
struct PowersOfTen {
  OLAPrecisionInteger value[29];
  PowersOfTen() {
    value[0].AssignInt32(1);
    // Each entry is ten times the one before. The last, 10^28, still fits in 96 bits, so no entry
    // wraps.
    for (int k = 1; k < 29; ++k) value[k] = value[k - 1].TimesTen();
  }
};

const PowersOfTen& PowerTable() {
  static const PowersOfTen table;
  return table;
}
}  // namespace

const OLAPrecisionInteger& OLAPrecisionInteger::PowerOfTen(unsigned k) {
  // Callers must keep k within 0 to 28, as the assert is compiled out when NDEBUG is defined.
  assert(k <= 28 && "the table holds 10^0 to 10^28");
  return PowerTable().value[k];
}

// --- Assignment and text input --------------------------------------------------------------

OLAPrecisionInteger& OLAPrecisionInteger::AssignText(const char* text) {
  SetFromText(text);
  return *this;
}

OLAPrecisionInteger& OLAPrecisionInteger::AssignInt64(std::int64_t v) {
  // Taking the magnitude as unsigned keeps INT64_MIN exact: it becomes 2^63, with only the top bit
  // of the middle word set.
  const std::uint64_t m = Magnitude64(v);
  low_ = static_cast<std::uint32_t>(m);
  middle_ = static_cast<std::uint32_t>(m >> 32);
  high_ = 0;
  sign_ = v < 0 ? -1 : 1;
  scale_ = 0;
  return *this;
}

// Widening to 64 bits first means that INT32_MIN needs no case of its own.
OLAPrecisionInteger& OLAPrecisionInteger::AssignInt32(std::int32_t v) { return AssignInt64(v); }

bool OLAPrecisionInteger::SetFromText(const char* text) {
  // The reset comes before the null and empty checks, so a refused text of that kind leaves a
  // positive zero and not the previous value.
  low_ = middle_ = high_ = 0;
  sign_ = 1;
  scale_ = 0;
  if (text == nullptr || *text == '\0') return false;

  const std::size_t length = std::strlen(text);
  std::int16_t pendingSign = 1;
  // Counted wide so that a text with more than 65535 characters after its point cannot wrap
  // the 16-bit scale back into the valid range.
  std::size_t pendingScale = 0;
  bool error = false;
  bool seenPoint = false;
  int digits = 0;
  // The first 19 digits are gathered in one 64-bit word (10^19 - 1 < 2^64) and only the rest
  // go through the three-word multiply; the result is the same as one multiply-add per digit.
  std::uint64_t head = 0;
  Word mag[3] = {0, 0, 0};
  for (std::size_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (c == ',') continue;
    if (c == '-' || c == '+') {
      if (c == '-') pendingSign = -1;
      // A sign past the first character is an error, yet a minus there still makes the stored
      // value negative: "12-3" returns false and holds -123.
      if (i != 0) error = true;
    } else if (c == '.') {
      if (seenPoint) {
        error = true;
      } else {
        seenPoint = true;
        // The scale is the count of characters after the point, so it is known before they are
        // read. In "-1,234.50" the point is at index 6 of 9, giving 9 - 6 - 1 = 2. Commas after
        // the point are counted as well.
        pendingScale = length - i - 1;
      }
    } else if (c >= '0' && c <= '9') {
      // Stops before the 29th digit is added, so the magnitude keeps the first 28 digits, which
      // fit in 96 bits. The scale is still the one taken from the full length of the text.
      if (++digits > kMaxTextDigits) {
        error = true;
        break;
      }
      const Word d = static_cast<Word>(c - '0');
      if (digits <= 19) {
        head = head * 10 + d;
        // The 19th digit completes the head, which moves into the three words here because the
        // next digit multiplies them.
        if (digits == 19) OLAWords::Set(mag, static_cast<Word>(head), static_cast<Word>(head >> 32), 0);
      } else {
        OLAWords::MultiplyWord(mag, mag, 10);
        const Word digit[3] = {d, 0, 0};
        OLAWords::Add(mag, mag, digit);
      }
    } else {
      error = true;
    }
  }
  // A text with fewer than 19 digits never reached the hand-over in the loop. With 19 or more, mag
  // may already hold further digits and must not be overwritten.
  if (digits < 19) OLAWords::Set(mag, static_cast<Word>(head), static_cast<Word>(head >> 32), 0);
  low_ = mag[0];
  middle_ = mag[1];
  high_ = mag[2];
  // Sign, magnitude and scale are stored even after an error; only the return value tells the
  // caller that the text was refused.
  sign_ = pendingSign;
  scale_ = pendingScale > 0xFFFF ? std::uint16_t{0xFFFF} : static_cast<std::uint16_t>(pendingScale);
  return !error && IsValid();
}

// --- Comparison -----------------------------------------------------------------------------

namespace {
// Magnitudes of a and b brought to the larger scale (the smaller side times ten per missing
// place, modulo 2^96, as the alignment of copies does), then compared.
int CompareAligned(const Word a[3], std::uint16_t sa, const Word b[3], std::uint16_t sb) {
  Word x[3];
  Word y[3];
  // At most one side is really multiplied, the other gets zero places. Comparing 5 with 5.00 turns
  // 5 into 500 and leaves 500 as it is.
  OLAWords::MultiplyPow10(x, a, sa < sb ? static_cast<unsigned>(sb - sa) : 0u);
  OLAWords::MultiplyPow10(y, b, sb < sa ? static_cast<unsigned>(sa - sb) : 0u);
  return OLAWords::Compare(x, y);
}
}  // namespace

bool OLAPrecisionInteger::IsEqual(const OLAPrecisionInteger& other) const {
  // Signs are compared before magnitudes, which is why a negative zero differs from a positive
  // one.
  if (sign_ != other.sign_) return false;
  const Word a[3] = {low_, middle_, high_};
  const Word b[3] = {other.low_, other.middle_, other.high_};
  return CompareAligned(a, scale_, b, other.scale_) == 0;
}

bool OLAPrecisionInteger::IsNotEqual(const OLAPrecisionInteger& other) const { return !IsEqual(other); }

bool OLAPrecisionInteger::IsGreater(const OLAPrecisionInteger& other) const {
  if (sign_ != other.sign_) return sign_ > 0;
  const Word a[3] = {low_, middle_, high_};
  const Word b[3] = {other.low_, other.middle_, other.high_};
  const int c = CompareAligned(a, scale_, b, other.scale_);
  // Between two negative values the larger magnitude is the smaller number: -3 against -5 gives c
  // < 0, so -3 is the greater.
  return sign_ > 0 ? c > 0 : c < 0;
}

bool OLAPrecisionInteger::IsGreaterOrEqual(const OLAPrecisionInteger& other) const {
  return IsEqual(other) || IsGreater(other);
}

bool OLAPrecisionInteger::IsLess(const OLAPrecisionInteger& other) const {
  // Derived from the other two tests, so that exactly one of less, equal and greater holds for a
  // pair of values.
  return !IsEqual(other) && !IsGreater(other);
}

bool OLAPrecisionInteger::IsLessOrEqual(const OLAPrecisionInteger& other) const { return !IsGreater(other); }

// --- Shifts ---------------------------------------------------------------------------------

OLAPrecisionInteger& OLAPrecisionInteger::ShiftLeft(std::uint16_t bits) {
  // Only the magnitude moves. Sign and scale stay, so a negative value shifted down to nothing
  // becomes a negative zero.
  Word m[3] = {low_, middle_, high_};
  OLAWords::ShiftLeft(m, bits);
  low_ = m[0];
  middle_ = m[1];
  high_ = m[2];
  return *this;
}

OLAPrecisionInteger& OLAPrecisionInteger::ShiftRight(std::uint16_t bits) {
  Word m[3] = {low_, middle_, high_};
  OLAWords::ShiftRight(m, bits);
  low_ = m[0];
  middle_ = m[1];
  high_ = m[2];
  return *this;
}

OLAPrecisionInteger& OLAPrecisionInteger::ShiftLeftAssign(std::uint16_t bits) { return ShiftLeft(bits); }

OLAPrecisionInteger& OLAPrecisionInteger::ShiftRightAssign(std::uint16_t bits) { return ShiftRight(bits); }

// --- Arithmetic -----------------------------------------------------------------------------

OLAPrecisionInteger& OLAPrecisionInteger::SubtractAssign(const OLAPrecisionInteger& other) {
  // The argument is negated in a copy, so it stays unchanged, and subtracting a value from itself
  // works too.
  OLAPrecisionInteger negated(other);
  negated.Negate();
  return AddAssign(negated);
}

OLAPrecisionInteger OLAPrecisionInteger::Plus(const OLAPrecisionInteger& other) const {
  OLAPrecisionInteger r(*this);
  r.AddAssign(other);
  return r;
}

OLAPrecisionInteger OLAPrecisionInteger::Minus(const OLAPrecisionInteger& other) const {
  OLAPrecisionInteger r(*this);
  r.SubtractAssign(other);
  return r;
}

OLAPrecisionInteger OLAPrecisionInteger::TimesTen() const {
  OLAPrecisionInteger r(*this);
  r.MultiplyByTen();
  return r;
}

OLAPrecisionInteger OLAPrecisionInteger::DividedByTen() const {
  OLAPrecisionInteger r(*this);
  Word m[3] = {low_, middle_, high_};
  // Divides the words directly and drops the remainder: 57 gives 5. The copy r already carries the
  // sign and scale.
  OLAWords::DivideWord(m, m, 10);
  r.low_ = m[0];
  r.middle_ = m[1];
  r.high_ = m[2];
  return r;
}

OLAPrecisionInteger OLAPrecisionInteger::Absolute() const {
  OLAPrecisionInteger r(*this);
  r.sign_ = 1;
  return r;
}

void OLAPrecisionInteger::Negate() {
  // A zero is never made negative here, but one that is already negative turns positive, so
  // negating twice does not bring a negative zero back.
  if (sign_ < 0) {
    sign_ = 1;
  } else if (!MagnitudeIsZero()) {
    sign_ = -1;
  }
}

OLAPrecisionInteger OLAPrecisionInteger::IntegerPart() const {
  OLAPrecisionInteger r(*this);
  Word m[3] = {low_, middle_, high_};
  // Dividing by 10^scale cuts off the decimals: 79 at scale 1 becomes 7. The scale must then go to
  // 0, or the result would be shrunk a second time.
  OLAWords::DividePow10(m, m, scale_);
  r.low_ = m[0];
  r.middle_ = m[1];
  r.high_ = m[2];
  r.scale_ = 0;
  return r;
}

OLAPrecisionInteger OLAPrecisionInteger::Copy() const { return OLAPrecisionInteger(*this); }

// --- Text output ----------------------------------------------------------------------------

const char* OLAPrecisionInteger::ToText() const {
  PowerTable();
  if (text_ == nullptr) {
    text_ = static_cast<char*>(OLAHeap::Allocate(kTextBufferSize));
    // text_ stays null after a failed allocation, so a later call tries again.
    if (text_ == nullptr) return nullptr;
  }
  char* out = text_;
  if (!IsValid()) {
    std::memcpy(out, "0", 2);
    return text_;
  }
  if (sign_ < 0) *out++ = '-';
  // Comes after the sign is written, so a negative zero reads "-0". It also returns before the
  // trimming below, which needs a nonzero digit to stop at.
  if (MagnitudeIsZero()) {
    std::memcpy(out, "0", 2);
    return text_;
  }

  // All digits of the magnitude (at most 29), written backwards into a scratch area.
  char scratch[32];
  // Writing backwards from the end needs no digit count in advance; the count follows from where
  // the first digit lands.
  char* const end = scratch + sizeof scratch;
  char* first;
  if (high_ == 0) {
    first = WriteDigitsBackward(end, (std::uint64_t{middle_} << 32) | low_);
  } else {
    Word m[3] = {low_, middle_, high_};
    // Each division leaves the quotient in m and returns the remainder, so r0 holds the lowest
    // nine digits and r1 the nine above them.
    const Word r0 = OLAWords::DivideBillion(m, m);
    const Word r1 = OLAWords::DivideBillion(m, m);
    // What is left is below 2^96 / 10^18 < 2^64, and not zero since the magnitude is >= 2^64.
    first = WriteNineDigitsBackward(end, r0);
    // The lower groups keep their leading zeros since more digits stand before them. Only the
    // topmost group is written without padding.
    first = WriteNineDigitsBackward(first, r1);
    first = WriteDigitsBackward(first, (std::uint64_t{m[1]} << 32) | m[0]);
  }
  const std::size_t count = static_cast<std::size_t>(end - first);

  if (scale_ == 0) {
    std::memcpy(out, first, count);
    out[count] = '\0';
    return text_;
  }
  // No "0" before the point: a value between -1 and 1 starts with the point itself.
  if (count <= scale_) {
    *out++ = '.';
    // Zeros stand in for the decimal places the digits do not reach: 5 at scale 2 has one digit,
    // needs one zero, and gives ".05".
    const std::size_t pad = scale_ - count;
    std::memset(out, '0', pad);
    out += pad;
    std::memcpy(out, first, count);
    out += count;
  } else {
    // 123450 at scale 2 has six digits, so four go before the point and two after it, giving
    // "1234.50" before trimming.
    const std::size_t whole = count - scale_;
    std::memcpy(out, first, whole);
    out += whole;
    *out++ = '.';
    std::memcpy(out, first + whole, scale_);
    out += scale_;
  }
  // Trailing zeros of the decimals, then a bare point, are dropped. The magnitude is not zero,
  // so a digit other than 0 stops the scan before it reaches the sign.
  while (out[-1] == '0') --out;
  // With every decimal a zero the scan stops at the point: "2.00" shrinks to "2." and then to "2".
  // Zeros of the integer part are never reached, because the point stands between.
  if (out[-1] == '.') --out;
  *out = '\0';
  return text_;
}

// --- Scale ----------------------------------------------------------------------------------

void OLAPrecisionInteger::SetScale(std::uint16_t scale) {
  // The words are rescaled while scale_ still holds the old scale, which is replaced last. The
  // sign is left alone, so -0.5 brought to scale 0 is a negative zero.
  Word m[3] = {low_, middle_, high_};
  if (scale > scale_) {
    OLAWords::MultiplyPow10(m, m, static_cast<unsigned>(scale - scale_));
  } else if (scale < scale_) {
    OLAWords::DividePow10(m, m, static_cast<unsigned>(scale_ - scale));
  }
  low_ = m[0];
  middle_ = m[1];
  high_ = m[2];
  scale_ = scale;
}

std::uint16_t OLAPrecisionInteger::GetScale() const { return scale_; }

bool OLAPrecisionInteger::SetPlaces(std::uint16_t places) {
  // Unlike SetScale this changes the numeric value, since the magnitude stays while the point
  // moves.
  if (places > kMaxScale) return false;
  scale_ = places;
  return true;
}

// --- Fit tests, sign, conversions -----------------------------------------------------------

bool OLAPrecisionInteger::FitsInt64() const { return high_ == 0 && (middle_ & 0x80000000u) == 0; }
bool OLAPrecisionInteger::FitsUInt64() const { return high_ == 0; }
// The sign plays no part, so the limit is the same on both sides: magnitude 2^31 is refused even
// for a negative value. In the same way -5 passes the unsigned tests.
bool OLAPrecisionInteger::FitsInt32() const { return (high_ | middle_) == 0 && low_ < 0x80000000u; }
bool OLAPrecisionInteger::FitsUInt32() const { return (high_ | middle_) == 0; }
bool OLAPrecisionInteger::FitsInt16() const { return (high_ | middle_) == 0 && low_ < 0x8000u; }
bool OLAPrecisionInteger::FitsUInt16() const { return (high_ | middle_) == 0 && low_ < 0x10000u; }

std::int16_t OLAPrecisionInteger::GetSign() const { return sign_; }
bool OLAPrecisionInteger::IsZero() const { return MagnitudeIsZero(); }
bool OLAPrecisionInteger::IsValid() const { return scale_ <= kMaxScale; }

std::uint64_t OLAPrecisionInteger::ToUInt64() const { return (std::uint64_t{middle_} << 32) | low_; }
// The high word is dropped and the sign applied to the low 64 bits. A magnitude of 2^63 with a
// negative sign gives INT64_MIN.
std::int64_t OLAPrecisionInteger::ToInt64() const { return WrapSigned<std::int64_t>(ToUInt64(), sign_); }
std::uint32_t OLAPrecisionInteger::ToUInt32() const { return low_; }
std::int32_t OLAPrecisionInteger::ToInt32() const { return WrapSigned<std::int32_t>(low_, sign_); }
std::uint16_t OLAPrecisionInteger::ToUInt16() const { return static_cast<std::uint16_t>(low_); }
std::int16_t OLAPrecisionInteger::ToInt16() const {
  return WrapSigned<std::int16_t>(static_cast<std::uint16_t>(low_), sign_);
}
std::uint32_t OLAPrecisionInteger::GetLowWord() const { return low_; }
std::uint32_t OLAPrecisionInteger::GetMiddleWord() const { return middle_; }
std::uint32_t OLAPrecisionInteger::GetHighWord() const { return high_; }

// --- Non-virtual helpers --------------------------------------------------------------------

bool OLAPrecisionInteger::TestBit(unsigned bit) const {
  // Keeps the word index below 3. Bit 40, for example, is bit 8 of the middle word.
  if (bit >= 96) return false;
  const Word words[3] = {low_, middle_, high_};
  return ((words[bit / 32] >> (bit % 32)) & 1u) != 0;
}

// Changes whichever argument has the smaller scale and leaves the other untouched. With equal
// scales the loop does not run. The magnitude is multiplied once per added place, so 5 at scale 0
// against scale 2 becomes 500 at scale 2.
void OLAPrecisionInteger::AlignScales(OLAPrecisionInteger& a, OLAPrecisionInteger& b) {
  OLAPrecisionInteger& lower = a.scale_ < b.scale_ ? a : b;
  const std::uint16_t target = a.scale_ < b.scale_ ? b.scale_ : a.scale_;
  while (lower.scale_ < target) {
    lower.MultiplyByTen();
    ++lower.scale_;
  }
}

bool OLAPrecisionInteger::IsPercentage() const {
  // A negative zero fails the first test, because its sign ranks it below the positive Zero().
  return IsGreaterOrEqual(Zero()) && IsLessOrEqual(OneHundred()) && IsValid();
}

// Tests the sign field rather than the value, so a negative zero is refused here too.
bool OLAPrecisionInteger::IsNonNegativeValid() const { return sign_ > 0 && IsValid(); }

std::uint16_t OLAPrecisionInteger::IntegerDigitCount() const {
  if (sign_ < 0 || MagnitudeIsZero()) return 0;
  OLAPrecisionInteger power(1);
  for (std::uint16_t k = 0; k <= 28; ++k) {
    // The power is 10^k at this point. 12.34 is not below 1 or 10 but is below 100, so the answer
    // is 2; 0.5 is already below 1 and gives 0.
    if (IsLess(power)) return k;
    power.MultiplyByTen();
  }
  return 0;
}

void OLAPrecisionInteger::ToBytes(std::uint8_t* buffer, std::uint32_t& size) const {
  if (buffer == nullptr) {
    size = 0;
    return;
  }
  // The fields are packed without gaps at fixed offsets that FromBytes repeats, so a change of
  // layout has to be made in both.
  WriteLE16(buffer + 0, kByteFormVersion);
  WriteLE32(buffer + 2, low_);
  WriteLE32(buffer + 6, middle_);
  WriteLE32(buffer + 10, high_);
  WriteLE16(buffer + 14, sign_ < 0 ? std::uint16_t{0xFFFF} : std::uint16_t{0x0001});
  WriteLE16(buffer + 16, scale_);
  size = static_cast<std::uint32_t>(kByteFormSize);
}

bool OLAPrecisionInteger::FromBytes(const std::uint8_t* buffer) {
  if (buffer == nullptr || ReadLE16(buffer) != kByteFormVersion) return false;
  // The sign is checked before any member is written, so a refused buffer leaves the value
  // unchanged.
  const std::uint16_t sign = ReadLE16(buffer + 14);
  // A zero or other sign pattern is not a value this class can hold.
  if (sign != 0x0001 && sign != 0xFFFF) return false;
  low_ = ReadLE32(buffer + 2);
  middle_ = ReadLE32(buffer + 6);
  high_ = ReadLE32(buffer + 10);
  sign_ = sign == 0xFFFF ? -1 : 1;
  // The scale is taken as stored, without a range check; IsValid tells whether it is within the
  // limit.
  scale_ = ReadLE16(buffer + 16);
  return true;
}

std::uint8_t* OLAPrecisionInteger::ByteBuffer() {
  if (bytes_ == nullptr) {
    bytes_ = static_cast<std::uint8_t*>(OLAHeap::Allocate(kByteFormSize));
    // Zeroed only when first allocated; later calls return the same block with whatever was last
    // written to it. The block belongs to this object, so callers must not free it or keep the
    // pointer beyond the object's life.
    if (bytes_ != nullptr) std::memset(bytes_, 0, kByteFormSize);
  }
  return bytes_;
}
