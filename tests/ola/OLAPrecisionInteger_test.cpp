#include "ola/OLAPrecisionInteger.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ola/OLAHeap.h"
#include "ola/OLAWords.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Reference model on unsigned __int128, written from the rules of the number type and sharing
// nothing with the word kernel: magnitudes modulo 2^96, signs, scales. Compilers without a
// 128-bit integer (32-bit targets) skip it; the Linux build checks the portable kernel against it.
// ---------------------------------------------------------------------------------------------
#if defined(__SIZEOF_INT128__)
using u128 = unsigned __int128;
const u128 kMod96Mask = (u128{1} << 96) - 1;

struct Ref {
  u128 mag = 0;
  int sign = 1;
  unsigned scale = 0;
};

u128 Mask(u128 v) { return v & kMod96Mask; }

u128 TimesPow10Mod96(u128 m, unsigned k) {
  for (unsigned i = 0; i < k && m != 0; ++i) m = Mask(m * 10);
  return m;
}

u128 Pow10(unsigned k) {
  u128 p = 1;
  for (unsigned i = 0; i < k; ++i) p *= 10;
  return p;
}

std::string U128Text(u128 v) {
  if (v == 0) return "0";
  std::string s;
  while (v != 0) {
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  }
  return s;
}

std::string Describe(const Ref& r) {
  return (r.sign < 0 ? "-" : "+") + U128Text(r.mag) + "e-" + std::to_string(r.scale);
}

OLAPrecisionInteger Make(const Ref& r) {
  return OLAPrecisionInteger::FromParts(static_cast<std::uint32_t>(r.mag), static_cast<std::uint32_t>(r.mag >> 32),
                                        static_cast<std::uint32_t>(r.mag >> 64), static_cast<std::int16_t>(r.sign),
                                        static_cast<std::uint16_t>(r.scale));
}

Ref Read(const OLAPrecisionInteger& v) {
  Ref r;
  r.mag = u128{v.GetLowWord()} | u128{v.GetMiddleWord()} << 32 | u128{v.GetHighWord()} << 64;
  r.sign = v.GetSign();
  r.scale = v.GetScale();
  return r;
}

bool Same(const Ref& a, const Ref& b) { return a.mag == b.mag && a.sign == b.sign && a.scale == b.scale; }

// Both magnitudes at the larger scale, each scaled side wrapping modulo 2^96.
void Aligned(const Ref& a, const Ref& b, u128& x, u128& y) {
  const unsigned s = a.scale > b.scale ? a.scale : b.scale;
  x = TimesPow10Mod96(a.mag, s - a.scale);
  y = TimesPow10Mod96(b.mag, s - b.scale);
}

Ref RefAdd(const Ref& a, const Ref& b) {
  u128 x, y;
  Aligned(a, b, x, y);
  Ref r;
  r.scale = a.scale > b.scale ? a.scale : b.scale;
  if (a.sign == b.sign) {
    r.mag = Mask(x + y);
    r.sign = a.sign;
  } else if (x >= y) {
    r.mag = x - y;
    r.sign = a.sign;
  } else {
    r.mag = y - x;
    r.sign = b.sign;
  }
  if (r.mag == 0) r.sign = 1;
  return r;
}

Ref RefNegate(Ref b) {
  if (b.sign < 0) {
    b.sign = 1;
  } else if (b.mag != 0) {
    b.sign = -1;
  }
  return b;
}

Ref RefTimes(const Ref& a, const Ref& b) {
  Ref r;
  r.mag = Mask(a.mag * b.mag);  // the 128-bit product keeps all low 96 bits
  r.sign = a.sign == b.sign ? 1 : -1;
  r.scale = a.scale + b.scale;
  return r;
}

Ref RefDivide(const Ref& a, const Ref& b) {
  if (b.mag == 0 || a.mag == 0) return a;
  u128 n = a.mag;
  if (a.scale < b.scale) n = TimesPow10Mod96(n, b.scale - a.scale);
  Ref q;
  q.mag = n / b.mag;
  q.sign = a.sign == b.sign ? 1 : -1;
  q.scale = a.scale > b.scale ? a.scale - b.scale : 0;
  return q;
}

Ref RefSetScale(Ref a, unsigned n) {
  if (n > a.scale) a.mag = TimesPow10Mod96(a.mag, n - a.scale);
  for (unsigned s = a.scale; s > n; --s) a.mag /= 10;
  a.scale = n;
  return a;
}

bool RefGreater(const Ref& a, const Ref& b) {
  if (a.sign != b.sign) return a.sign > 0;
  u128 x, y;
  Aligned(a, b, x, y);
  return a.sign > 0 ? x > y : x < y;
}

bool RefEqual(const Ref& a, const Ref& b) {
  if (a.sign != b.sign) return false;
  u128 x, y;
  Aligned(a, b, x, y);
  return x == y;
}

