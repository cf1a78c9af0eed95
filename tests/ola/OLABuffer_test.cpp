#include "ola/OLABuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ola/OLAHeap.h"

namespace {

// A buffer with a small limit, so the limit paths run without gigabytes of storage. The
// constructor still sees the full limit (a virtual call made during construction).
class LimitedBuffer : public OLABuffer {
 public:
  LimitedBuffer(std::uint32_t initialSize, std::uint32_t growthStep, std::uint32_t limit)
      : OLABuffer(initialSize, growthStep), m_limit(limit) {}
  std::uint32_t MaxSize() const override { return m_limit; }

 private:
  std::uint32_t m_limit;
};

std::string Contents(const OLABuffer& buffer) {
  if (buffer.GetData() == nullptr) return std::string();
  return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetLength());
}

}  // namespace

// Catches a first block of the wrong size or a lost default growth step.
TEST(OLABufferTest, ConstructionSizesTheFirstBlock) {
  struct Case {
    std::uint32_t initialSize, growthStep;
    std::uint32_t capacity;           // right after construction
    std::uint32_t capacityAfterFill;  // after appending `capacity` bytes
  };
  const Case cases[] = {
      {0, 0, 512, 1024},   // default step 512, used for the first block too
      {0, 100, 100, 200},  // step also sizes the first block
      {8, 100, 8, 108},    // first block exact, later steps of 100
      {4096, 4096, 4096, 8192},
  };
  for (const Case& c : cases) {
    OLABuffer buffer(c.initialSize, c.growthStep);
    EXPECT_EQ(buffer.GetCapacity(), c.capacity) << c.initialSize << "/" << c.growthStep;
    EXPECT_EQ(buffer.GetLength(), 0u);
    EXPECT_EQ(buffer.GetPosition(), 0u);
    EXPECT_NE(buffer.GetData(), nullptr);
    const std::vector<unsigned char> bytes(c.capacity, 'a');
    EXPECT_EQ(buffer.Append(bytes.data(), c.capacity), 0);
    EXPECT_EQ(buffer.GetCapacity(), c.capacityAfterFill) << c.initialSize << "/" << c.growthStep;
    EXPECT_EQ(buffer.GetLength(), c.capacity);
  }
  EXPECT_EQ(OLABuffer().MaxSize(), 4000000000u);
}

// Catches growth on the wrong condition: with step 0 the end may not reach the capacity, and
// the exact growth must still give what an append needs.
TEST(OLABufferTest, GrowthStepZeroGrowsExactlyAndCannotFillTheLastByte) {
  OLABuffer buffer(10, 0);
  EXPECT_EQ(buffer.Append("123456789", 9), 0);
  EXPECT_EQ(buffer.AppendByte('0'), OLABuffer::kPastLimit) << "growth by 0 bytes is asked for";
  EXPECT_EQ(buffer.GetLength(), 9u);
  EXPECT_EQ(buffer.GetCapacity(), 10u);

  EXPECT_EQ(buffer.Append("abcdef", 6), 0) << "end 15 past the capacity grows by exactly 5";
  EXPECT_EQ(buffer.GetCapacity(), 15u);
  EXPECT_EQ(Contents(buffer), "123456789abcdef");

  EXPECT_EQ(buffer.Grow(0), 0u);
  EXPECT_EQ(buffer.Grow(3), 3u);
  EXPECT_EQ(buffer.GetCapacity(), 18u);
}

// Catches a failed growth that loses the bytes, frees the storage, or reports the wrong code.
TEST(OLABufferTest, ExhaustedHeapFailsTheAppendAndKeepsTheOldStorage) {
  struct Case {
    std::uint32_t growthStep;
    int expected;
  };
  for (const Case& c : {Case{4, OLABuffer::kCannotGrow}, Case{0, OLABuffer::kPastLimit}}) {
    OLABuffer buffer(4, c.growthStep);
    ASSERT_EQ(buffer.Append("ab", 2), 0);
    {
      OLAHeap::ScopedFailure noMoreHeap;
      EXPECT_EQ(buffer.Append("cdef", 4), c.expected) << "step " << c.growthStep;
      EXPECT_EQ(buffer.Reserve(100), OLABuffer::kCannotGrow);
      EXPECT_EQ(buffer.Grow(10), 0u);
    }
    EXPECT_EQ(buffer.GetCapacity(), 4u);
    EXPECT_EQ(buffer.GetLength(), 2u);
    EXPECT_EQ(buffer.GetPosition(), 2u);
    EXPECT_EQ(Contents(buffer), "ab") << "old bytes must survive the failed growth";
    EXPECT_EQ(buffer.Append("cdef", 4), 0) << "usable again once the heap is back";
    EXPECT_EQ(Contents(buffer), "abcdef");
  }
}

