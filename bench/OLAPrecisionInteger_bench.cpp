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

// --- AddAssign: a at scale 2 plus b at scale 5, so a is scaled up by three places. ---

void BM_AddAssign(benchmark::State& state) {
  const auto am = Magnitudes(80, 1);
  const auto bm = Magnitudes(80, 2);
  std::vector<OLAPrecisionInteger> a, b;
  for (std::size_t i = 0; i < kCount; ++i) {
    a.push_back(FromU128(am[i], i % 3 ? 1 : -1, 2));
    b.push_back(FromU128(bm[i], i % 2 ? 1 : -1, 5));
  }
  std::size_t i = 0;
  for (auto _ : state) {
    OLAPrecisionInteger r(a[i]);
    r.AddAssign(b[i]);
    benchmark::DoNotOptimize(r);
    i = (i + 1) % kCount;
  }
}
BENCHMARK(BM_AddAssign);

Plain PlainAdd(Plain a, const Plain& b) {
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

void BM_AddAssign_Int128Baseline(benchmark::State& state) {
  const auto am = Magnitudes(80, 1);
  const auto bm = Magnitudes(80, 2);
  std::vector<Plain> a, b;
  for (std::size_t i = 0; i < kCount; ++i) {
    a.push_back({am[i], i % 3 ? 1 : -1, 2});
    b.push_back({bm[i], i % 2 ? 1 : -1, 5});
  }
  std::size_t i = 0;
  for (auto _ : state) {
    Plain r = PlainAdd(a[i], b[i]);
    benchmark::DoNotOptimize(r);
    i = (i + 1) % kCount;
  }
}
BENCHMARK(BM_AddAssign_Int128Baseline);

// --- Times: two magnitudes of up to 64 bits, product modulo 2^96. ---

void BM_Times(benchmark::State& state) {
  const auto am = Magnitudes(64, 3);
  const auto bm = Magnitudes(60, 4);
  std::vector<OLAPrecisionInteger> a, b;
  for (std::size_t i = 0; i < kCount; ++i) {
    a.push_back(FromU128(am[i], 1, 2));
    b.push_back(FromU128(bm[i], i % 2 ? 1 : -1, 3));
  }
  std::size_t i = 0;
  for (auto _ : state) {
    OLAPrecisionInteger r = a[i].Times(b[i]);
    benchmark::DoNotOptimize(r);
    i = (i + 1) % kCount;
  }
}
BENCHMARK(BM_Times);

void BM_Times_Int128Baseline(benchmark::State& state) {
  const auto am = Magnitudes(64, 3);
  const auto bm = Magnitudes(60, 4);
  std::vector<Plain> a, b;
  for (std::size_t i = 0; i < kCount; ++i) {
    a.push_back({am[i], 1, 2});
    b.push_back({bm[i], i % 2 ? 1 : -1, 3});
  }
  std::size_t i = 0;
  for (auto _ : state) {
    Plain r{(a[i].mag * b[i].mag) & kMask96, a[i].sign == b[i].sign ? 1 : -1, a[i].scale + b[i].scale};
    benchmark::DoNotOptimize(r);
    i = (i + 1) % kCount;
  }
}
BENCHMARK(BM_Times_Int128Baseline);

// --- DividedBy: a 90-bit dividend by a 40-bit divisor at equal scales. ---

void BM_DividedBy(benchmark::State& state) {
  const auto am = Magnitudes(90, 5);
  const auto bm = Magnitudes(40, 6);
  std::vector<OLAPrecisionInteger> a, b;
  for (std::size_t i = 0; i < kCount; ++i) {
    a.push_back(FromU128(am[i], 1, 2));
    b.push_back(FromU128(bm[i], i % 2 ? 1 : -1, 2));
  }
  std::size_t i = 0;
  for (auto _ : state) {
    OLAPrecisionInteger q = a[i].DividedBy(b[i]);
    benchmark::DoNotOptimize(q);
    i = (i + 1) % kCount;
  }
}
BENCHMARK(BM_DividedBy);

void BM_DividedBy_Int128Baseline(benchmark::State& state) {
  const auto am = Magnitudes(90, 5);
  const auto bm = Magnitudes(40, 6);
  std::vector<Plain> a, b;
  for (std::size_t i = 0; i < kCount; ++i) {
    a.push_back({am[i], 1, 2});
    b.push_back({bm[i], i % 2 ? 1 : -1, 2});
  }
  std::size_t i = 0;
  for (auto _ : state) {
    const Plain& x = a[i];
    const Plain& y = b[i];
    Plain q{x.mag / y.mag, x.sign == y.sign ? 1 : -1, x.scale > y.scale ? x.scale - y.scale : 0};
    benchmark::DoNotOptimize(q);
    i = (i + 1) % kCount;
  }
}
BENCHMARK(BM_DividedBy_Int128Baseline);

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

void BM_SetFromText(benchmark::State& state) {
  const auto texts = Texts();
  OLAPrecisionInteger v;
  std::size_t i = 0;
  for (auto _ : state) {
    bool ok = v.SetFromText(texts[i].c_str());
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(v);
    i = (i + 1) % kCount;
  }
}
BENCHMARK(BM_SetFromText);

bool PlainParse(const char* text, Plain& out) {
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

void BM_SetFromText_Int128Baseline(benchmark::State& state) {
  const auto texts = Texts();
  Plain v{};
  std::size_t i = 0;
  for (auto _ : state) {
    bool ok = PlainParse(texts[i].c_str(), v);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(v);
    i = (i + 1) % kCount;
  }
}
BENCHMARK(BM_SetFromText_Int128Baseline);

}  // namespace

BENCHMARK_MAIN();
