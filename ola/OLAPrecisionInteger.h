#pragma once
// Exact decimal numbers: an unsigned 96-bit magnitude, a separate sign and a decimal scale.
// value = sign * magnitude / 10^scale. All arithmetic is integer arithmetic on the magnitude,
// modulo 2^96 (nothing detects overflow); the scale only says where the point stands.

#include <cstddef>
#include <cstdint>

#include "ola/OLAWords.h"

class OLAPrecisionInteger {
 public:
  /// Largest scale a valid value carries: 10^28 < 2^96 < 10^29.
  static constexpr std::uint16_t kMaxScale = 29;
  /// Most digits `SetFromText` accepts (leading zeros included).
  static constexpr int kMaxTextDigits = 28;
  /// Size of the text buffer: "-", 29 digits, "." and the NUL.
  static constexpr std::size_t kTextBufferSize = 32;
  /// Size of the byte form written by `ToBytes`.
  static constexpr std::size_t kByteFormSize = 18;
  /// Format version stored in the first two bytes of the byte form.
  static constexpr std::uint16_t kByteFormVersion = 1;

  /// Zero: magnitude 0, sign +1, scale 0.
  OLAPrecisionInteger();
  /// |v| at `scale`, sign of v. OLAPrecisionInteger(1234, 2) is 12.34.
  explicit OLAPrecisionInteger(std::int32_t v, std::uint16_t scale = 0);
  /// |v| in the low and middle words at `scale`, sign of v; INT64_MIN is held exactly.
  explicit OLAPrecisionInteger(std::int64_t v, std::uint16_t scale = 0);
  /// As `AssignText`: the value read from decimal text; a refused text leaves what was read.
  explicit OLAPrecisionInteger(const char* text);
  /// Copies magnitude, sign and scale; the new value owns no buffers yet.
  OLAPrecisionInteger(const OLAPrecisionInteger& other);
  /// As `Assign`: magnitude, sign and scale; the target keeps its own buffers.
  OLAPrecisionInteger& operator=(const OLAPrecisionInteger& other);

  /// Releases the text and byte-form buffers.
  virtual ~OLAPrecisionInteger() {
    if (text_ != nullptr || bytes_ != nullptr) ReleaseBuffers();
  }

  // --- The 49 virtual operations, in the order of the virtual table. ---