// Catches reads, writes or copies through storage that never came (the constructor's
// allocation failed).
TEST(OLABufferTest, BufferWithoutStorageAnswersWithoutTouchingMemory) {
  OLAHeap::FailAfter(0);
  OLABuffer buffer(16, 16);
  OLABuffer other(16, 16);
  EXPECT_EQ(buffer.GetData(), nullptr);
  EXPECT_EQ(buffer.GetCapacity(), 0u);
  EXPECT_EQ(buffer.AppendText("x"), OLABuffer::kCannotGrow);
  unsigned char byte = 0;
  EXPECT_EQ(buffer.ReadByte(&byte), OLABuffer::kPastLimit);
  buffer.Wipe(0);
  EXPECT_FALSE(buffer.Equals(other));
  EXPECT_FALSE(buffer.Equals(buffer));
  EXPECT_EQ(buffer.CopyTo(other, 0, 0), OLABuffer::kNoStorage);
  OLAHeap::Reset();

  OLABuffer withStorage(16, 16);
  withStorage.AppendText("abc");
  EXPECT_EQ(withStorage.CopyTo(buffer, 0, 0), 0) << "the destination gets storage by Reserve";
  EXPECT_EQ(Contents(buffer), "abc");
}

// Catches the limit test: an end at or past MaxSize fails whole, and growth stops at the cap.
TEST(OLABufferTest, LimitStopsGrowthAndAppends) {
  LimitedBuffer buffer(16, 16, 64);
  const std::vector<unsigned char> bytes(64, 'b');
  EXPECT_EQ(buffer.Append(bytes.data(), 63), 0);
  EXPECT_EQ(buffer.GetCapacity(), 63u);
  EXPECT_EQ(buffer.AppendByte('c'), OLABuffer::kPastLimit) << "end 64 reaches the limit";
  EXPECT_EQ(buffer.GetLength(), 63u);
  EXPECT_EQ(buffer.Grow(1), 1u) << "a step of 16 is cut to the limit";
  EXPECT_EQ(buffer.GetCapacity(), 64u);
  EXPECT_EQ(buffer.Grow(1), 0u) << "at the limit";

  LimitedBuffer nearLimit(16, 40, 50);
  EXPECT_EQ(nearLimit.Grow(0), 34u) << "a step past the limit is cut to it";
  LimitedBuffer tooLittleRoom(16, 0, 50);
  EXPECT_EQ(tooLittleRoom.Grow(40), 0u) << "less room left than asked for";
  EXPECT_EQ(tooLittleRoom.GetCapacity(), 16u);
}

// Catches 32-bit wrap-around of position plus count: such a request must be refused before a
// single byte is read or written (ASan reports the overrun otherwise).
TEST(OLABufferTest, PositionPlusCountThatWrapsIsRefused) {
  OLABuffer buffer(16, 16);
  const char source[4] = {'a', 'b', 'c', 'd'};
  ASSERT_EQ(buffer.Append(source, 4), 0);
  ASSERT_TRUE(buffer.SetPosition(2));
  EXPECT_EQ(buffer.Append(source, 0xFFFFFFFFu), OLABuffer::kPastLimit);
  EXPECT_EQ(buffer.Append(source, 0xFFFFFFFEu), OLABuffer::kPastLimit);
  char destination[4] = {};
  EXPECT_EQ(buffer.Read(destination, 0xFFFFFFFFu), OLABuffer::kPastLimit);
  OLABuffer target(16, 16);
  EXPECT_EQ(buffer.CopyTo(target, 1, 0xFFFFFFFFu), OLABuffer::kPastLimit);
  EXPECT_EQ(buffer.CopyTo(target, 0xFFFFFFFFu, 2), OLABuffer::kPastLimit);
  EXPECT_EQ(buffer.CopyTo(target, 5, 0), OLABuffer::kPastLimit) << "offset past the length";
  EXPECT_EQ(buffer.GetPosition(), 2u);
  EXPECT_EQ(Contents(buffer), "abcd");
  EXPECT_EQ(target.GetLength(), 0u);
}