// Integer part and fraction split by division, then the decimals trimmed of trailing zeros.
std::string RefText(const Ref& a) {
  if (a.scale > 29) return "0";
  std::string sign = a.sign < 0 ? "-" : "";
  if (a.mag == 0) return sign + "0";
  if (a.scale == 0) return sign + U128Text(a.mag);
  const u128 p = Pow10(a.scale);
  const u128 whole = a.mag / p;
  std::string frac = U128Text(a.mag % p);
  frac.insert(0, a.scale - frac.size(), '0');
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  std::string text = sign + (whole == 0 ? "" : U128Text(whole));
  if (!frac.empty()) text += "." + frac;
  return text;
}

// Operands: fixed seed; magnitudes near the word boundaries, powers of ten and random widths;
// every scale 0-29 and a few invalid ones; both signs, zeros of both signs included.
std::vector<Ref> Operands() {
  const u128 one = 1;
  std::vector<u128> mags = {0,
                            1,
                            2,
                            9,
                            10,
                            (one << 31),
                            (one << 32) - 1,
                            (one << 32),
                            (one << 32) + 1,
                            (one << 63),
                            (one << 64) - 1,
                            (one << 64),
                            (one << 64) + 1,
                            (one << 95) - 1,
                            (one << 95),
                            (one << 95) + 1,
                            kMod96Mask - 1,
                            kMod96Mask,
                            Pow10(19),
                            Pow10(27),
                            Pow10(28) - 1,
                            Pow10(28)};
  // Dividend and divisor pairs (high, middle, low word) whose first quotient-word estimate is
  // one too large, so the long division must add the divisor back.
  const std::uint32_t addBack[][6] = {
      {0xaaaaaaaa, 0x00000002, 0x21098ab3, 0x55555555, 0x00000001, 0x4c5f9e58},
      {0x55555555, 0xaaaaaaaa, 0x0000ffff, 0x00000001, 0x00000002, 0x00000001},
      {0xaaaaaaaa, 0xfffffffe, 0x5f42eefc, 0x55555555, 0x7fffffff, 0x55555555},
      {0xffffffff, 0xffffffff, 0x00000001, 0x55555555, 0x55555555, 0x55555555},
      {0xfffffffe, 0x00000000, 0x0000ffff, 0x7fffffff, 0x00000000, 0x55555555},
      {0xffffffff, 0x00000000, 0x00000002, 0x0000ffff, 0x00000000, 0x0000ffff},
  };
  for (const auto& w : addBack) {
    mags.push_back(u128{w[0]} << 64 | u128{w[1]} << 32 | w[2]);
    mags.push_back(u128{w[3]} << 64 | u128{w[4]} << 32 | w[5]);
  }
  std::mt19937_64 rng(20240611);
  for (int i = 0; i < 40; ++i) {
    const unsigned bits = 1 + static_cast<unsigned>(rng() % 96);
    const u128 raw = (u128{rng()} << 64) | rng();
    mags.push_back(bits >= 128 ? raw : raw & ((one << bits) - 1));
  }
  std::vector<Ref> out;
  for (std::size_t i = 0; i < mags.size(); ++i) {
    for (int sign : {1, -1}) {
      Ref r;
      r.mag = mags[i];
      r.sign = sign;
      // Each magnitude meets several scales so every scale 0-29 turns up against every width.
      r.scale = static_cast<unsigned>((i * 7 + (sign < 0 ? 3 : 0)) % 30);
      out.push_back(r);
      r.scale = static_cast<unsigned>(rng() % 30);
      out.push_back(r);
    }
  }
  out.push_back(Ref{5, 1, 30});
  out.push_back(Ref{(one << 40) + 7, -1, 31});
  return out;
}

class PrecisionOracle : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { operands_ = new std::vector<Ref>(Operands()); }
  static void TearDownTestSuite() {
    delete operands_;
    operands_ = nullptr;
  }
  static const std::vector<Ref>& ops() { return *operands_; }
  static std::vector<Ref>* operands_;
};
std::vector<Ref>* PrecisionOracle::operands_ = nullptr;

// Catches carry/borrow slips between words, scale alignment errors and the sign of zero sums.
TEST_F(PrecisionOracle, SumAndDifferenceMatchReference) {
  for (const Ref& a : ops()) {
    for (const Ref& b : ops()) {
      const Ref sum = Read(Make(a).Plus(Make(b)));
      ASSERT_TRUE(Same(sum, RefAdd(a, b)))
          << Describe(a) << " + " << Describe(b) << " gave " << Describe(sum) << " expected " << Describe(RefAdd(a, b));
      const Ref diff = Read(Make(a).Minus(Make(b)));
      ASSERT_TRUE(Same(diff, RefAdd(a, RefNegate(b))))
          << Describe(a) << " - " << Describe(b) << " gave " << Describe(diff);
    }
  }
}

// Catches lost cross products of the 96-bit multiply and wrong sign/scale of the product.
TEST_F(PrecisionOracle, ProductMatchesReferenceModulo96Bits) {
  for (const Ref& a : ops()) {
    for (const Ref& b : ops()) {
      const Ref p = Read(Make(a).Times(Make(b)));
      ASSERT_TRUE(Same(p, RefTimes(a, b)))
          << Describe(a) << " * " << Describe(b) << " gave " << Describe(p) << " expected " << Describe(RefTimes(a, b));
    }
  }
}