  /// `SetFromText` with its result dropped.
  virtual OLAPrecisionInteger& AssignText(const char* text);
  /// |v|, sign of v, scale 0.
  virtual OLAPrecisionInteger& AssignInt64(std::int64_t v);
  /// |v|, sign of v, scale 0.
  virtual OLAPrecisionInteger& AssignInt32(std::int32_t v);
  /// Copies magnitude, sign and scale of `other`; buffers stay as they are.
  virtual OLAPrecisionInteger& Assign(const OLAPrecisionInteger& other);
  /// Reads decimal text such as "-1,234.50": optional leading sign, commas ignored anywhere,
  /// one point (every character after it counts as a decimal place), at most 28 digits.
  /// Returns false for an empty or null text, a misplaced sign, a second point, any other
  /// character, a 29th digit or a scale above 29; the value then holds what was read so far.
  virtual bool SetFromText(const char* text);
  /// Same sign and, at a common scale, the same magnitude: 5 equals 5.00; -0 differs from 0.
  virtual bool IsEqual(const OLAPrecisionInteger& other) const;
  virtual bool IsNotEqual(const OLAPrecisionInteger& other) const;
  /// Signs decide first (so 0 > -0); otherwise magnitudes at a common scale.
  virtual bool IsGreater(const OLAPrecisionInteger& other) const;
  virtual bool IsGreaterOrEqual(const OLAPrecisionInteger& other) const;
  virtual bool IsLess(const OLAPrecisionInteger& other) const;
  virtual bool IsLessOrEqual(const OLAPrecisionInteger& other) const;
  /// Magnitude shifted left by `bits` in place; bits past bit 95 are lost (96 or more: zero).
  virtual OLAPrecisionInteger& ShiftLeft(std::uint16_t bits);
  /// Magnitude shifted right by `bits` in place (96 or more: zero).
  virtual OLAPrecisionInteger& ShiftRight(std::uint16_t bits);
  virtual OLAPrecisionInteger& ShiftLeftAssign(std::uint16_t bits);
  virtual OLAPrecisionInteger& ShiftRightAssign(std::uint16_t bits);
  /// In-place sum at the larger of the two scales; a zero result has sign +1.
  /// 2 AddAssign 0.1 gives 2.1 (magnitude 21, scale 1).
  virtual OLAPrecisionInteger& AddAssign(const OLAPrecisionInteger& other);
  /// In-place difference (adds the negated argument).
  virtual OLAPrecisionInteger& SubtractAssign(const OLAPrecisionInteger& other);
  virtual OLAPrecisionInteger Plus(const OLAPrecisionInteger& other) const;
  virtual OLAPrecisionInteger Minus(const OLAPrecisionInteger& other) const;
  /// Quotient truncated toward zero at scale (this scale - divisor scale), or 0 when negative.
  /// 10 / 3 is 3; 10.00 / 3 is 3.33; 1 / 0.5 is 2. A zero divisor returns a copy of this.
  virtual OLAPrecisionInteger DividedBy(const OLAPrecisionInteger& divisor) const;
  /// Product modulo 2^96 at the sum of the scales; sign +1 when the signs agree, else -1
  /// (so 0 * -7 is a negative zero). A scale sum above 29 makes the product invalid.
  virtual OLAPrecisionInteger Times(const OLAPrecisionInteger& other) const;
  virtual OLAPrecisionInteger TimesTen() const;
  /// Magnitude * 10 in place (modulo 2^96), sign and scale unchanged.
  virtual OLAPrecisionInteger& MultiplyByTen();
  /// Magnitude / 10, truncated, same sign and scale (-5 gives a negative zero).
  virtual OLAPrecisionInteger DividedByTen() const;
  virtual OLAPrecisionInteger Absolute() const;
  /// Flips the sign; a positive zero stays positive and a negative zero becomes positive.
  virtual void Negate();
  /// Truncated toward zero to scale 0, sign kept: -7.9 gives -7, -0.5 a negative zero.
  virtual OLAPrecisionInteger IntegerPart() const;
  virtual OLAPrecisionInteger Copy() const;
  /// Decimal text in this value's 32-byte text buffer, valid until the next `ToText` or the
  /// value's end: 1234.50 -> "1234.5", 0.25 -> ".25", -0.05 -> "-.05", a negative zero -> "-0",
  /// an invalid value -> "0". Null only when the buffer cannot be allocated.
  virtual const char* ToText() const;
  /// Changes the scale keeping the value; dropped places are truncated (2.75 -> 2 at scale 0).
  virtual void SetScale(std::uint16_t scale);
  virtual std::uint16_t GetScale() const;
  /// The fit tests look at the raw magnitude, whatever the scale: magnitude < 2^63 ...
  virtual bool FitsInt64() const;
  virtual bool FitsUInt64() const;
  virtual bool FitsInt32() const;
  virtual bool FitsUInt32() const;
  virtual bool FitsInt16() const;
  virtual bool FitsUInt16() const;
  /// +1 or -1.
  virtual std::int16_t GetSign() const;
  /// Magnitude 0, whatever the sign.
  virtual bool IsZero() const;
  /// Scale at most 29.
  virtual bool IsValid() const;
  /// The conversions take the raw magnitude (1.5 held as 15 at scale 1 gives 15) and do not
  /// check range: ask the matching fit test first.
  virtual std::uint64_t ToUInt64() const;
  virtual std::int64_t ToInt64() const;
  virtual std::uint32_t ToUInt32() const;
  virtual std::int32_t ToInt32() const;
  virtual std::uint16_t ToUInt16() const;
  virtual std::int16_t ToInt16() const;
  virtual std::uint32_t GetLowWord() const;
  virtual std::uint32_t GetMiddleWord() const;
  virtual std::uint32_t GetHighWord() const;

  // --- Non-virtual operations. ---

