// Speed of the exact decimal type against plain 128-bit integer code doing the same work
// (96-bit magnitudes, sign and scale), and of its text form against 64-bit integer printing.
// Goal: within 2x of the baseline beside each case.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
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

// Each binary case runs on both sides from the same operands: T is OLAPrecisionInteger (the
// code measured) or Plain (the 128-bit baseline doing the same work), and the case's operation
// has a call for each.

// One operand list: magnitudes of up to `bits` bits from `seed`, negative at every `negativeEvery`
// position (0: never), at one scale.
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
  std::vector<T> out;
  for (std::size_t i = 0; i < kCount; ++i) {
    const int sign = side.negativeEvery != 0 && i % side.negativeEvery == 0 ? -1 : 1;
    out.push_back(Operand<T>(magnitudes[i], sign, side.scale));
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

// --- AddAssign: a at scale 2 plus b at scale 5, so a is scaled up by three places. ---

struct Add {
  OLAPrecisionInteger operator()(const OLAPrecisionInteger& a, const OLAPrecisionInteger& b) const {
    OLAPrecisionInteger r(a);
    r.AddAssign(b);
    return r;
  }
  Plain operator()(Plain a, const Plain& b) const {
    static const u128 pow10[4] = {1, 10, 100, 1000};
    if (a.scale < b.scale) {
      a.mag = (a.mag * pow10[b.scale - a.scale]) & kMask96;
      a.scale = b.scale;
    }
    u128 y = b.mag;
    if (b.scale < a.scale) y = (y * pow10[a.scale - b.scale]) & kMask96;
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
const bool kAddRegistered = RegisterPair<Add>("BM_AddAssign", {80, 1, 3, 2}, {80, 2, 2, 5});

// --- Times: two magnitudes of up to 64 bits, product modulo 2^96. ---

struct Multiply {
  OLAPrecisionInteger operator()(const OLAPrecisionInteger& a, const OLAPrecisionInteger& b) const {
    return a.Times(b);
  }
  Plain operator()(const Plain& a, const Plain& b) const {
    return {(a.mag * b.mag) & kMask96, a.sign == b.sign ? 1 : -1, a.scale + b.scale};
  }
};
const bool kTimesRegistered = RegisterPair<Multiply>("BM_Times", {64, 3, 0, 2}, {60, 4, 2, 3});

// --- DividedBy: a 90-bit dividend by a 40-bit divisor at equal scales. ---

struct Divide {
  OLAPrecisionInteger operator()(const OLAPrecisionInteger& a, const OLAPrecisionInteger& b) const {
    return a.DividedBy(b);
  }
  Plain operator()(const Plain& x, const Plain& y) const {
    return {x.mag / y.mag, x.sign == y.sign ? 1 : -1, x.scale > y.scale ? x.scale - y.scale : 0};
  }
};
const bool kDivideRegistered = RegisterPair<Divide>("BM_DividedBy", {90, 5, 0, 2}, {40, 6, 2, 2});

// --- ToText: amounts of up to 64 bits at scale 2 (the common case in documents), and full
// 96-bit magnitudes, against printing a 64-bit integer. ---

void ToTextCase(benchmark::State& state, unsigned bits) {
  const auto m = Magnitudes(bits, 7);
  std::vector<OLAPrecisionInteger> v;
  for (std::size_t i = 0; i < kCount; ++i) v.push_back(FromU128(m[i], i % 2 ? 1 : -1, 2));
  std::size_t i = 0;
  for (auto _ : state) {
    const char* text = v[i].ToText();
    benchmark::DoNotOptimize(text);
    i = (i + 1) % kCount;
  }
}
void BM_ToText_64Bit(benchmark::State& state) { ToTextCase(state, 64); }
void BM_ToText_96Bit(benchmark::State& state) { ToTextCase(state, 96); }
BENCHMARK(BM_ToText_64Bit);
BENCHMARK(BM_ToText_96Bit);

void BM_ToText_SnprintfBaseline(benchmark::State& state) {
  const auto m = Magnitudes(64, 7);
  char buffer[32];
  std::size_t i = 0;
  for (auto _ : state) {
    std::snprintf(buffer, sizeof buffer, "%llu", static_cast<unsigned long long>(m[i]));
    benchmark::DoNotOptimize(buffer);
    i = (i + 1) % kCount;
  }
}
BENCHMARK(BM_ToText_SnprintfBaseline);

void BM_ToText_ToCharsBaseline(benchmark::State& state) {
  const auto m = Magnitudes(64, 7);
  char buffer[32];
  std::size_t i = 0;
  for (auto _ : state) {
    auto res = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::uint64_t>(m[i]));
    *res.ptr = '\0';
    benchmark::DoNotOptimize(buffer);
    i = (i + 1) % kCount;
  }
}
BENCHMARK(BM_ToText_ToCharsBaseline);

// --- SetFromText: texts such as "-1,234,567.89" and 28-digit texts, against the same
// accumulation on a 128-bit integer. ---

std::vector<std::string> Texts() {
  std::mt19937_64 rng(8);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < kCount; ++i) {
    const unsigned digits = 4 + static_cast<unsigned>(rng() % 25);
    std::string t = i % 2 ? "-" : "";
    for (unsigned d = 0; d < digits; ++d) {
      if (d == digits - 2) t += '.';
      t += static_cast<char>('1' + rng() % 9);
    }
    out.push_back(t);
  }
  return out;
}

struct Read {
  bool operator()(const char* text, OLAPrecisionInteger& out) const { return out.SetFromText(text); }
  bool operator()(const char* text, Plain& out) const {
    out = Plain{0, 1, 0};
    bool ok = *text != '\0';
    bool point = false;
    int digits = 0;
    const char* start = text;
    for (const char* p = text; *p; ++p) {
      const char c = *p;
      if (c == ',') continue;
      if (c == '-' || c == '+') {
        if (c == '-') out.sign = -1;
        if (p != start) ok = false;
      } else if (c == '.') {
        if (point) ok = false;
        point = true;
        out.scale = 0;
        for (const char* q = p + 1; *q; ++q) ++out.scale;
      } else if (c >= '0' && c <= '9') {
        if (++digits > 28) return false;
        out.mag = out.mag * 10 + static_cast<unsigned>(c - '0');
      } else {
        ok = false;
      }
    }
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