// Catches quotient-digit estimation errors of the long division, including divisors of 2^95
// and more, where a remainder held in 96 bits would overflow.
TEST_F(PrecisionOracle, QuotientIsTruncatedQuotientOfReference) {
  for (const Ref& a : ops()) {
    for (const Ref& b : ops()) {
      const Ref q = Read(Make(a).DividedBy(Make(b)));
      ASSERT_TRUE(Same(q, RefDivide(a, b))) << Describe(a) << " / " << Describe(b) << " gave " << Describe(q)
                                            << " expected " << Describe(RefDivide(a, b));
    }
  }
}

// The class may use the compiler's 128-bit type where there is one; 32-bit builds use the
// portable word kernel, so that kernel is checked here directly.
// Catches quotient-word estimation and add-back errors of the long division, and lost cross
// products of the 96-bit multiply, in the code 32-bit targets run.
TEST_F(PrecisionOracle, PortableKernelMatchesReference) {
  using OLAWords::Word;
  for (const Ref& a : ops()) {
    for (const Ref& b : ops()) {
      const Word n[3] = {static_cast<Word>(a.mag), static_cast<Word>(a.mag >> 32), static_cast<Word>(a.mag >> 64)};
      const Word d[3] = {static_cast<Word>(b.mag), static_cast<Word>(b.mag >> 32), static_cast<Word>(b.mag >> 64)};
      const OLAWords::Pair p = OLAWords::MultiplyPortable(OLAWords::ToPair(n), OLAWords::ToPair(d));
      const u128 product = u128{p.low} | u128{p.high} << 64;
      ASSERT_EQ(U128Text(product), U128Text(Mask(a.mag * b.mag))) << U128Text(a.mag) << " * " << U128Text(b.mag);
      if (b.mag == 0) continue;
      Word q[3];
      Word r[3];
      OLAWords::DividePortable(q, r, n, d);
      const u128 quotient = u128{q[0]} | u128{q[1]} << 32 | u128{q[2]} << 64;
      const u128 remainder = u128{r[0]} | u128{r[1]} << 32 | u128{r[2]} << 64;
      ASSERT_EQ(U128Text(quotient), U128Text(a.mag / b.mag)) << U128Text(a.mag) << " / " << U128Text(b.mag);
      ASSERT_EQ(U128Text(remainder), U128Text(a.mag % b.mag)) << U128Text(a.mag) << " % " << U128Text(b.mag);
    }
  }
}

// Catches comparisons that ignore scale alignment or get the order of negatives backwards.
TEST_F(PrecisionOracle, ComparisonsMatchReference) {
  for (const Ref& a : ops()) {
    for (const Ref& b : ops()) {
      const OLAPrecisionInteger x = Make(a);
      const OLAPrecisionInteger y = Make(b);
      const bool gt = RefGreater(a, b);
      const bool eq = RefEqual(a, b);
      ASSERT_EQ(x.IsGreater(y), gt) << Describe(a) << " > " << Describe(b);
      ASSERT_EQ(x.IsEqual(y), eq) << Describe(a) << " == " << Describe(b);
      ASSERT_EQ(x.IsNotEqual(y), !eq) << Describe(a) << " != " << Describe(b);
      ASSERT_EQ(x.IsGreaterOrEqual(y), gt || eq) << Describe(a) << " >= " << Describe(b);
      ASSERT_EQ(x.IsLess(y), !gt && !eq) << Describe(a) << " < " << Describe(b);
      ASSERT_EQ(x.IsLessOrEqual(y), !gt) << Describe(a) << " <= " << Describe(b);
    }
  }
}

// Catches rescaling that rounds instead of truncating, or loses the sign of a zero.
TEST_F(PrecisionOracle, RescalingAndIntegerPartMatchReference) {
  for (const Ref& a : ops()) {
    for (unsigned n : {0u, 1u, 2u, 9u, 10u, 19u, 28u, 29u, 31u}) {
      OLAPrecisionInteger v = Make(a);
      v.SetScale(static_cast<std::uint16_t>(n));
      ASSERT_TRUE(Same(Read(v), RefSetScale(a, n)))
          << Describe(a) << " to scale " << n << " gave " << Describe(Read(v));
    }
    const Ref ip = Read(Make(a).IntegerPart());
    ASSERT_TRUE(Same(ip, RefSetScale(a, 0))) << "integer part of " << Describe(a);
    Ref tenth = a;
    tenth.mag /= 10;
    ASSERT_TRUE(Same(Read(Make(a).DividedByTen()), tenth)) << "tenth of " << Describe(a);
  }
}

// Catches a wrong power in the scale-up of every gap up to and past 96 places (invalid scales
// still scale modulo 2^96, and from 96 places on the product is zero).
TEST(PrecisionScale, ScaleUpByEveryGapMatchesRepeatedTimesTen) {
  const u128 one = 1;
  for (const u128 mag : {one, (one << 95) + 12345, kMod96Mask, Pow10(19) + 7}) {
    for (unsigned gap = 0; gap <= 100; ++gap) {
      const Ref a{mag, -1, 0};
      OLAPrecisionInteger v = Make(a);
      v.SetScale(static_cast<std::uint16_t>(gap));
      ASSERT_TRUE(Same(Read(v), RefSetScale(a, gap))) << Describe(a) << " to scale " << gap;
      const Ref b{1, 1, gap};
      ASSERT_TRUE(Same(Read(Make(a).Plus(Make(b))), RefAdd(a, b))) << Describe(a) << " + " << Describe(b);
    }
  }
}

