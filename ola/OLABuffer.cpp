#include "ola/OLABuffer.h"

#include <cstring>

#include "ola/OLAHeap.h"

namespace {

constexpr std::uint32_t kMaxSize = 4000000000u;
constexpr std::uint32_t kDefaultGrowthStep = 512;

std::uint32_t Low16(std::uint32_t count) { return count & 0xFFFFu; }

}  // namespace

OLABuffer::OLABuffer(std::uint32_t initialSize, std::uint32_t growthStep)
    : m_storage(nullptr), m_capacity(0), m_growthStep(0), m_length(0), m_position(0) {
  const std::uint32_t limit = MaxSize();
  const std::uint32_t first = initialSize < limit ? initialSize : limit;
  if (first != 0) {
    // The first block is exactly the initial size; only later growth uses the given step.
    m_growthStep = first;
    Grow(first);
    m_growthStep = growthStep;
  } else {
    m_growthStep = growthStep != 0 ? growthStep : kDefaultGrowthStep;
    Grow(m_growthStep);
  }
}

std::uint32_t OLABuffer::MaxSize() const { return kMaxSize; }

OLABuffer::~OLABuffer() {
  if (m_storage != nullptr) {
    // The document may carry company data; leave none of it in freed memory. The release
    // goes through the heap seam in another unit, so this store is not dropped as dead.
    std::memset(m_storage, 0, m_capacity);
    OLAHeap::Release(m_storage);
  }
}

std::uint32_t OLABuffer::Grow(std::uint32_t bytes) {
  if (bytes == 0 && m_growthStep == 0) return 0;
  const std::uint32_t limit = MaxSize();
  if (m_capacity >= limit) return 0;
  const std::uint64_t step = bytes > m_growthStep ? bytes : m_growthStep;
  // 64-bit sum: capacity plus step may pass 2^32 before the limit cuts it back.
  const std::uint64_t wanted = static_cast<std::uint64_t>(m_capacity) + step;
  const std::uint32_t newCapacity = wanted < limit ? static_cast<std::uint32_t>(wanted) : limit;
  const std::uint32_t added = newCapacity - m_capacity;
  if (added < bytes) return 0;
  void* block = OLAHeap::Reallocate(m_storage, newCapacity);
  // A refused reallocation leaves the old block and its bytes as they were; keep using them.
  if (block == nullptr) return 0;
  m_storage = static_cast<unsigned char*>(block);
  m_capacity = newCapacity;
  return added;
}

int OLABuffer::Reserve(std::uint32_t bytes) {
  if (m_capacity < bytes) {
    const std::uint32_t missing = bytes - m_capacity;
    if (Grow(missing) < missing) return kCannotGrow;
  }
  return kOk;
}

int OLABuffer::Append(const void* bytes, std::uint32_t count) {
  const std::uint64_t end = static_cast<std::uint64_t>(m_position) + count;
  if (end >= m_capacity) {
    // Also catches an end that does not fit in 32 bits: MaxSize is below 2^32.
    if (end >= MaxSize()) return kPastLimit;
    if (Grow(static_cast<std::uint32_t>(end) - m_capacity) == 0) {
      return m_growthStep != 0 ? kCannotGrow : kPastLimit;
    }
  }
  if (m_storage == nullptr) return kNoStorage;
  if (count != 0) std::memcpy(m_storage + m_position, bytes, count);
  m_position = static_cast<std::uint32_t>(end);
  m_length = m_position;
  return kOk;
}

int OLABuffer::AppendText(const char* text) {
  if (text == nullptr) return Append(text, 0);
  return Append(text, static_cast<std::uint32_t>(std::strlen(text)));
}

int OLABuffer::AppendByte(unsigned char byte) { return Append(&byte, 1); }

int OLABuffer::AppendCounted(const void* bytes, std::uint32_t count) { return Append(bytes, Low16(count)); }

int OLABuffer::AppendLarge(const void* bytes, std::uint32_t count) {
  const unsigned char* next = static_cast<const unsigned char*>(bytes);
  while (count > kLargePiece) {
    const int result = Append(next, kLargePiece);
    if (result != kOk) return result;
    next += kLargePiece;
    count -= kLargePiece;
  }
  if (count != 0) return Append(next, count);
  return kOk;
}

int OLABuffer::Read(void* destination, std::uint32_t count) {
  if (static_cast<std::uint64_t>(m_position) + count > m_length) return kPastLimit;
  if (count != 0) {
    if (m_storage == nullptr) return kNoStorage;
    std::memcpy(destination, m_storage + m_position, count);
  }
  m_position += count;
  return kOk;
}

int OLABuffer::ReadByte(unsigned char* destination) { return Read(destination, 1); }

int OLABuffer::ReadCounted(void* destination, std::uint32_t count) { return Read(destination, Low16(count)); }

int OLABuffer::ReadUpTo(void* destination, std::uint16_t* countOut, std::uint32_t most) {
  if (m_position >= m_length) return kPastLimit;
  const std::uint32_t left = m_length - m_position;
  const std::uint32_t wanted = Low16(most);
  const std::uint32_t count = wanted < left ? wanted : left;
  *countOut = static_cast<std::uint16_t>(count);
  return Read(destination, count);
}

bool OLABuffer::SetPosition(std::uint32_t position) {
  if (position > m_length) return false;
  m_position = position;
  return true;
}

void OLABuffer::SetLength(std::uint32_t length) {
  const std::uint32_t wanted = length != 0 ? length : m_position;
  m_length = wanted <= m_capacity ? wanted : m_capacity;
}

unsigned char* OLABuffer::GetData() const { return m_storage; }

std::uint32_t OLABuffer::GetLength() const { return m_length; }

std::uint32_t OLABuffer::GetCapacity() const { return m_capacity; }

std::uint32_t OLABuffer::GetPosition() const { return m_position; }

void OLABuffer::Wipe(unsigned char value) {
  if (m_storage == nullptr) return;
  std::memset(m_storage, value, m_length);
  SetLength(0);
  SetPosition(0);
}

bool OLABuffer::Equals(const OLABuffer& other) const {
  if (m_storage == nullptr || other.m_storage == nullptr) return false;
  if (m_length != other.m_length) return false;
  return std::memcmp(m_storage, other.m_storage, m_length) == 0;
}

int OLABuffer::CopyTo(OLABuffer& destination, std::uint32_t offset, std::uint32_t count) const {
  if (static_cast<std::uint64_t>(offset) + count > m_length) return kPastLimit;
  const std::uint32_t amount = count != 0 ? count : m_length - offset;
  const int reserved = destination.Reserve(amount);
  if (reserved != kOk) return reserved;
  if (m_storage == nullptr || destination.m_storage == nullptr) return kNoStorage;
  // memmove: copying a buffer into itself shifts a range to its start. Reserve cannot have
  // moved the storage then, as the amount already fits.
  if (amount != 0) std::memmove(destination.m_storage, m_storage + offset, amount);
  // Not SetLength: its 0 means "up to the position", which would leave the old bytes of the
  // destination in place after copying an empty range.
  destination.m_length = amount;
  if (!destination.SetPosition(amount)) return kPastLimit;
  return kOk;
}