  /// Sets the scale field without touching the magnitude (1234 becomes 12.34 with 2);
  /// refuses a scale above 29 with false, leaving the value as it was.
  bool SetPlaces(std::uint16_t places);
  /// Whether bit `bit` (0-95) of the magnitude is set; false for a bit number above 95.
  bool TestBit(unsigned bit) const;
  /// Brings both values to the larger of their scales (the smaller one times ten per place).
  static void AlignScales(OLAPrecisionInteger& a, OLAPrecisionInteger& b);
  /// 0 <= value <= 100 and valid.
  bool IsPercentage() const;
  /// Sign +1 and valid.
  bool IsNonNegativeValid() const;
  /// Smallest k in 0..28 with value < 10^k (number of integer digits); 0 for zero, for
  /// negative values and for values of 10^28 or more.
  std::uint16_t IntegerDigitCount() const;
  /// Writes the 18-byte form (version 1, words, sign, scale; all little-endian) into
  /// `buffer`, which must hold 18 bytes, and sets `size` to 18. A null buffer: size 0.
  void ToBytes(std::uint8_t* buffer, std::uint32_t& size) const;
  /// Loads magnitude, sign and scale from an 18-byte form. Returns false and leaves the value
  /// unchanged when the buffer is null, its version is not 1 or its sign field is neither
  /// 0x0001 nor 0xFFFF.
  bool FromBytes(const std::uint8_t* buffer);
  /// This value's own 18-byte buffer, allocated on first call; null when that fails.
  std::uint8_t* ByteBuffer();

  /// A value made from raw parts; any negative `sign` means -1. For readers of stored forms
  /// and for tests.
  static OLAPrecisionInteger FromParts(std::uint32_t low, std::uint32_t middle, std::uint32_t high,
                                       std::int16_t sign = 1, std::uint16_t scale = 0);

  // Shared constants at scale 0, built on first use and kept until the process ends.
  static const OLAPrecisionInteger& Zero();
  static const OLAPrecisionInteger& Sixty();
  static const OLAPrecisionInteger& OneHundred();
  static const OLAPrecisionInteger& OneThousand();
  static const OLAPrecisionInteger& TenPow19();
  static const OLAPrecisionInteger& TenPow27();
  /// 10^k at scale 0 for k in 0..28, from the table `ToText` builds on its first call.
  static const OLAPrecisionInteger& PowerOfTen(unsigned k);

 private:
  bool MagnitudeIsZero() const { return (low_ | middle_ | high_) == 0; }
  void ReleaseBuffers();
  void LoadWords(const OLAWords::Word m[3]) {
    low_ = m[0];
    middle_ = m[1];
    high_ = m[2];
  }

  std::uint32_t low_ = 0;
  std::uint32_t middle_ = 0;
  std::uint32_t high_ = 0;
  std::int16_t sign_ = 1;
  std::uint16_t scale_ = 0;
  mutable char* text_ = nullptr;
  std::uint8_t* bytes_ = nullptr;
};

// The operations on the arithmetic hot path are defined here so that calls on values of known
// type compile down to the word kernel with no call in between.

inline OLAPrecisionInteger::OLAPrecisionInteger() = default;

inline OLAPrecisionInteger::OLAPrecisionInteger(std::int32_t v, std::uint16_t scale)
    : low_(v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v)),
      sign_(v < 0 ? -1 : 1),
      scale_(scale) {}

inline OLAPrecisionInteger::OLAPrecisionInteger(std::int64_t v, std::uint16_t scale)
    : sign_(v < 0 ? -1 : 1), scale_(scale) {
  // |v| in unsigned arithmetic, so INT64_MIN does not overflow.
  const std::uint64_t m = v < 0 ? 0u - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  low_ = static_cast<std::uint32_t>(m);
  middle_ = static_cast<std::uint32_t>(m >> 32);
}

inline OLAPrecisionInteger::OLAPrecisionInteger(const OLAPrecisionInteger& other)
    : low_(other.low_), middle_(other.middle_), high_(other.high_), sign_(other.sign_), scale_(other.scale_) {}

inline OLAPrecisionInteger& OLAPrecisionInteger::operator=(const OLAPrecisionInteger& other) { return Assign(other); }

inline OLAPrecisionInteger& OLAPrecisionInteger::Assign(const OLAPrecisionInteger& other) {
  low_ = other.low_;
  middle_ = other.middle_;
  high_ = other.high_;
  sign_ = other.sign_;
  scale_ = other.scale_;
  return *this;
}