// Catches digit generation errors across word boundaries and misplaced points; then reads the
// text back, which must give the same number (at the scale of the trimmed text).
TEST_F(PrecisionOracle, TextFormMatchesReferenceAndReadsBack) {
  for (const Ref& a : ops()) {
    const OLAPrecisionInteger v = Make(a);
    const char* text = v.ToText();
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(std::string(text), RefText(a)) << Describe(a);
    // Only texts of at most 28 digits can be read back.
    const std::string t(text);
    if (a.scale > 29 || (a.mag == 0 && a.scale != 0) ||
        t.size() - (t.find('-') == 0) - (t.find('.') != std::string::npos) > 28) {
      continue;
    }
    OLAPrecisionInteger back;
    ASSERT_TRUE(back.SetFromText(text)) << text;
    ASSERT_TRUE(back.IsEqual(v)) << text << " read back as " << Describe(Read(back));
  }
}

// Catches digits accumulated in the wrong order, commas or leading zeros mishandled, and a
// point that does not count every character after it.
TEST(PrecisionTextInput, RandomDigitStringsMatchReference) {
  std::mt19937_64 rng(77);
  for (int round = 0; round < 3000; ++round) {
    const int digits = 1 + static_cast<int>(rng() % 28);
    std::string body;
    u128 expect = 0;
    for (int i = 0; i < digits; ++i) {
      const int d = static_cast<int>(rng() % 10);
      body += static_cast<char>('0' + d);
      expect = expect * 10 + static_cast<unsigned>(d);
      if (rng() % 7 == 0) body += ',';
    }
    unsigned scale = 0;
    const std::size_t point = static_cast<std::size_t>(rng() % (body.size() + 2));
    if (point <= body.size()) {
      body.insert(point, ".");
      scale = static_cast<unsigned>(body.size() - point - 1);
    }
    const int sign = rng() % 2 ? -1 : 1;
    const std::string text = (sign < 0 ? "-" : rng() % 2 ? "+" : "") + body;
    OLAPrecisionInteger v;
    ASSERT_TRUE(v.SetFromText(text.c_str()) == (scale <= 29)) << text;
    const Ref want{expect, sign, scale};
    ASSERT_TRUE(Same(Read(v), want)) << text << " read as " << Describe(Read(v));
  }
}

// ---------------------------------------------------------------------------------------------
// Behaviours the reference cannot see.
// ---------------------------------------------------------------------------------------------

#endif  // __SIZEOF_INT128__

OLAPrecisionInteger Value(std::int64_t v, std::uint16_t scale = 0) { return OLAPrecisionInteger(v, scale); }

// The decimal digits of the raw 96-bit magnitude, by long division on 32-bit words, so the
// worked cases below read on targets without a 128-bit integer too.
std::string MagnitudeText(const OLAPrecisionInteger& v) {
  std::uint32_t words[3] = {v.GetHighWord(), v.GetMiddleWord(), v.GetLowWord()};
  std::string digits;
  do {
    std::uint64_t rest = 0;
    for (std::uint32_t& w : words) {
      const std::uint64_t part = (rest << 32) | w;
      w = static_cast<std::uint32_t>(part / 10);
      rest = part % 10;
    }
    digits.insert(digits.begin(), static_cast<char>('0' + rest));
  } while ((words[0] | words[1] | words[2]) != 0);
  return digits;
}

bool SameParts(const OLAPrecisionInteger& a, const OLAPrecisionInteger& b) {
  return a.GetLowWord() == b.GetLowWord() && a.GetMiddleWord() == b.GetMiddleWord() &&
         a.GetHighWord() == b.GetHighWord() && a.GetSign() == b.GetSign() && a.GetScale() == b.GetScale();
}

std::string Text(const OLAPrecisionInteger& v) {
  const char* t = v.ToText();
  return t ? t : "<null>";
}

