// Speed of the exact decimal type against plain 128-bit integer code doing the same work on
// the same representation (a 96-bit magnitude kept modulo 2^96, a sign and a decimal scale), and
// of its text forms against 128-bit code that reads and writes by the same rules.
// Goal: within 2x of the baseline beside each case.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ola/OLAPrecisionInteger.h"

namespace {

using u128 = unsigned __int128;
const u128 kMask96 = (u128{1} << 96) - 1;
constexpr std::size_t kCount = 1024;  // operands cycled through, so nothing folds to a constant

struct Plain {
  u128 mag;
  int sign;
  unsigned scale;
};

// Random magnitudes of `bits` bits (at most), a fixed seed for every run.
std::vector<u128> Magnitudes(unsigned bits, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<u128> out(kCount);
  for (u128& m : out) {
    m = ((u128{rng()} << 64) | rng()) & ((u128{1} << bits) - 1);
    if (m == 0) m = 1;
  }
  return out;
}

OLAPrecisionInteger FromU128(u128 m, int sign, unsigned scale) {
  return OLAPrecisionInteger::FromParts(static_cast<std::uint32_t>(m), static_cast<std::uint32_t>(m >> 32),
                                        static_cast<std::uint32_t>(m >> 64), static_cast<std::int16_t>(sign),
                                        static_cast<std::uint16_t>(scale));
}

// 10^k modulo 2^96 for k = 0..28: the baseline scales up with one 128-bit multiply.
struct Pow10Table {
  u128 v[29];
  Pow10Table() {
    v[0] = 1;
    for (int k = 1; k < 29; ++k) v[k] = (v[k - 1] * 10) & kMask96;
  }
};
const Pow10Table kPow10;

// Each binary case runs on both sides from the same operands: T is OLAPrecisionInteger (the
// code measured) or Plain (the 128-bit baseline doing the same work), and the case's operation
// has a call for each.

/// Scale of a Side whose operands each take a random scale 0-28, so that every gap from 0 to 28
/// places occurs and the scaled-up side changes from one operation to the next.
constexpr unsigned kRandomScale = ~0u;

// One operand list: magnitudes of up to `bits` bits from `seed`, negative at every `negativeEvery`
// position (0: never), at one scale or at kRandomScale.
struct Side {
  unsigned bits;
  std::uint64_t seed;
  std::size_t negativeEvery;
  unsigned scale;
};

template <class T>
T Operand(u128 magnitude, int sign, unsigned scale);
template <>
OLAPrecisionInteger Operand(u128 magnitude, int sign, unsigned scale) {
  return FromU128(magnitude, sign, scale);
}
template <>
Plain Operand(u128 magnitude, int sign, unsigned scale) {
  return {magnitude, sign, scale};
}

template <class T>
std::vector<T> Operands(const Side& side) {
  const auto magnitudes = Magnitudes(side.bits, side.seed);
  std::mt19937_64 scales(side.seed + 100);
  std::vector<T> out;
  for (std::size_t i = 0; i < kCount; ++i) {
    const int sign = side.negativeEvery != 0 && i % side.negativeEvery == 0 ? -1 : 1;
    const unsigned scale = side.scale == kRandomScale ? static_cast<unsigned>(scales() % 29) : side.scale;
    out.push_back(Operand<T>(magnitudes[i], sign, scale));
  }
  return out;
}

template <class T, class Op>
void Binary(benchmark::State& state, const Side& left, const Side& right) {
  const std::vector<T> a = Operands<T>(left);
  const std::vector<T> b = Operands<T>(right);
  const Op op{};
  std::size_t i = 0;
  for (auto _ : state) {
    T r = op(a[i], b[i]);
    benchmark::DoNotOptimize(r);
    i = (i + 1) % kCount;
  }
}

// Registers `name` (the decimal type) and `name`_Int128Baseline (the baseline) for one case.
template <class Op>
bool RegisterPair(const std::string& name, const Side& left, const Side& right) {
  benchmark::RegisterBenchmark(name.c_str(),
                               [=](benchmark::State& state) { Binary<OLAPrecisionInteger, Op>(state, left, right); });
  benchmark::RegisterBenchmark((name + "_Int128Baseline").c_str(),
                               [=](benchmark::State& state) { Binary<Plain, Op>(state, left, right); });
  return true;
}

// --- AddAssign: 80-bit magnitudes, mixed signs, scales 0-28 on each side. Both sides scale the
// lower-scaled operand up (modulo 2^96), add or subtract by sign, keep the larger scale and
// make a zero result positive. ---

struct Add {
  OLAPrecisionInteger operator()(const OLAPrecisionInteger& a, const OLAPrecisionInteger& b) const {
    OLAPrecisionInteger r(a);
    r.AddAssign(b);
    return r;
  }
  Plain operator()(Plain a, const Plain& b) const {
    u128 y = b.mag;
    if (a.scale < b.scale) {
      a.mag = (a.mag * kPow10.v[b.scale - a.scale]) & kMask96;
      a.scale = b.scale;
    } else if (b.scale < a.scale) {
      y = (y * kPow10.v[a.scale - b.scale]) & kMask96;
    }
    if (a.sign == b.sign) {
      a.mag = (a.mag + y) & kMask96;
    } else if (a.mag < y) {
      a.mag = y - a.mag;
      a.sign = b.sign;
    } else {
      a.mag -= y;
    }
    if (a.mag == 0) a.sign = 1;
    return a;
  }
};
const bool kAddRegistered = RegisterPair<Add>("BM_AddAssign", {80, 1, 3, kRandomScale}, {80, 2, 2, kRandomScale});

// --- Times: two magnitudes of up to 64 bits, product modulo 2^96 at the sum of the scales. ---

struct Multiply {
  OLAPrecisionInteger operator()(const OLAPrecisionInteger& a, const OLAPrecisionInteger& b) const {
    return a.Times(b);
  }
  Plain operator()(const Plain& a, const Plain& b) const {
    return {(a.mag * b.mag) & kMask96, a.sign == b.sign ? 1 : -1, a.scale + b.scale};
  }
};
const bool kTimesRegistered = RegisterPair<Multiply>("BM_Times", {64, 3, 0, kRandomScale}, {60, 4, 2, kRandomScale});

// --- DividedBy: a 90-bit dividend by a 40-bit divisor, scales 0-28 on each side. Both sides
// hand back the dividend for a zero operand, scale a dividend with fewer places up to the
// divisor's (modulo 2^96), divide, and give the quotient the scale difference (0 when
// negative). ---

struct Divide {
  OLAPrecisionInteger operator()(const OLAPrecisionInteger& a, const OLAPrecisionInteger& b) const {
    return a.DividedBy(b);
  }
  Plain operator()(const Plain& x, const Plain& y) const {
    if (x.mag == 0 || y.mag == 0) return x;
    u128 n = x.mag;
    if (x.scale < y.scale) n = (n * kPow10.v[y.scale - x.scale]) & kMask96;
    return {n / y.mag, x.sign == y.sign ? 1 : -1, x.scale > y.scale ? x.scale - y.scale : 0};
  }
};
const bool kDivideRegistered = RegisterPair<Divide>("BM_DividedBy", {90, 5, 0, kRandomScale}, {40, 6, 2, kRandomScale});

// --- ToText: amounts of up to 64 bits at scale 2 (the common case in documents), and full
// 96-bit magnitudes at scales 0-28, one value in eight ending in zeros. Both sides write the
// sign, the digits with the point at the scale, no "0" before a leading point, and drop
// trailing zeros and then a bare point ("-.05", "1234.5", "-0" for a negative zero), into a
// buffer kept from one call to the next. ---

// All the digits of m (below 2^96 < 10^29) ending at `end`; returns the first. The part above
// 10^19 and the 19 digits below it each go through std::to_chars.
char* PlainDigits(char* end, u128 m) {
  constexpr std::uint64_t k1e19 = 10000000000000000000ull;
  char tmp[24];
  if ((m >> 64) == 0) {
    const auto r = std::to_chars(tmp, tmp + sizeof tmp, static_cast<std::uint64_t>(m));
    const auto n = static_cast<std::size_t>(r.ptr - tmp);
    std::memcpy(end - n, tmp, n);
    return end - n;
  }
  auto r = std::to_chars(tmp, tmp + sizeof tmp, static_cast<std::uint64_t>(m % k1e19));
  auto n = static_cast<std::size_t>(r.ptr - tmp);
  std::memset(end - 19, '0', 19 - n);
  std::memcpy(end - n, tmp, n);
  r = std::to_chars(tmp, tmp + sizeof tmp, static_cast<std::uint64_t>(m / k1e19));
  n = static_cast<std::size_t>(r.ptr - tmp);
  std::memcpy(end - 19 - n, tmp, n);
  return end - 19 - n;
}

struct Write {
  const char* operator()(const OLAPrecisionInteger& v, char*) const { return v.ToText(); }
  const char* operator()(const Plain& v, char* buffer) const {
    char* out = buffer;
    if (v.scale > 29) {
      std::memcpy(out, "0", 2);
      return buffer;
    }
    if (v.sign < 0) *out++ = '-';
    if (v.mag == 0) {
      std::memcpy(out, "0", 2);
      return buffer;
    }
    char scratch[32];
    char* const end = scratch + sizeof scratch;
    const char* first = PlainDigits(end, v.mag);
    const auto count = static_cast<std::size_t>(end - first);
    if (v.scale == 0) {
      std::memcpy(out, first, count);
      out[count] = '\0';
      return buffer;
    }
    if (count <= v.scale) {
      *out++ = '.';
      std::memset(out, '0', v.scale - count);
      out += v.scale - count;
      std::memcpy(out, first, count);
      out += count;
    } else {
      const std::size_t whole = count - v.scale;
      std::memcpy(out, first, whole);
      out += whole;
      *out++ = '.';
      std::memcpy(out, first + whole, v.scale);
      out += v.scale;
    }
    while (out[-1] == '0') --out;
    if (out[-1] == '.') --out;
    *out = '\0';
    return buffer;
  }
};

// Makes the value end in three zeros, on both sides alike.
void EndInZeros(Plain& v) { v.mag = v.mag / 1000 * 1000; }
void EndInZeros(OLAPrecisionInteger& v) {
  const u128 m = u128{v.GetLowWord()} | u128{v.GetMiddleWord()} << 32 | u128{v.GetHighWord()} << 64;
  v = FromU128(m / 1000 * 1000, v.GetSign(), v.GetScale());
}

template <class T>
void WriteTexts(benchmark::State& state, const Side& side) {
  std::vector<T> v = Operands<T>(side);
  // Every eighth value ends in zeros, so the trailing-zero rule has work to do.
  for (std::size_t i = 0; i < v.size(); i += 8) EndInZeros(v[i]);
  char buffer[OLAPrecisionInteger::kTextBufferSize];
  const Write write{};
  std::size_t i = 0;
  for (auto _ : state) {
    const char* text = write(v[i], buffer);
    benchmark::DoNotOptimize(text);
    benchmark::ClobberMemory();
    i = (i + 1) % kCount;
  }
}
const Side kAmounts{64, 7, 2, 2};
const Side kWide{96, 7, 2, kRandomScale};
void BM_ToText_64BitScale2(benchmark::State& state) { WriteTexts<OLAPrecisionInteger>(state, kAmounts); }
void BM_ToText_64BitScale2_Int128Baseline(benchmark::State& state) { WriteTexts<Plain>(state, kAmounts); }
void BM_ToText_96BitScales0to28(benchmark::State& state) { WriteTexts<OLAPrecisionInteger>(state, kWide); }
void BM_ToText_96BitScales0to28_Int128Baseline(benchmark::State& state) { WriteTexts<Plain>(state, kWide); }
BENCHMARK(BM_ToText_64BitScale2);
BENCHMARK(BM_ToText_64BitScale2_Int128Baseline);
BENCHMARK(BM_ToText_96BitScales0to28);
BENCHMARK(BM_ToText_96BitScales0to28_Int128Baseline);

// --- SetFromText: texts such as "-1,234,567.89" with 4 to 28 digits. Both sides take the
// length first, ignore commas, accept a sign only in front, count every character after the
// one point as a place, stop at a 29th digit, refuse anything else, and check the scale; both
// gather the first 19 digits in a 64-bit word. ---

std::vector<std::string> Texts() {
  std::mt19937_64 rng(8);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < kCount; ++i) {
    const unsigned digits = 4 + static_cast<unsigned>(rng() % 25);
    const unsigned places = static_cast<unsigned>(rng() % (digits < 8 ? digits : 8));
    std::string t = i % 2 ? "-" : "";
    for (unsigned d = 0; d < digits; ++d) {
      const unsigned left = digits - d;  // digits still to come, this one included
      if (left == places && places != 0) t += '.';
      if (left > places && (left - places) % 3 == 0 && d != 0 && i % 4 == 0) t += ',';
      t += static_cast<char>('0' + rng() % 10);
    }
    out.push_back(t);
  }
  return out;
}