inline OLAPrecisionInteger& OLAPrecisionInteger::AddAssign(const OLAPrecisionInteger& other) {
  using OLAWords::Pair;
  using OLAWords::Wide;
  Pair a{(Wide{middle_} << 32) | low_, high_};
  Pair b{(Wide{other.middle_} << 32) | other.low_, other.high_};
  std::uint16_t scale = scale_;
  // Scaling up one side by 10^k equals k multiplications by ten, modulo 2^96 like them.
  if (scale_ < other.scale_) {
    a = OLAWords::MultiplyPow10(a, static_cast<unsigned>(other.scale_ - scale_));
    scale = other.scale_;
  } else if (other.scale_ < scale_) {
    b = OLAWords::MultiplyPow10(b, static_cast<unsigned>(scale_ - other.scale_));
  }
  // A side whose magnitude wrapped to zero while being scaled up takes no part in the sign of
  // the result (its sign can only matter against an equal magnitude, which then gives zero).
  std::int16_t sign = sign_;
  Pair r;
  if (sign_ == other.sign_) {
    r.low = a.low + b.low;
    r.high = a.high + b.high + (r.low < a.low ? 1u : 0u);
  } else {
    // Both differences are formed and the non-negative one kept: the comparison of the two
    // magnitudes is hard to predict, so it selects rather than branches.
    const Pair ab{a.low - b.low, a.high - b.high - (a.low < b.low ? 1u : 0u)};
    const Pair ba{b.low - a.low, b.high - a.high - (b.low < a.low ? 1u : 0u)};
    const bool argumentLarger = a.high < b.high || (a.high == b.high && a.low < b.low);
    r = argumentLarger ? ba : ab;
    sign = argumentLarger ? other.sign_ : sign_;
  }
  low_ = static_cast<std::uint32_t>(r.low);
  middle_ = static_cast<std::uint32_t>(r.low >> 32);
  high_ = r.high;
  scale_ = scale;
  sign_ = (r.low | r.high) == 0 ? std::int16_t{1} : sign;
  return *this;
}

inline OLAPrecisionInteger OLAPrecisionInteger::DividedBy(const OLAPrecisionInteger& divisor) const {
  using OLAWords::Word;
  // A zero divisor or a zero dividend hands back the dividend as it stands.
  if (divisor.MagnitudeIsZero() || MagnitudeIsZero()) return OLAPrecisionInteger(*this);

  OLAPrecisionInteger q;
  q.sign_ = sign_ == divisor.sign_ ? 1 : -1;
  q.scale_ = scale_ > divisor.scale_ ? static_cast<std::uint16_t>(scale_ - divisor.scale_) : 0;
  if ((middle_ | high_ | divisor.middle_ | divisor.high_) == 0 && scale_ == divisor.scale_) {
    q.low_ = low_ / divisor.low_;
    return q;
  }
  // The dividend takes the places it lacks against the divisor (wrapping modulo 2^96 like the
  // rest of the arithmetic); the quotient is then exact integer division.
  Word n[3] = {low_, middle_, high_};
  if (scale_ < divisor.scale_) {
    OLAWords::MultiplyPow10(n, n, static_cast<unsigned>(divisor.scale_ - scale_));
  }
  const Word d[3] = {divisor.low_, divisor.middle_, divisor.high_};
  Word quo[3];
  Word rem[3];
  OLAWords::Divide(quo, rem, n, d);
  q.LoadWords(quo);
  return q;
}

inline OLAPrecisionInteger OLAPrecisionInteger::Times(const OLAPrecisionInteger& other) const {
  using OLAWords::Pair;
  using OLAWords::Wide;
  const Pair p = OLAWords::Multiply(Pair{(Wide{middle_} << 32) | low_, high_},
                                    Pair{(Wide{other.middle_} << 32) | other.low_, other.high_});
  OLAPrecisionInteger r;
  r.low_ = static_cast<std::uint32_t>(p.low);
  r.middle_ = static_cast<std::uint32_t>(p.low >> 32);
  r.high_ = p.high;
  r.sign_ = sign_ == other.sign_ ? 1 : -1;
  // Saturates rather than wrapping: two invalid scales must not add up to a valid one.
  const unsigned scale = unsigned{scale_} + other.scale_;
  r.scale_ = scale > 0xFFFF ? std::uint16_t{0xFFFF} : static_cast<std::uint16_t>(scale);
  return r;
}

inline OLAPrecisionInteger& OLAPrecisionInteger::MultiplyByTen() {
  using OLAWords::Word;
  if (MagnitudeIsZero()) return *this;
  Word m[3] = {low_, middle_, high_};
  OLAWords::MultiplyWord(m, m, 10);
  LoadWords(m);
  // The product is formed as a sum, and a sum that wraps to zero is a positive zero.
  if (OLAWords::IsZero(m)) sign_ = 1;
  return *this;
}
