#pragma once
// A growable block of bytes with a cursor: the XML builder writes the whole request document
// into one of these, then takes its bytes and length.

#include <cstdint>

/// Bytes are not terminated: `GetLength` says how many are valid. The storage comes from
/// `OLAHeap`, grows in steps of at least the growth step, never shrinks, never passes `MaxSize`,
/// and is overwritten with zeros before it is released.
///
/// Result codes: `kOk` (0), `kPastLimit` (-9996: past the size limit, past the valid data, or a
/// position plus count that does not fit in 32 bits), `kCannotGrow` (-9997: the storage could not
/// be grown), `kNoStorage` (-9998). Nothing throws.
///
/// A failed growth keeps the old storage and its bytes untouched: the append that asked for it
/// fails and the buffer stays usable at its old capacity.
///
/// Example:
/// @code
///   OLABuffer buffer(4096, 4096);
///   buffer.AppendText("<a>");      // 0; GetLength() == 3, GetPosition() == 3
///   buffer.Wipe(0);                // three zero bytes, position 0: the next append starts over
/// @endcode
class OLABuffer {
 public:
  static constexpr int kOk = 0;
  static constexpr int kPastLimit = -9996;
  static constexpr int kCannotGrow = -9997;
  static constexpr int kNoStorage = -9998;
  /// Size of the pieces `AppendLarge` feeds to `Append`.
  static constexpr std::uint32_t kLargePiece = 16384;

  /// First storage of exactly min(initialSize, MaxSize()) bytes, then growth in steps of
  /// `growthStep` (0: by exactly what an append needs). With initialSize 0 the growth step is
  /// `growthStep`, or 512 when that is 0 too, and the first storage has that size.
  /// Example: (0, 0) gives 512 bytes and a growth step of 512.
  explicit OLABuffer(std::uint32_t initialSize = 0, std::uint32_t growthStep = 0);
  OLABuffer(const OLABuffer&) = delete;
  OLABuffer& operator=(const OLABuffer&) = delete;

  /// The largest capacity the buffer may reach: 4,000,000,000 bytes.
  virtual std::uint32_t MaxSize() const;
  /// Overwrites every capacity byte with zero, then releases the storage.
  virtual ~OLABuffer();

  /// Grows the storage by at least `bytes` (and at least the growth step), capped at `MaxSize`.
  /// Gives the number of bytes added, or 0 when none could be (at the cap, less than `bytes`
  /// room left under it, `bytes` and the growth step both 0, or the heap refused).
  std::uint32_t Grow(std::uint32_t bytes);
  /// Makes the capacity at least `bytes`: 0, or `kCannotGrow` when it cannot.
  int Reserve(std::uint32_t bytes);

  /// Writes `count` bytes at the position; position and length both become the end (so writing
  /// before the length cuts it back). Growth is asked for when the end reaches the capacity, so
  /// with growth step 0 the last byte can never be filled (`kPastLimit`). An end at or past
  /// `MaxSize` gives `kPastLimit`; a growth that fails gives `kCannotGrow` (`kPastLimit` with
  /// growth step 0); no storage gives `kNoStorage`. On failure nothing changes.
  int Append(const void* bytes, std::uint32_t count);
  /// `Append` of the text's characters without the terminator; null counts as "".
  int AppendText(const char* text);
  /// `Append` of one byte.
  int AppendByte(unsigned char byte);
  /// `Append` with only the low 16 bits of `count`.
  int AppendCounted(const void* bytes, std::uint32_t count);
  /// `Append` in pieces of 16,384 bytes; stops at the first failing piece and gives its result.
  int AppendLarge(const void* bytes, std::uint32_t count);

  /// Copies `count` bytes from the position and advances it; `kPastLimit` and nothing read when
  /// fewer than `count` valid bytes follow the position.
  int Read(void* destination, std::uint32_t count);
  /// `Read` of one byte.
  int ReadByte(unsigned char* destination);
  /// `Read` with only the low 16 bits of `count`.
  int ReadCounted(void* destination, std::uint32_t count);
  /// Reads min(low 16 bits of `most`, bytes left) bytes and stores that count in `*countOut`;
  /// `kPastLimit` when the position is at or past the length (nothing stored then).
  int ReadUpTo(void* destination, std::uint16_t* countOut, std::uint32_t most);

  /// Moves the cursor; false and nothing changed for a position greater than the length.
  bool SetPosition(std::uint32_t position);
  /// Sets the length, or to the current position when `length` is 0. A length past the capacity
  /// is cut to the capacity, so no later read can pass the storage.
  void SetLength(std::uint32_t length);

  /// The storage, null when there is none.
  unsigned char* GetData() const;
  std::uint32_t GetLength() const;
  std::uint32_t GetCapacity() const;
  std::uint32_t GetPosition() const;

  /// With storage: every valid byte becomes `value`, the length becomes the position, then the
  /// position becomes 0. `Wipe(0)` after writing resets the buffer for a new document.
  void Wipe(unsigned char value);
  /// False when either buffer has no storage; else true exactly when both hold the same valid
  /// bytes (same length, same content).
  bool Equals(const OLABuffer& other) const;
  /// Puts `count` bytes from `offset` (count 0: all bytes from `offset` to the length) at the
  /// start of `destination`, whose length and position then become that amount (also 0: an
  /// empty range leaves the destination empty). `kPastLimit`
  /// when the range passes this buffer's length; the destination's `Reserve` result when it
  /// cannot hold them; `kNoStorage` when either buffer has no storage.
  int CopyTo(OLABuffer& destination, std::uint32_t offset, std::uint32_t count) const;

 private:
  unsigned char* m_storage;
  std::uint32_t m_capacity;
  std::uint32_t m_growthStep;
  std::uint32_t m_length;
  std::uint32_t m_position;
};