// Catches appends that ignore the cursor: writing before the length overwrites and cuts it.
TEST(OLABufferTest, AppendWritesAtThePositionAndSetsTheLength) {
  OLABuffer buffer(64, 64);
  EXPECT_EQ(buffer.AppendText("hello world"), 0);
  ASSERT_TRUE(buffer.SetPosition(6));
  EXPECT_EQ(buffer.AppendText("W"), 0);
  EXPECT_EQ(buffer.GetLength(), 7u);
  EXPECT_EQ(buffer.GetPosition(), 7u);
  EXPECT_EQ(Contents(buffer), "hello W");

  const std::uint32_t capacity = buffer.GetCapacity();
  EXPECT_EQ(buffer.AppendText(""), 0);
  EXPECT_EQ(buffer.AppendText(nullptr), 0);
  EXPECT_EQ(buffer.GetLength(), 7u);
  EXPECT_EQ(buffer.GetCapacity(), capacity);

  EXPECT_EQ(buffer.AppendCounted("xyz", 0x10002u), 0) << "only the low 16 bits count";
  EXPECT_EQ(Contents(buffer), "hello Wxy");
  EXPECT_EQ(buffer.AppendCounted("xyz", 0x10000u), 0);
  EXPECT_EQ(buffer.GetLength(), 9u);
}

// Catches pieces of the wrong size, a lost remainder, or a failure that does not stop the run.
TEST(OLABufferTest, AppendLargeFeedsPiecesOf16384) {
  std::vector<unsigned char> input(40000);
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<unsigned char>(i * 7);

  OLABuffer buffer(4096, 4096);
  EXPECT_EQ(buffer.AppendLarge(input.data(), 40000), 0);
  ASSERT_EQ(buffer.GetLength(), 40000u);
  EXPECT_EQ(std::memcmp(buffer.GetData(), input.data(), input.size()), 0);
  EXPECT_EQ(buffer.AppendLarge(input.data(), 0), 0);
  EXPECT_EQ(buffer.GetLength(), 40000u);

  struct Case {
    std::uint32_t count;
    std::uint32_t limit;
    int result;
    std::uint32_t length;
  };
  const Case cases[] = {
      {20000, 20000, OLABuffer::kPastLimit, 16384},  // the remainder passes the limit
      {20000, 10000, OLABuffer::kPastLimit, 0},      // the small remainder must not follow
      {16384, 16385, 0, 16384},                      // exactly one piece, no empty remainder
      {32768, 32800, 0, 32768},
      {40000, 36000, OLABuffer::kPastLimit, 32768},
  };
  for (const Case& c : cases) {
    LimitedBuffer limited(512, 512, c.limit);
    EXPECT_EQ(limited.AppendLarge(input.data(), c.count), c.result) << c.count << "/" << c.limit;
    EXPECT_EQ(limited.GetLength(), c.length) << c.count << "/" << c.limit;
  }
}

// Catches reads past the valid data, a moved cursor after a refused read, and a wrong up-to
// count.
TEST(OLABufferTest, ReadsStopAtTheLength) {
  OLABuffer buffer(16, 16);
  ASSERT_EQ(buffer.AppendText("abcdef"), 0);
  unsigned char byte = 0;
  char out[16] = {};
  std::uint16_t count = 99;

  EXPECT_EQ(buffer.ReadByte(&byte), OLABuffer::kPastLimit) << "position equals the length";
  EXPECT_EQ(buffer.ReadUpTo(out, &count, 4), OLABuffer::kPastLimit);
  EXPECT_EQ(count, 99) << "nothing stored on failure";

  ASSERT_TRUE(buffer.SetPosition(0));
  EXPECT_EQ(buffer.ReadByte(&byte), 0);
  EXPECT_EQ(byte, 'a');
  EXPECT_EQ(buffer.Read(out, 2), 0);
  EXPECT_EQ(std::string(out, 2), "bc");
  EXPECT_EQ(buffer.Read(out, 4), OLABuffer::kPastLimit) << "3 bytes left";
  EXPECT_EQ(buffer.GetPosition(), 3u);
  EXPECT_EQ(buffer.ReadCounted(out, 0x10001u), 0);
  EXPECT_EQ(out[0], 'd');

  struct Case {
    std::uint32_t position, most;
    std::uint16_t count;
  };
  const Case cases[] = {{0, 4, 4}, {4, 10, 2}, {0, 0x10003u, 3}, {0, 0x10000u, 0}, {5, 1, 1}};
  for (const Case& c : cases) {
    ASSERT_TRUE(buffer.SetPosition(c.position));
    count = 99;
    EXPECT_EQ(buffer.ReadUpTo(out, &count, c.most), 0) << c.position << "/" << c.most;
    EXPECT_EQ(count, c.count) << c.position << "/" << c.most;
    EXPECT_EQ(std::string(out, count), std::string("abcdef").substr(c.position, c.count));
    EXPECT_EQ(buffer.GetPosition(), c.position + c.count);
  }
}

