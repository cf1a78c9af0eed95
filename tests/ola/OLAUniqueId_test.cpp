// MakeUniqueId: layout, timestamp, clock sequence, node, and distinctness under bursts and a
// clock that goes back. The clock is replaced through CrtSetTimeSource, so nothing sleeps.

#include "ola/OLAUniqueId.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/Crt.h"
#include "tests/ola/UniqueIdBytes.h"

namespace {

using unique_id_test::HexValue;
using unique_id_test::IdBytes;
using unique_id_test::IdBytesHash;
using unique_id_test::ToBytes;

std::int64_t g_now = 0;
std::int64_t FixedClock() { return g_now; }

class UniqueIdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetUniqueIdGenerator();
    SetClock(1715094000);  // 2024-05-07 15:00:00 UTC
  }
  void TearDown() override {
    CrtSetTimeSource(nullptr);
    ResetUniqueIdGenerator();
  }
  static void SetClock(std::int64_t t) {
    g_now = t;
    CrtSetTimeSource(&FixedClock);
  }
  static std::string Make() {
    char id[kUniqueIdSize];
    std::memset(id, 'z', sizeof id);
    EXPECT_EQ(MakeUniqueId(id), 1);
    return std::string(id, strnlen(id, sizeof id));
  }
};

std::uint64_t Group(const std::string& id, std::size_t at, std::size_t digits) {
  return std::stoull(id.substr(at, digits), nullptr, 16);
}

// The 60-bit timestamp the identifier carries.
std::uint64_t Timestamp(const std::string& id) {
  return Group(id, 0, 8) | (Group(id, 9, 4) << 32) | ((Group(id, 14, 4) & 0x0FFF) << 48);
}

}  // namespace

// Catches a wrong group width, a missing dash or terminator, lower-case digits, or lost
// version/variant bits.
TEST_F(UniqueIdTest, LayoutVersionAndVariant) {
  for (std::int64_t t : {0LL, 1LL, 1715094000LL, 2147483647LL, -1LL}) {
    SetClock(t);
    for (int i = 0; i < 3; ++i) {
      const std::string id = Make();
      ASSERT_EQ(id.size(), 36u) << id;
      for (std::size_t k = 0; k < id.size(); ++k) {
        if (k == 8 || k == 13 || k == 18 || k == 23) {
          EXPECT_EQ(id[k], '-') << id;
        } else {
          EXPECT_GE(HexValue(id[k]), 0) << id << " at " << k;
        }
      }
      EXPECT_EQ(id[14], '1') << "version 1: " << id;
      EXPECT_NE(std::string("89AB").find(id[19]), std::string::npos) << "variant 10: " << id;
    }
  }
  EXPECT_EQ(MakeUniqueId(nullptr), 0);
}

// Catches a wrong epoch, a missing factor of ten, or the time groups taken from the wrong bits:
// the epoch is 25 December 1652, 115788 days before 1970.
TEST_F(UniqueIdTest, TimestampCountsTenthsOfMillisecondsFromTheEpoch) {
  for (std::int64_t t : {1715094000LL, 1LL, 2147483647LL}) {
    ResetUniqueIdGenerator();
    SetClock(t);
    const std::uint64_t expected = static_cast<std::uint64_t>(t + 115788LL * 86400) * 10000;
    const std::string id = Make();
    EXPECT_EQ(Timestamp(id), expected) << id;
  }
  ResetUniqueIdGenerator();
  SetClock(1715094000);
  EXPECT_EQ(Make().substr(0, 19), "D5F0CF00-6A95-1000-");
}

// Catches a counter that does not step within a second, or that is not reset by a new second.
TEST_F(UniqueIdTest, OrderedWithinASecond) {
  std::uint64_t previous = Timestamp(Make());
  for (int i = 0; i < 50; ++i) {
    const std::string id = Make();
    EXPECT_EQ(Timestamp(id), previous + 1) << id;
    previous = Timestamp(id);
  }
  SetClock(1715094001);
  EXPECT_EQ(Timestamp(Make()), static_cast<std::uint64_t>(1715094001LL + 10004083200LL) * 10000);
}

// Catches accessors that store more than 14 bits, or a node that does not stick.
TEST_F(UniqueIdTest, ClockSequenceAndNodeAccessors) {
  SetClockSequence(0x7FFF);
  EXPECT_EQ(GetClockSequence(), 0x3FFF);
  SetNode(0x1234, 0x89ABCDEF);
  std::uint16_t low = 0;
  std::uint32_t high = 0;
  GetNode(&low, &high);
  EXPECT_EQ(low, 0x1234);
  EXPECT_EQ(high, 0x89ABCDEFu);
  for (int i = 0; i < 3; ++i) {
    const std::string id = Make();
    EXPECT_EQ(id.substr(19, 4), "BFFF") << id;
    EXPECT_EQ(id.substr(24), "89ABCDEF1234") << id;
  }
  // One destination missing: nothing is written.
  std::uint16_t untouchedLow = 7;
  std::uint32_t untouchedHigh = 7;
  GetNode(&untouchedLow, nullptr);
  GetNode(nullptr, &untouchedHigh);
  EXPECT_EQ(untouchedLow, 7);
  EXPECT_EQ(untouchedHigh, 7u);
}