// Catches the worked cases of comparison, addition, product, quotient and rescale going wrong.
TEST(PrecisionArithmetic, WorkedCases) {
  EXPECT_TRUE(Value(5).IsEqual(Value(500, 2)));
  EXPECT_TRUE(Value(500, 2).IsGreater(Value(4999, 3)));
  EXPECT_TRUE(Value(-3).IsGreater(Value(-4)));

  OLAPrecisionInteger sum = Value(125, 2);
  sum.AddAssign(Value(-125, 2));
  EXPECT_TRUE(sum.IsZero());
  EXPECT_EQ(sum.GetSign(), 1);
  EXPECT_EQ(sum.GetScale(), 2);

  OLAPrecisionInteger two = Value(2);
  two.AddAssign(Value(1, 1));
  EXPECT_EQ(two.GetLowWord(), 21u);
  EXPECT_EQ(two.GetScale(), 1);

  const OLAPrecisionInteger product = Value(2).Times(Value(-5, 1));
  EXPECT_EQ(product.GetLowWord(), 10u);
  EXPECT_EQ(product.GetSign(), -1);
  EXPECT_EQ(product.GetScale(), 1);

  struct Division {
    std::int64_t a;
    std::uint16_t as;
    std::int64_t b;
    std::uint16_t bs;
    std::int64_t q;
    std::uint16_t qs;
  };
  const Division cases[] = {
      {10, 0, 3, 0, 3, 0},  {1000, 2, 3, 0, 333, 2}, {1, 0, 5, 1, 2, 0}, {7, 0, 0, 0, 7, 0},
      {7, 0, -1, 0, -7, 0}, {5, 0, 1, 2, 500, 0},    {7, 3, 0, 5, 7, 3}, {-9, 1, 2, 0, -4, 1},
  };
  for (const Division& c : cases) {
    const OLAPrecisionInteger q = Value(c.a, c.as).DividedBy(Value(c.b, c.bs));
    EXPECT_EQ(q.ToInt64(), c.q) << c.a << "e-" << c.as << " / " << c.b << "e-" << c.bs;
    EXPECT_EQ(q.GetScale(), c.qs) << c.a << "e-" << c.as << " / " << c.b << "e-" << c.bs;
  }

  OLAPrecisionInteger down = Value(275, 2);
  down.SetScale(0);
  EXPECT_EQ(down.ToInt64(), 2);
  OLAPrecisionInteger up = Value(275, 2);
  up.SetScale(4);
  EXPECT_EQ(up.ToInt64(), 27500);
  EXPECT_EQ(up.GetScale(), 4);

  const OLAPrecisionInteger ip = Value(-79, 1).IntegerPart();
  EXPECT_EQ(ip.ToInt64(), -7);
  EXPECT_EQ(ip.GetScale(), 0);
}

// Catches a negative zero that is normalised away, or one that compares equal to zero.
TEST(PrecisionArithmetic, NegativeZeroIsKeptWhereItArises) {
  const OLAPrecisionInteger fromProduct = Value(0).Times(Value(-7));
  const OLAPrecisionInteger fromQuotient = Value(1).DividedBy(Value(-3));
  const OLAPrecisionInteger fromTenth = Value(-5).DividedByTen();
  const OLAPrecisionInteger fromIntegerPart = Value(-5, 1).IntegerPart();
  OLAPrecisionInteger fromText;
  EXPECT_TRUE(fromText.SetFromText("-0"));
  const OLAPrecisionInteger* zeros[] = {&fromProduct, &fromQuotient, &fromTenth, &fromIntegerPart, &fromText};
  for (const OLAPrecisionInteger* z : zeros) {
    EXPECT_TRUE(z->IsZero());
    EXPECT_EQ(z->GetSign(), -1) << Text(*z);
    EXPECT_EQ(Text(*z), "-0");
    EXPECT_TRUE(OLAPrecisionInteger().IsGreater(*z));
    EXPECT_FALSE(OLAPrecisionInteger().IsEqual(*z));
  }
  // Negation and sums leave zeros positive.
  OLAPrecisionInteger z = fromProduct;
  z.Negate();
  EXPECT_EQ(z.GetSign(), 1);
  z.Negate();
  EXPECT_EQ(z.GetSign(), 1);
  OLAPrecisionInteger s = fromProduct;
  s.AddAssign(fromText);
  EXPECT_EQ(s.GetSign(), 1);
  EXPECT_EQ(Value(-1).Plus(Value(1)).GetSign(), 1);
}

// Catches a product whose scale wraps around 16 bits and so turns two invalid factors valid.
TEST(PrecisionArithmetic, ProductOfHugeScalesStaysInvalid) {
  const OLAPrecisionInteger p = Value(3, 40000).Times(Value(2, 30000));
  EXPECT_FALSE(p.IsValid()) << p.GetScale();
  EXPECT_EQ(p.GetLowWord(), 6u);
}

// Catches a restoring division whose remainder outgrows 96 bits for divisors of 2^95 or more.
TEST(PrecisionArithmetic, DivisionByTopHalfDivisorsIsTruncated) {
  const OLAPrecisionInteger max = OLAPrecisionInteger::FromParts(~0u, ~0u, ~0u);
  struct Case {
    std::uint32_t dLow, dMid, dHigh;
    std::uint32_t q;
  };
  const Case cases[] = {
      {0, 0, 0x80000000u, 1},      // 2^95
      {1, 0, 0x80000000u, 1},      // 2^95 + 1
      {~0u, ~0u, ~0u, 1},          // itself
      {~0u, ~0u, 0x7FFFFFFFu, 2},  // 2^95 - 1
      {0x55555555u, 0x55555555u, 0x55555555u, 3},
  };
  for (const Case& c : cases) {
    const OLAPrecisionInteger q = max.DividedBy(OLAPrecisionInteger::FromParts(c.dLow, c.dMid, c.dHigh));
    EXPECT_EQ(q.GetLowWord(), c.q) << std::hex << c.dHigh << ":" << c.dMid << ":" << c.dLow;
    EXPECT_EQ(q.GetMiddleWord(), 0u);
    EXPECT_EQ(q.GetHighWord(), 0u);
  }
}