// Catches a reset that does not zero the written bytes or does not restart the document.
TEST(OLABufferTest, WipeResetsForTheNextDocument) {
  OLABuffer buffer(16, 16);
  ASSERT_EQ(buffer.AppendText("abc"), 0);
  buffer.Wipe(0);
  EXPECT_EQ(buffer.GetLength(), 3u);
  EXPECT_EQ(buffer.GetPosition(), 0u);
  EXPECT_EQ(Contents(buffer), std::string(3, '\0'));
  EXPECT_EQ(buffer.AppendText("x"), 0);
  EXPECT_EQ(buffer.GetLength(), 1u);
  EXPECT_EQ(Contents(buffer), "x");

  ASSERT_EQ(buffer.AppendText("yz"), 0);
  ASSERT_TRUE(buffer.SetPosition(1));
  buffer.Wipe(0x55);
  EXPECT_EQ(buffer.GetLength(), 1u) << "the length becomes the position";
  EXPECT_EQ(buffer.GetPosition(), 0u);
  EXPECT_EQ(buffer.GetData()[2], 0x55);
}

// Catches a cursor moved past the data and a length set past the storage.
TEST(OLABufferTest, PositionAndLengthStayInsideTheStorage) {
  OLABuffer buffer(16, 16);
  ASSERT_EQ(buffer.AppendText("abcd"), 0);
  EXPECT_FALSE(buffer.SetPosition(5));
  EXPECT_EQ(buffer.GetPosition(), 4u);
  EXPECT_TRUE(buffer.SetPosition(4));
  EXPECT_TRUE(buffer.SetPosition(1));

  buffer.SetLength(0);
  EXPECT_EQ(buffer.GetLength(), 1u) << "0 means the position";
  buffer.SetLength(10);
  EXPECT_EQ(buffer.GetLength(), 10u);
  buffer.SetLength(1000);
  EXPECT_EQ(buffer.GetLength(), buffer.GetCapacity()) << "cut to the capacity";
}

// Catches equality that compares capacities or positions, or trusts missing storage.
TEST(OLABufferTest, EqualsComparesTheValidBytes) {
  struct Case {
    const char* left;
    const char* right;
    bool equal;
  };
  const Case cases[] = {{"abc", "abc", true}, {"abc", "abd", false}, {"abc", "ab", false}, {"", "", true}};
  for (const Case& c : cases) {
    OLABuffer left(8, 8);
    OLABuffer right(64, 0);
    left.AppendText(c.left);
    right.AppendText(c.right);
    right.SetPosition(0);
    EXPECT_EQ(left.Equals(right), c.equal) << c.left << " / " << c.right;
    EXPECT_EQ(right.Equals(left), c.equal) << c.right << " / " << c.left;
  }
}

// Catches a copy of the wrong range, a destination left with the old length, and a failure to
// grow the destination that is not reported.
TEST(OLABufferTest, CopyToPutsTheRangeAtTheDestinationStart) {
  OLABuffer source(16, 16);
  ASSERT_EQ(source.AppendText("0123456789"), 0);

  struct Case {
    std::uint32_t offset, count;
    int result;
    const char* copied;
  };
  const Case cases[] = {
      {0, 0, 0, "0123456789"},
      {3, 0, 0, "3456789"},
      {2, 3, 0, "234"},
      {7, 3, 0, "789"},
      {8, 3, OLABuffer::kPastLimit, "old text"},
      {10, 0, 0, ""},  // an empty range empties the destination, whatever its old position
  };
  for (const Case& c : cases) {
    OLABuffer destination(4, 4);
    ASSERT_EQ(destination.AppendText("old text"), 0);
    EXPECT_EQ(source.CopyTo(destination, c.offset, c.count), c.result) << c.offset << "/" << c.count;
    EXPECT_EQ(Contents(destination), c.copied) << c.offset << "/" << c.count;
    if (c.result == 0) {
      EXPECT_EQ(destination.GetPosition(), destination.GetLength());
    }
  }

  OLABuffer small(2, 2);
  {
    OLAHeap::ScopedFailure noMoreHeap;
    EXPECT_EQ(source.CopyTo(small, 0, 0), OLABuffer::kCannotGrow);
  }
  EXPECT_EQ(small.GetLength(), 0u);

  OLABuffer self(16, 16);
  ASSERT_EQ(self.AppendText("abcdef"), 0);
  EXPECT_EQ(self.CopyTo(self, 2, 0), 0) << "a buffer may shift its own bytes down";
  EXPECT_EQ(Contents(self), "cdef");
}