struct Read {
  bool operator()(const char* text, OLAPrecisionInteger& out) const { return out.SetFromText(text); }
  bool operator()(const char* text, Plain& out) const {
    out = Plain{0, 1, 0};
    if (text == nullptr || *text == '\0') return false;
    const std::size_t length = std::strlen(text);
    bool ok = true;
    bool point = false;
    int digits = 0;
    std::size_t scale = 0;
    std::uint64_t head = 0;
    for (std::size_t i = 0; i < length; ++i) {
      const char c = text[i];
      if (c == ',') continue;
      if (c == '-' || c == '+') {
        if (c == '-') out.sign = -1;
        if (i != 0) ok = false;
      } else if (c == '.') {
        if (point) {
          ok = false;
        } else {
          point = true;
          scale = length - i - 1;
        }
      } else if (c >= '0' && c <= '9') {
        if (++digits > 28) {
          ok = false;
          break;
        }
        if (digits <= 19) {
          head = head * 10 + static_cast<unsigned>(c - '0');
          if (digits == 19) out.mag = head;
        } else {
          out.mag = out.mag * 10 + static_cast<unsigned>(c - '0');
        }
      } else {
        ok = false;
      }
    }
    if (digits < 19) out.mag = head;
    out.scale = scale > 0xFFFF ? 0xFFFF : static_cast<unsigned>(scale);
    return ok && out.scale <= 29;
  }
};

// Reads the same texts on both sides into one value.
template <class T>
void ReadTexts(benchmark::State& state) {
  const auto texts = Texts();
  const Read read{};
  T v{};
  std::size_t i = 0;
  for (auto _ : state) {
    bool ok = read(texts[i].c_str(), v);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(v);
    i = (i + 1) % kCount;
  }
}
void BM_SetFromText(benchmark::State& state) { ReadTexts<OLAPrecisionInteger>(state); }
void BM_SetFromText_Int128Baseline(benchmark::State& state) { ReadTexts<Plain>(state); }
BENCHMARK(BM_SetFromText);
BENCHMARK(BM_SetFromText_Int128Baseline);

}  // namespace

BENCHMARK_MAIN();