// Catches a node chosen afresh per identifier, or one without its marker bit.
TEST_F(UniqueIdTest, NodeIsChosenOnceWithMarkerBit) {
  const std::string first = Make();
  std::uint16_t low = 0;
  std::uint32_t high = 0;
  GetNode(&low, &high);
  EXPECT_NE(high & 0x80000000u, 0u);
  SetClock(1715099999);
  EXPECT_EQ(Make().substr(24), first.substr(24));
  EXPECT_NE(GetClockSequence(), 0) << "the first identifier chooses a clock sequence";
}

namespace {
// A random source that hands out consecutive bytes from a start, or fails.
unsigned char g_nextRandom = 0;
bool g_randomFails = false;
bool CountingRandom(void* buffer, std::size_t size) {
  if (g_randomFails) return false;
  auto* bytes = static_cast<unsigned char*>(buffer);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = g_nextRandom++;
  return true;
}
}  // namespace

// Catches a clock sequence or node seeded from anything but the random source (addresses and the
// time repeat across processes, and the generator seeded with 0 always gives node low 0x0026),
// the marker bit or the 14-bit mask lost on the way, and no identifier at all when the source
// fails.
TEST_F(UniqueIdTest, SequenceAndNodeComeFromTheRandomSource) {
  CrtSetRandomSource(&CountingRandom);
  g_nextRandom = 0x71;
  g_randomFails = false;
  const std::string id = Make();
  // Little-endian draws: sequence 0x7271 masked to 14 bits, plus one; node high 0x76757473 with
  // the marker bit; node low 0x7877.
  EXPECT_EQ(id.substr(19), "B272-F67574737877") << id;

  ResetUniqueIdGenerator();
  g_randomFails = true;
  const std::string fallback = Make();
  EXPECT_EQ(fallback.size(), 36u);
  std::uint16_t low = 0;
  std::uint32_t high = 0;
  GetNode(&low, &high);
  EXPECT_NE(high & 0x80000000u, 0u) << fallback;
  EXPECT_NE(GetClockSequence(), 0) << fallback;
  CrtSetRandomSource(nullptr);
}

// Catches a clock going back that is not noticed, and the 14-bit wrap of the sequence.
TEST_F(UniqueIdTest, ClockGoingBackAdvancesTheSequence) {
  SetClockSequence(0x1000);
  Make();
  EXPECT_EQ(GetClockSequence(), 0x1000);
  SetClock(1715093999);
  const std::string back = Make();
  EXPECT_EQ(GetClockSequence(), 0x1001);
  EXPECT_EQ(back.substr(19, 4), "9001") << back;
  SetClock(1715094000);
  Make();
  EXPECT_EQ(GetClockSequence(), 0x1001) << "a clock going forward keeps the sequence";

  SetClockSequence(0x3FFF);
  SetClock(1715090000);
  EXPECT_EQ(Make().substr(19, 4), "8000");
  EXPECT_EQ(GetClockSequence(), 0);
}

// Catches the two ways the timestamp alone repeats: a burst of more than 9,999 identifiers in
// one second runs into the next second's values, and a clock swinging back and forth wraps the
// 14-bit sequence back to values already paired with those timestamps.
TEST_F(UniqueIdTest, NoRepeatAfterLongBurstsOrAClockThatGoesBack) {
  std::unordered_set<IdBytes, IdBytesHash> seen;
  char id[kUniqueIdSize];
  const auto add = [&](const char* label) {
    ASSERT_EQ(MakeUniqueId(id), 1);
    ASSERT_TRUE(seen.insert(ToBytes(id)).second) << label << ": " << id << " handed out twice";
  };
  for (int i = 0; i < 10005; ++i) add("burst");
  SetClock(1715094001);
  for (int i = 0; i < 10; ++i) add("next second");
  for (int i = 0; i < 40000; ++i) {
    SetClock(i % 2 == 0 ? 1715094000 : 1715094001);
    add("swinging clock");
  }
}

// Catches any repeat in a real burst on the system clock.
TEST_F(UniqueIdTest, MillionInABurstAreDistinct) {
  CrtSetTimeSource(nullptr);
  constexpr int kCount = 1000000;
  std::unordered_set<IdBytes, IdBytesHash> seen;
  seen.reserve(kCount);
  char id[kUniqueIdSize];
  for (int i = 0; i < kCount; ++i) {
    MakeUniqueId(id);
    if (!seen.insert(ToBytes(id)).second) {
      FAIL() << "identifier " << i << " repeats an earlier one: " << id;
    }
  }
}