// Catches shifts that drop bits between words or misbehave at and beyond 96 bits.
TEST(PrecisionArithmetic, ShiftsMoveBitsAcrossWords) {
  OLAPrecisionInteger v = OLAPrecisionInteger::FromParts(0x80000001u, 0, 0, -1, 3);
  v.ShiftLeft(33);
  EXPECT_EQ(v.GetLowWord(), 0u);
  EXPECT_EQ(v.GetMiddleWord(), 2u);
  EXPECT_EQ(v.GetHighWord(), 1u);
  EXPECT_EQ(v.GetSign(), -1);
  EXPECT_EQ(v.GetScale(), 3);
  EXPECT_TRUE(v.TestBit(64) && v.TestBit(33) && !v.TestBit(65) && !v.TestBit(32));
  EXPECT_FALSE(v.TestBit(96));
  v.ShiftRightAssign(33);
  EXPECT_EQ(v.GetLowWord(), 0x80000001u);
  v.ShiftLeftAssign(0);
  EXPECT_EQ(v.GetLowWord(), 0x80000001u);
  v.ShiftLeft(95);
  EXPECT_EQ(v.GetHighWord(), 0x80000000u);
  v.ShiftLeft(1);
  EXPECT_TRUE(v.IsZero());
  OLAPrecisionInteger w = Value(12345);
  w.ShiftRight(96);
  EXPECT_TRUE(w.IsZero());
}

// Catches conversions that look at the scale, sign slips and wrong fit boundaries.
TEST(PrecisionConversion, FitsAndConversionsUseRawMagnitude) {
  EXPECT_EQ(Value(15, 1).ToInt32(), 15);
  EXPECT_EQ(Value(-5).ToInt64(), -5);
  EXPECT_EQ(Value(-70000).ToInt16(), -4464) << "sign times the low 16 bits of 70000";
  EXPECT_EQ(Value(INT64_MIN).ToInt64(), INT64_MIN);
  EXPECT_EQ(Value(INT64_MIN).GetMiddleWord(), 0x80000000u);

  struct Fit {
    std::uint64_t magnitude;
    bool i16, u16, i32, u32, i64;
  };
  const Fit fits[] = {
      {0x7FFF, true, true, true, true, true},
      {0x8000, false, true, true, true, true},
      {0x10000, false, false, true, true, true},
      {0x80000000u, false, false, false, true, true},
      {0x100000000ull, false, false, false, false, true},
      {0x8000000000000000ull, false, false, false, false, false},
  };
  for (const Fit& f : fits) {
    const OLAPrecisionInteger v = OLAPrecisionInteger::FromParts(
        static_cast<std::uint32_t>(f.magnitude), static_cast<std::uint32_t>(f.magnitude >> 32), 0, -1, 5);
    EXPECT_EQ(v.FitsInt16(), f.i16) << f.magnitude;
    EXPECT_EQ(v.FitsUInt16(), f.u16) << f.magnitude;
    EXPECT_EQ(v.FitsInt32(), f.i32) << f.magnitude;
    EXPECT_EQ(v.FitsUInt32(), f.u32) << f.magnitude;
    EXPECT_EQ(v.FitsInt64(), f.i64) << f.magnitude;
    EXPECT_TRUE(v.FitsUInt64());
  }
  EXPECT_FALSE(OLAPrecisionInteger::FromParts(0, 0, 1).FitsUInt64());

  OLAPrecisionInteger a;
  a.AssignInt64(-(std::int64_t{1} << 32));
  EXPECT_EQ(a.GetMiddleWord(), 1u);
  EXPECT_EQ(a.GetLowWord(), 0u);
  EXPECT_EQ(a.GetSign(), -1);
  a.AssignInt32(-1);
  EXPECT_EQ(a.GetLowWord(), 1u);
  EXPECT_EQ(a.GetSign(), -1);
  EXPECT_EQ(a.GetMiddleWord(), 0u);
}

// Catches SetPlaces accepting an invalid scale or rescaling the magnitude.
TEST(PrecisionScale, SetPlacesMovesThePointOnly) {
  OLAPrecisionInteger v = Value(1234);
  EXPECT_FALSE(v.SetPlaces(30));
  EXPECT_EQ(v.GetScale(), 0);
  EXPECT_TRUE(v.SetPlaces(2));
  EXPECT_EQ(Text(v), "12.34");
  EXPECT_TRUE(v.SetPlaces(29));
  EXPECT_TRUE(v.IsValid());
}

