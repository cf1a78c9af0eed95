#pragma once
// The host utility library's 8-bit string type and the memory functions behind it, as the
// component imports them. Implemented in hostapp/util (libVARiruvoror).

#include <cstddef>
#include <limits>
#include <new>
#include <string>

namespace Util {

/// The utility library's heap. Every `Util::TString` text lives in blocks from it.
class IMemoryManager {
 public:
  virtual ~IMemoryManager() = default;
  /// Returns a block of at least `size` bytes and sets `size` to the usable size of the
  /// block (never less than asked); null when no block can be had. A `size` of 0 gives a
  /// valid, unique block.
  virtual void* Allocate(unsigned int& size) = 0;
  /// Gives back a block from `Allocate`; `size` is the size asked for or the one returned.
  /// A null block is ignored.
  virtual void Release(void* block, unsigned int size) = 0;
  /// Number of blocks handed out and not yet released (diagnostics and leak checks).
  virtual std::size_t BlocksInUse() const = 0;
};

/// The library's one memory manager; lives as long as the process.
IMemoryManager& GetMemoryManager();

/// Storage for `Util::TString` texts: `GetMemoryManager().Allocate(size)`.
void* TStringAllocatorMemAllocate(unsigned int& size);
/// Releases a block from `TStringAllocatorMemAllocate`.
void TStringAllocatorMemRelease(void* block, unsigned int size);

/// Standard allocator over the library's memory manager. Stateless: all instances compare equal.
/// Throws std::bad_alloc when no block can be had, as any allocator of a standard container.
template <class T>
class TStringAllocator {
 public:
  using value_type = T;

  TStringAllocator() noexcept = default;
  template <class U>
  TStringAllocator(const TStringAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    // Block sizes are 32-bit in the library's interface.
    if (n > std::numeric_limits<unsigned int>::max() / sizeof(T)) throw std::bad_array_new_length();
    unsigned int bytes = static_cast<unsigned int>(n * sizeof(T));
    void* block = TStringAllocatorMemAllocate(bytes);
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
  }

  void deallocate(T* p, std::size_t n) noexcept {
    TStringAllocatorMemRelease(p, static_cast<unsigned int>(n * sizeof(T)));
  }

  template <class U>
  bool operator==(const TStringAllocator<U>&) const noexcept {
    return true;
  }
  template <class U>
  bool operator!=(const TStringAllocator<U>&) const noexcept {
    return false;
  }
};

/// The library's string class template; `TString` is its 8-bit form.
template <class CharT, class Alloc = TStringAllocator<CharT>>
using TStringT = std::basic_string<CharT, std::char_traits<CharT>, Alloc>;

/// 8-bit text (Windows-1252 on the host). `c_str()` is never null; an empty string reads "".
/// Example: `Util::TString url("https://a.example/x"); puts(url.c_str());`
using TString = TStringT<char>;

}  // namespace Util
