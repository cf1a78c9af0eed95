#include "host/TString.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Catches an empty TString reading as null, which callers pass straight to C string functions.
TEST(UtilTString, EmptyReadsAsEmptyText) {
  Util::TString empty;
  ASSERT_NE(empty.c_str(), nullptr);
  EXPECT_STREQ(empty.c_str(), "");
  Util::TString fromEmpty("");
  EXPECT_STREQ(fromEmpty.c_str(), "");
}

// Catches texts stored outside the library's memory manager, or blocks leaked on destruction.
TEST(UtilTString, StorageComesFromTheLibraryHeap) {
  Util::IMemoryManager& heap = Util::GetMemoryManager();
  const std::size_t before = heap.BlocksInUse();
  {
    Util::TString longText(200, 'x');
    longText += "tail";
    Util::TString copy = longText;
    EXPECT_GE(heap.BlocksInUse(), before + 2);
    EXPECT_EQ(copy, longText);
  }
  EXPECT_EQ(heap.BlocksInUse(), before);
}

// Catches a zero-sized request failing or a size being shrunk below what was asked.
TEST(UtilTString, AllocatorFunctionsHonourTheSize) {
  for (unsigned int asked : {0u, 1u, 4096u}) {
    unsigned int size = asked;
    void* block = Util::TStringAllocatorMemAllocate(size);
    ASSERT_NE(block, nullptr) << asked;
    EXPECT_GE(size, asked);
    Util::TStringAllocatorMemRelease(block, size);
  }
  Util::TStringAllocatorMemRelease(nullptr, 0);
}

}  // namespace