// Catches percentage and digit-count checks that mishandle signs, scales or the limits.
TEST(PrecisionScale, PercentageAndIntegerDigits) {
  EXPECT_TRUE(Value(0).IsPercentage());
  EXPECT_TRUE(Value(10000, 2).IsPercentage());
  EXPECT_FALSE(Value(10001, 2).IsPercentage());
  EXPECT_FALSE(Value(-1, 3).IsPercentage());
  EXPECT_FALSE(Value(5, 30).IsPercentage());
  EXPECT_TRUE(Value(0).IsNonNegativeValid());
  EXPECT_FALSE(Value(-1).IsNonNegativeValid());

  struct Digits {
    const char* text;
    std::uint16_t count;
  };
  const Digits cases[] = {{"0", 0},  {".5", 0},  {"1", 1},         {"9.99", 1},
                          {"10", 2}, {"-50", 0}, {"12345.678", 5}, {"9999999999999999999999999999", 28}};
  for (const Digits& c : cases) {
    EXPECT_EQ(OLAPrecisionInteger(c.text).IntegerDigitCount(), c.count) << c.text;
  }
  const OLAPrecisionInteger big = OLAPrecisionInteger::PowerOfTen(28);
  EXPECT_EQ(big.IntegerDigitCount(), 0);
}

// Catches alignment that scales the wrong side or changes a value already at the target scale.
TEST(PrecisionScale, AlignScalesRaisesTheSmallerScale) {
  OLAPrecisionInteger a = Value(2);
  OLAPrecisionInteger b = Value(125, 3);
  OLAPrecisionInteger::AlignScales(a, b);
  EXPECT_EQ(a.GetLowWord(), 2000u);
  EXPECT_EQ(a.GetScale(), 3);
  EXPECT_EQ(b.GetLowWord(), 125u);
  OLAPrecisionInteger::AlignScales(b, a);
  EXPECT_EQ(a.GetLowWord(), 2000u);
}

// Catches wrong table entries and constants built before their text can be read.
TEST(PrecisionConstants, SharedConstantsAndPowers) {
  EXPECT_EQ(Text(OLAPrecisionInteger::Zero()), "0");
  EXPECT_EQ(Text(OLAPrecisionInteger::Sixty()), "60");
  EXPECT_EQ(Text(OLAPrecisionInteger::OneHundred()), "100");
  EXPECT_EQ(Text(OLAPrecisionInteger::OneThousand()), "1000");
  EXPECT_EQ(Text(OLAPrecisionInteger::TenPow19()), "10000000000000000000");
  EXPECT_EQ(Text(OLAPrecisionInteger::TenPow27()), "1" + std::string(27, '0'));
  for (unsigned k = 0; k <= 28; ++k) {
    EXPECT_EQ(Text(OLAPrecisionInteger::PowerOfTen(k)), "1" + std::string(k, '0')) << k;
    EXPECT_EQ(OLAPrecisionInteger::PowerOfTen(k).GetScale(), 0);
  }
}

// Catches each fixed text form: leading point, trailing zeros, negative zero, invalid scales,
// and values of 2^32 and more at scale 0, whose digit walk must stop at the units digit.
TEST(PrecisionTextOutput, FixedForms) {
  struct Form {
    OLAPrecisionInteger value;
    std::string text;
  };
  const Form forms[] = {
      {Value(0, 2), "0"},
      {Value(0).Times(Value(-1, 2)), "-0"},
      {Value(123450, 2), "1234.5"},
      {Value(10000, 2), "100"},
      {Value(25, 2), ".25"},
      {Value(-5, 2), "-.05"},
      {Value(5, 3), ".005"},
      {Value(1250, 2), "12.5"},
      {Value(1200, 2), "12"},
      {Value(50, 3), ".05"},
      {Value(std::int64_t{1} << 32, 2), "42949672.96"},
      {Value(std::int64_t{1} << 32, 0), "4294967296"},
      {OLAPrecisionInteger::FromParts(~0u, ~0u, ~0u), "79228162514264337593543950335"},
      {OLAPrecisionInteger::FromParts(~0u, ~0u, ~0u, -1, 29), "-.79228162514264337593543950335"},
      {OLAPrecisionInteger("9999999999999999999999999999"), "9999999999999999999999999999"},
      {Value(-1, 29), "-." + std::string(28, '0') + "1"},
      {Value(5, 30), "0"},
      {Value(-5, 65535), "0"},
  };
  for (const Form& f : forms) {
    const std::string text = Text(f.value);
    EXPECT_EQ(text, f.text);
    EXPECT_LT(text.size(), OLAPrecisionInteger::kTextBufferSize) << text;
  }
}

// Catches a text buffer that is reallocated on every call, shared by copies, or taken over by
// Assign; and a missing null result when the heap is exhausted.
TEST(PrecisionTextOutput, TextBufferOwnership) {
  OLAPrecisionInteger a = Value(1);
  const char* first = a.ToText();
  a.AssignInt32(22);
  EXPECT_EQ(a.ToText(), first) << "the buffer is reused";
  EXPECT_STREQ(first, "22");

  const OLAPrecisionInteger copy(a);
  EXPECT_NE(copy.ToText(), first);
  OLAPrecisionInteger target = Value(3);
  const char* own = target.ToText();
  target.Assign(a);
  EXPECT_EQ(target.ToText(), own);
  EXPECT_STREQ(own, "22");

  OLAPrecisionInteger fresh = Value(4);
  {
    OLAHeap::ScopedFailure noMemory;
    EXPECT_EQ(fresh.ToText(), nullptr);
    EXPECT_EQ(fresh.ByteBuffer(), nullptr);
    EXPECT_STREQ(a.ToText(), "22") << "an existing buffer needs no allocation";
  }
  EXPECT_STREQ(fresh.ToText(), "4");
}

