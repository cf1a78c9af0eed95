#pragma once
// The word kernel under OLAPrecisionInteger: unsigned 96-bit magnitudes held as three 32-bit
// words, least significant first (w[0] bits 0-31, w[1] bits 32-63, w[2] bits 64-95).
// Only 32- and 64-bit integer arithmetic is used, so the same code serves 32-bit targets that
// have no 128-bit integer type. Every result is taken modulo 2^96. Unless a contract says
// otherwise, a result array may be the same array as an operand.

#include <cassert>
#include <cstdint>

namespace OLAWords {

using Word = std::uint32_t;
using Wide = std::uint64_t;
constexpr int kCount = 3;

/// 10^0 ... 10^9, the powers of ten that fit one word.
constexpr Word kPow10Word[10] = {1u, 10u, 100u, 1000u, 10000u, 100000u, 1000000u, 10000000u, 100000000u, 1000000000u};

inline bool IsZero(const Word a[3]) { return (a[0] | a[1] | a[2]) == 0; }

inline void Set(Word r[3], Word low, Word middle, Word high) {
  r[0] = low;
  r[1] = middle;
  r[2] = high;
}

// The low two words as one 64-bit number, and back.
inline Wide Low64(const Word a[3]) { return (Wide{a[1]} << 32) | a[0]; }
inline void SetLow64(Word r[3], Wide low, Word high) {
  r[0] = static_cast<Word>(low);
  r[1] = static_cast<Word>(low >> 32);
  r[2] = high;
}

/// -1, 0 or +1 as a is below, equal to or above b.
inline int Compare(const Word a[3], const Word b[3]) {
  if (a[2] != b[2]) return a[2] < b[2] ? -1 : 1;
  const Wide x = Low64(a);
  const Wide y = Low64(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

/// r = a + b; returns the carry out of bit 95 (0 or 1), which the magnitude loses.
inline Word Add(Word r[3], const Word a[3], const Word b[3]) {
  const Wide x = Low64(a);
  const Wide low = x + Low64(b);
  const Wide high = Wide{a[2]} + b[2] + (low < x ? 1u : 0u);
  SetLow64(r, low, static_cast<Word>(high));
  return static_cast<Word>(high >> 32);
}

/// r = a - b; returns the borrow out of bit 95 (1 when b > a).
inline Word Subtract(Word r[3], const Word a[3], const Word b[3]) {
  const Wide x = Low64(a);
  const Wide y = Low64(b);
  const Wide high = Wide{a[2]} - b[2] - (x < y ? 1u : 0u);
  SetLow64(r, x - y, static_cast<Word>(high));
  return static_cast<Word>(high >> 63);
}

/// r = |a - b|; returns 1 when b > a (the difference was taken the other way round).
inline Word AbsoluteDifference(Word r[3], const Word a[3], const Word b[3]) {
  Word ab[3];
  Word ba[3];
  const Word borrow = Subtract(ab, a, b);
  Subtract(ba, b, a);
  // Both differences are formed and one is chosen, which keeps a hard-to-predict comparison
  // out of the branches.
  const Word keep = borrow - 1;  // all ones when a >= b
  for (int i = 0; i < 3; ++i) r[i] = (ab[i] & keep) | (ba[i] & ~keep);
  return borrow;
}

/// r = a * m; returns the word carried past bit 95.
inline Word MultiplyWord(Word r[3], const Word a[3], Word m) {
  Wide carry = 0;
  for (int i = 0; i < 3; ++i) {
    const Wide p = Wide{a[i]} * m + carry;
    r[i] = static_cast<Word>(p);
    carry = p >> 32;
  }
  return static_cast<Word>(carry);
}

/// A magnitude held in registers: the low two words as one 64-bit number and the high word.
/// The hot paths work on this form so that nothing goes through memory between steps.
struct Pair {
  Wide low;
  Word high;
};

inline Pair ToPair(const Word a[3]) { return Pair{Low64(a), a[2]}; }
inline void FromPair(Word r[3], Pair p) { SetLow64(r, p.low, p.high); }

/// p * m modulo 2^96.
inline Pair MultiplyWord(Pair p, Word m) {
  const Wide p0 = (p.low & 0xFFFFFFFFu) * m;
  const Wide p1 = (p.low >> 32) * m + (p0 >> 32);
  return Pair{(p1 << 32) | (p0 & 0xFFFFFFFFu), static_cast<Word>(p.high * m + (p1 >> 32))};
}

/// a * b modulo 2^96: only the partial products that reach the low 96 bits are formed.
inline Pair MultiplyPortable(Pair a, Pair b) {
  const Wide a0 = a.low & 0xFFFFFFFFu, a1 = a.low >> 32;
  const Wide b0 = b.low & 0xFFFFFFFFu, b1 = b.low >> 32;
  const Wide p00 = a0 * b0;
  const Wide p01 = a0 * b1 + (p00 >> 32);  // < 2^64: (2^32-1)^2 + 2^32 - 1
  const Wide p10 = a1 * b0 + (p01 & 0xFFFFFFFFu);
  const Word top = static_cast<Word>((p01 >> 32) + (p10 >> 32)) + static_cast<Word>(a0) * b.high +
                   static_cast<Word>(a1) * static_cast<Word>(b1) + a.high * static_cast<Word>(b0);
  return Pair{(p10 << 32) | (p00 & 0xFFFFFFFFu), top};
}

/// As `MultiplyPortable`; with a 128-bit integer type the compiler forms the same low 96 bits
/// in three machine multiplications.
inline Pair Multiply(Pair a, Pair b) {
#if defined(__SIZEOF_INT128__)
  using Wider = unsigned __int128;
  const Wider p = ((Wider{a.high} << 64) | a.low) * ((Wider{b.high} << 64) | b.low);
  return Pair{static_cast<Wide>(p), static_cast<Word>(p >> 64)};
#else
  return MultiplyPortable(a, b);
#endif
}

/// 10^k modulo 2^96 for k = 0..95, built by the compiler. 10^k = 2^k * 5^k, so from k = 96 on
/// every power is a multiple of 2^96 and the table can stop there.
struct Pow10Table {
  Pair value[96];
  constexpr Pow10Table() : value() {
    Wide low = 1;
    Word high = 0;
    for (int k = 0; k < 96; ++k) {
      value[k] = Pair{low, high};
      // times ten modulo 2^96, in the same 32-bit pieces as MultiplyWord
      const Wide p0 = (low & 0xFFFFFFFFu) * 10u;
      const Wide p1 = (low >> 32) * 10u + (p0 >> 32);
      low = (p1 << 32) | (p0 & 0xFFFFFFFFu);
      high = static_cast<Word>(high * 10u + (p1 >> 32));
    }
  }
};
inline constexpr Pow10Table kPow10Table{};

/// p * 10^k modulo 2^96, one wide multiply by the table's power; 0 for k >= 96. Multiplying by
/// 10^k modulo 2^96 at once gives what k multiplications by ten modulo 2^96 give.
inline Pair MultiplyPow10(Pair p, unsigned k) {
  if (k >= 96) return Pair{0, 0};
  return Multiply(p, kPow10Table.value[k]);
}

/// r = a * 10^k modulo 2^96 (0 for k >= 96).
inline void MultiplyPow10(Word r[3], const Word a[3], unsigned k) { FromPair(r, MultiplyPow10(ToPair(a), k)); }

/// r = a * b modulo 2^96.
inline void Multiply(Word r[3], const Word a[3], const Word b[3]) { FromPair(r, Multiply(ToPair(a), ToPair(b))); }

/// q = a / d, returns a % d. d must not be 0.
inline Word DivideWord(Word q[3], const Word a[3], Word d) {
  assert(d != 0 && "division by a zero word");
  Wide rem = 0;
  for (int i = 2; i >= 0; --i) {
    const Wide cur = (rem << 32) | a[i];
    q[i] = static_cast<Word>(cur / d);
    rem = cur % d;
  }
  return static_cast<Word>(rem);
}

/// q = a / 10^9, returns a % 10^9; a constant divisor lets the compiler multiply instead.
inline Word DivideBillion(Word q[3], const Word a[3]) {
  constexpr Wide kBillion = 1000000000u;
  Wide rem = 0;
  for (int i = 2; i >= 0; --i) {
    const Wide cur = (rem << 32) | a[i];
    q[i] = static_cast<Word>(cur / kBillion);
    rem = cur % kBillion;
  }
  return static_cast<Word>(rem);
}

/// r = a / 10^k, truncated; 0 for k >= 29, since every 96-bit magnitude is below 10^29.
inline void DividePow10(Word r[3], const Word a[3], unsigned k) {
  r[0] = a[0];
  r[1] = a[1];
  r[2] = a[2];
  if (k >= 29) {
    Set(r, 0, 0, 0);
    return;
  }
  if (IsZero(r)) return;
  for (; k >= 9; k -= 9) DivideBillion(r, r);
  if (k != 0) DivideWord(r, r, kPow10Word[k]);
}

/// Number of leading zero bits of a non-zero word.
inline int LeadingZeros(Word w) {
  assert(w != 0 && "leading zeros of a zero word");
  int n = 0;
  if (w <= 0x0000FFFFu) {
    n += 16;
    w <<= 16;
  }
  if (w <= 0x00FFFFFFu) {
    n += 8;
    w <<= 8;
  }
  if (w <= 0x0FFFFFFFu) {
    n += 4;
    w <<= 4;
  }
  if (w <= 0x3FFFFFFFu) {
    n += 2;
    w <<= 2;
  }
  if (w <= 0x7FFFFFFFu) {
    n += 1;
  }
  return n;
}

/// q = n / d truncated and r = n % d, for any d other than 0 (the full 96-bit range, so a
/// divisor of 2^95 or more is fine), with 32- and 64-bit arithmetic only. q and r must be
/// distinct arrays; either may alias n or d.
inline void DividePortable(Word q[3], Word r[3], const Word n[3], const Word d[3]) {
  assert(!IsZero(d) && "division by zero magnitude");
  assert(q != r && "quotient and remainder need separate arrays");
  const Word num[3] = {n[0], n[1], n[2]};
  const Word den[3] = {d[0], d[1], d[2]};
  if (Compare(num, den) < 0) {
    Set(r, num[0], num[1], num[2]);
    Set(q, 0, 0, 0);
    return;
  }
  const int dn = den[2] ? 3 : den[1] ? 2 : 1;
  if (dn == 1) {
    const Word rem = DivideWord(q, num, den[0]);
    Set(r, rem, 0, 0);
    return;
  }
  if (num[2] == 0) {
    // Both fit 64 bits: one hardware division.
    const Wide a = (Wide{num[1]} << 32) | num[0];
    const Wide b = (Wide{den[1]} << 32) | den[0];
    const Wide qq = a / b;
    const Wide rr = a - qq * b;
    Set(q, static_cast<Word>(qq), static_cast<Word>(qq >> 32), 0);
    Set(r, static_cast<Word>(rr), static_cast<Word>(rr >> 32), 0);
    return;
  }
  // Long division in base 2^32 (Knuth's algorithm D) on a three-word dividend and a two- or
  // three-word divisor. The divisor is normalised so its top word has its high bit set; then
  // each estimated quotient word is at most two too large, and the correction below fixes it.
  constexpr int m = 3;
  const int s = LeadingZeros(den[dn - 1]);
  Word vn[3] = {0, 0, 0};
  Word un[4] = {0, 0, 0, 0};
  for (int i = dn - 1; i > 0; --i) {
    vn[i] = static_cast<Word>((Wide{den[i]} << s) | (Wide{den[i - 1]} >> (32 - s)));
  }
  vn[0] = static_cast<Word>(Wide{den[0]} << s);
  un[m] = static_cast<Word>(Wide{num[m - 1]} >> (32 - s));
  for (int i = m - 1; i > 0; --i) {
    un[i] = static_cast<Word>((Wide{num[i]} << s) | (Wide{num[i - 1]} >> (32 - s)));
  }
  un[0] = static_cast<Word>(Wide{num[0]} << s);

  constexpr Wide kBase = Wide{1} << 32;
  Word quo[3] = {0, 0, 0};
  for (int j = m - dn; j >= 0; --j) {
    const Wide top = (Wide{un[j + dn]} << 32) | un[j + dn - 1];
    Wide qhat = top / vn[dn - 1];
    Wide rhat = top - qhat * vn[dn - 1];
    while (qhat >= kBase || qhat * vn[dn - 2] > ((rhat << 32) | un[j + dn - 2])) {
      --qhat;
      rhat += vn[dn - 1];
      if (rhat >= kBase) break;
    }
    // un[j .. j+dn] -= qhat * vn, tracking the borrow as a signed quantity.
    std::int64_t borrow = 0;
    std::int64_t t = 0;
    for (int i = 0; i < dn; ++i) {
      const Wide p = qhat * vn[i];
      t = static_cast<std::int64_t>(un[i + j]) - borrow - static_cast<std::int64_t>(p & 0xFFFFFFFFu);
      un[i + j] = static_cast<Word>(t);
      borrow = static_cast<std::int64_t>(p >> 32) - (t >> 32);
    }
    t = static_cast<std::int64_t>(un[j + dn]) - borrow;
    un[j + dn] = static_cast<Word>(t);
    quo[j] = static_cast<Word>(qhat);
    if (t < 0) {
      // The estimate was one too large: add the divisor back once.
      --quo[j];
      Wide carry = 0;
      for (int i = 0; i < dn; ++i) {
        const Wide sum = Wide{un[i + j]} + vn[i] + carry;
        un[i + j] = static_cast<Word>(sum);
        carry = sum >> 32;
      }
      un[j + dn] = static_cast<Word>(un[j + dn] + carry);
    }
  }
  Word rem[3] = {0, 0, 0};
  for (int i = 0; i < dn; ++i) {
    rem[i] = static_cast<Word>((Wide{un[i]} >> s) | (Wide{un[i + 1]} << (32 - s)));
  }
  Set(q, quo[0], quo[1], quo[2]);
  Set(r, rem[0], rem[1], rem[2]);
}

/// As `DividePortable`. Where the compiler has a 128-bit integer type its division is used
/// instead (one hardware division on 64-bit targets); both give the same results.
inline void Divide(Word q[3], Word r[3], const Word n[3], const Word d[3]) {
#if defined(__SIZEOF_INT128__)
  assert(!IsZero(d) && "division by zero magnitude");
  assert(q != r && "quotient and remainder need separate arrays");
  using Wider = unsigned __int128;
  const Wider a = (Wider{n[2]} << 64) | Low64(n);
  const Wider b = (Wider{d[2]} << 64) | Low64(d);
  Wider qq;
  if ((a >> 64) == 0) {
    // A dividend of 64 bits: the plain machine division is cheaper than the 128-bit routine.
    qq = (b >> 64) != 0 ? 0 : Wider{static_cast<Wide>(a) / static_cast<Wide>(b)};
  } else {
    qq = a / b;
  }
  const Wider rr = a - qq * b;
  SetLow64(q, static_cast<Wide>(qq), static_cast<Word>(qq >> 64));
  SetLow64(r, static_cast<Wide>(rr), static_cast<Word>(rr >> 64));
#else
  DividePortable(q, r, n, d);
#endif
}

/// a <<= bits; bits past bit 95 are lost, 96 or more leave 0.
inline void ShiftLeft(Word a[3], unsigned bits) {
  if (bits >= 96) {
    Set(a, 0, 0, 0);
    return;
  }
  const unsigned words = bits / 32;
  const unsigned b = bits % 32;
  Word out[3] = {0, 0, 0};
  for (int i = 2; i >= static_cast<int>(words); --i) {
    const int src = i - static_cast<int>(words);
    Wide v = Wide{a[src]} << b;
    if (src > 0) v |= Wide{a[src - 1]} << b >> 32;
    out[i] = static_cast<Word>(v);
  }
  Set(a, out[0], out[1], out[2]);
}

/// a >>= bits; 96 or more leave 0.
inline void ShiftRight(Word a[3], unsigned bits) {
  if (bits >= 96) {
    Set(a, 0, 0, 0);
    return;
  }
  const unsigned words = bits / 32;
  const unsigned b = bits % 32;
  Word out[3] = {0, 0, 0};
  for (int i = 0; i + static_cast<int>(words) < 3; ++i) {
    const int src = i + static_cast<int>(words);
    Wide v = Wide{a[src]} >> b;
    if (src < 2) v |= (Wide{a[src + 1]} << 32) >> b;
    out[i] = static_cast<Word>(v);
  }
  Set(a, out[0], out[1], out[2]);
}

}  // namespace OLAWords
