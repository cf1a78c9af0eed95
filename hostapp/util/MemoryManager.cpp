// The utility library's heap: the C heap, with a count of live blocks for leak checks.

#include "host/TString.h"

#include <atomic>
#include <cstdlib>

namespace Util {
namespace {

class HeapMemoryManager final : public IMemoryManager {
 public:
  void* Allocate(unsigned int& size) override {
    // malloc(0) may return null; a zero-sized request still deserves a unique block.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr) blocks_.fetch_add(1, std::memory_order_relaxed);
    return block;
  }

  void Release(void* block, unsigned int) override {
    if (block == nullptr) return;
    std::free(block);
    blocks_.fetch_sub(1, std::memory_order_relaxed);
  }

  std::size_t BlocksInUse() const override { return blocks_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::size_t> blocks_{0};
};

}  // namespace

IMemoryManager& GetMemoryManager() {
  // Never destroyed: strings in other libraries' static objects may be released at exit.
  static HeapMemoryManager* manager = new HeapMemoryManager();
  return *manager;
}

void* TStringAllocatorMemAllocate(unsigned int& size) { return GetMemoryManager().Allocate(size); }

void TStringAllocatorMemRelease(void* block, unsigned int size) { GetMemoryManager().Release(block, size); }

}  // namespace Util