// Catches each accepted and refused text, with what a refused text leaves behind.
TEST(PrecisionTextInput, AcceptedAndRefusedTexts) {
  struct Input {
    const char* text;
    bool ok;
    const char* magnitude;  // decimal
    int sign;
    unsigned scale;
  };
  const Input inputs[] = {
      {"1,234.56", true, "123456", 1, 2},
      {"-0.50", true, "50", -1, 2},
      {"+7", true, "7", 1, 0},
      {"7-", false, "7", -1, 0},
      {"1.2.3", false, "123", 1, 3},
      {" 7", false, "7", 1, 0},
      {"abc", false, "0", 1, 0},
      {"", false, "0", 1, 0},
      {"12.", true, "12", 1, 0},
      {".5", true, "5", 1, 1},
      {"-", true, "0", -1, 0},
      {".", true, "0", 1, 0},
      {"1.2,5", true, "125", 1, 3},
      {"1.5x", false, "15", 1, 2},
      {"9999999999999999999999999999", true, "9999999999999999999999999999", 1, 0},
      {"0000000000000000000000000001", true, "1", 1, 0},
      {"99999999999999999999999999999", false, "9999999999999999999999999999", 1, 0},
      {".0000000000000000000000000001", true, "1", 1, 28},
      {".00000000000000000000000000001", false, "0", 1, 29},  // 29 digits: leading zeros count
      {".0000000000000000000000000001,", true, "1", 1, 29},   // a comma after the point is a place
      {".0000000000000000000000000001,,", false, "1", 1, 30},
  };
  for (const Input& in : inputs) {
    OLAPrecisionInteger v = Value(99, 4);
    EXPECT_EQ(v.SetFromText(in.text), in.ok) << '"' << in.text << '"';
    EXPECT_EQ(MagnitudeText(v), in.magnitude) << '"' << in.text << '"';
    EXPECT_EQ(v.GetSign(), in.sign) << '"' << in.text << '"';
    EXPECT_EQ(v.GetScale(), in.scale) << '"' << in.text << '"';
  }
  OLAPrecisionInteger n;
  EXPECT_FALSE(n.SetFromText(nullptr));
  EXPECT_TRUE(n.IsZero());
  EXPECT_EQ(OLAPrecisionInteger("-12.5").ToInt64(), -125);
  EXPECT_EQ(Value(1).AssignText("3.25").GetScale(), 2);
}

// Catches a scale counted in 16 bits, where 65,536 places after the point wrap back to a valid
// scale of 0 and an absurd text is accepted.
TEST(PrecisionTextInput, HugeScaleDoesNotWrapToValid) {
  std::string text = "5.";
  text.append(65536, ',');
  OLAPrecisionInteger v;
  EXPECT_FALSE(v.SetFromText(text.c_str()));
  EXPECT_FALSE(v.IsValid()) << v.GetScale();
}

// Catches byte-order, offset and version mistakes in the 18-byte form.
TEST(PrecisionBytes, ByteFormLayoutAndVersion) {
  const OLAPrecisionInteger v = OLAPrecisionInteger::FromParts(0x04030201u, 0x08070605u, 0x0C0B0A09u, -1, 0x0D0E);
  std::uint8_t bytes[OLAPrecisionInteger::kByteFormSize + 2];
  std::memset(bytes, 0xCC, sizeof bytes);
  std::uint32_t size = 99;
  v.ToBytes(bytes, size);
  EXPECT_EQ(size, 18u);
  const std::uint8_t expected[18] = {1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0xFF, 0xFF, 0x0E, 0x0D};
  EXPECT_EQ(std::memcmp(bytes, expected, 18), 0);
  EXPECT_EQ(bytes[18], 0xCC) << "nothing written past 18 bytes";

  OLAPrecisionInteger back;
  EXPECT_TRUE(back.FromBytes(bytes));
  EXPECT_TRUE(SameParts(back, v));

  std::uint8_t positive[18];
  Value(7, 2).ToBytes(positive, size);
  EXPECT_EQ(positive[14], 1);
  EXPECT_EQ(positive[15], 0);

  std::uint8_t other[18];
  std::memcpy(other, bytes, 18);
  other[0] = 2;
  OLAPrecisionInteger untouched = Value(42, 1);
  EXPECT_FALSE(untouched.FromBytes(other));
  other[0] = 1;
  other[14] = 0;
  other[15] = 0;
  EXPECT_FALSE(untouched.FromBytes(other)) << "a zero sign is not a value";
  EXPECT_FALSE(untouched.FromBytes(nullptr));
  EXPECT_EQ(Text(untouched), "4.2");

  size = 5;
  v.ToBytes(nullptr, size);
  EXPECT_EQ(size, 0u);

  OLAPrecisionInteger owner = Value(3);
  std::uint8_t* buffer = owner.ByteBuffer();
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(owner.ByteBuffer(), buffer);
  owner.ToBytes(buffer, size);
  EXPECT_EQ(size, 18u);
  EXPECT_EQ(buffer[2], 3);
}

}  // namespace
