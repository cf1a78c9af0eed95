#pragma once
// The text value of the whole component: single-byte text in the ANSI code page (Windows-1252)
// in one exactly sized heap block, with a maximum length and a CDATA flag riding along.

#include <cstdint>

#include "platform/WinTypes.h"

class _bstr_t;

/// A zero-terminated single-byte text with signed 16-bit length and capacity.
///
/// - Holds at most 32,766 characters (`kMaxTextLength`). An operation that would need more is
///   refused exactly like an allocation failure: the value becomes empty (no storage), its
///   maximum length and CDATA flag stay. Nothing is ever written past the storage.
/// - Storage grows by exact reallocations through `OLAHeap` (terminator included, no spare room)
///   and is never shared between values.
/// - Empty comes in two forms, without storage and with storage holding ""; both read as "",
///   compare equal to "" and to null, and have length 0.
/// - Null text arguments count as the empty text. Nothing throws.
///
/// Example:
/// @code
///   OLAString s("abc");
///   s.Append("de");          // "abcde", capacity 6
///   s.WrapCDATA();           // "<![CDATA[abcde]]>", IsCDATA() == 1
/// @endcode
class OLAString {
 public:
  /// The most characters a value can hold (the 16-bit capacity counts the terminator too).
  static constexpr short kMaxTextLength = 32766;

  /// No storage, length 0, maximum length -1 (none), CDATA flag 0.
  OLAString();
  /// As the default, then `SetText(text)`. Null gives an empty value.
  OLAString(const char* text);
  /// As the default, then `SetText(other.GetText())`; copies the CDATA flag and maximum length.
  OLAString(const OLAString& other);
  /// Takes over the other's storage and fields; the other is left as default-constructed.
  OLAString(OLAString&& other) noexcept;

  // Virtual operations, in their table order.

  /// Releases the storage.
  virtual ~OLAString();
  /// `SetText(other.GetText())`, then copies the other's CDATA flag and maximum length. Assigning
  /// a value to itself keeps it as it is.
  virtual void Assign(const OLAString& other);
  /// 1 when the length is at most the maximum length (signed 16-bit compare), else 0; with no
  /// maximum (-1) the result is 0.
  virtual int FitsMaxLength() const;
  /// Sets the maximum length (-1: none); the text is not touched.
  virtual void SetMaxLength(short maxLength);
  /// Ends the text at `position`. A negative position or one not below the capacity does
  /// nothing; a position at or past the length leaves the text unchanged. Then `SyncLength`.
  virtual void Truncate(short position);
  /// `Truncate(GetMaxLength())`: nothing happens without a maximum.
  virtual void TruncateToMaxLength();

  /// Same as `Assign`.
  OLAString& operator=(const OLAString& other);
  /// Takes over the other's storage and fields; the other is left as default-constructed.
  OLAString& operator=(OLAString&& other) noexcept;
  /// `SetText(text)`.
  OLAString& operator=(const char* text);
  /// `SetText` with the wrapper's ANSI text; an empty wrapper gives an empty value. When the
  /// wrapper cannot produce its text (out of memory) the value becomes empty as on a failed
  /// allocation.
  OLAString& operator=(const _bstr_t& text);

  /// Releases the storage and puts every field back to its constructed value.
  void Clear();
  /// Non-empty text: stores a copy (the storage grows to exactly length + 1 when too small);
  /// false when no room can be made, and the value is then empty. Empty or null text: a value
  /// with storage is `Clear`ed (maximum length and CDATA flag reset too), one without storage is
  /// left alone; true. The text may point into this value's own storage.
  bool SetText(const char* text);
  /// Formats with "%.15g" (exponents of at least three digits, as "1e+020") and `SetText`s it.
  /// Example: 0.1 gives "0.1", 2.5 gives "2.5".
  void SetNumber(double number);
  /// Adds the text after the current one; empty or null text changes nothing. When no room can
  /// be made (heap exhausted, or more than 32,766 characters in all) the value is left empty.
  /// The text may point into this value's own storage.
  void Append(const char* text);
  /// Adds one character; the zero character changes nothing. Failure as for `Append`.
  void AppendChar(char character);
  /// A path in the temporary folder: TEMP, else TMP, else "."; a backslash unless that already
  /// ends in '\\' or '/'; then `name`. Example: TEMP "C:\\Temp" and "dump.xml" give
  /// "C:\\Temp\\dump.xml". When the heap refuses the folder text the value is left empty.
  void SetTempFilePath(const char* name);
  /// Loads string resource `id` of `module` (at most 511 characters) and `SetText`s it. A missing
  /// resource leaves the value empty; false then, and when the text could not be stored.
  bool LoadResourceString(HINSTANCE module, UINT id);

  /// The text, or a static "" when there is no storage; never null.
  const char* GetText() const;
  /// Number of characters before the terminator (0 to 32,766).
  short GetLength() const;
  /// The maximum length; -1 means none.
  short GetMaxLength() const;
  /// Makes room for `size` bytes (never shrinks) and returns the storage for direct writes
  /// (follow them with `SyncLength`). Null when there still is no storage, e.g. size 0 on a value
  /// without storage, or when room could not be made (the value is then empty).
  char* GetBuffer(short size);
  /// After direct writes: terminates the storage in its last byte and recounts the length up to
  /// the first zero byte; length 0 without storage.
  void SyncLength();
  /// `GetText() + position`; no bounds test, callers pass positions within the text.
  const char* TextAt(short position) const;
  /// The CDATA flag: 1 after `WrapCDATA`, 0 after `UnwrapCDATA`, or whatever `SetCDATA` stored.
  std::int32_t IsCDATA() const;
  void SetCDATA(std::int32_t flag);

  /// Byte-for-byte, case matters; two empty values are equal whatever their storage.
  bool operator==(const OLAString& other) const;
  /// An empty value equals exactly null and ""; otherwise byte-for-byte.
  bool operator==(const char* text) const;
  bool operator!=(const OLAString& other) const;
  bool operator!=(const char* text) const;
  /// An empty value equals exactly null and ""; otherwise equal ignoring the case of the ASCII
  /// letters A-Z (the platform's `_stricmp` in the "C" locale).
  bool EqualsNoCase(const char* text) const;
  /// True when empty or made of the characters " \n\r\t" only.
  bool IsBlank() const;

  /// With storage: every storage byte becomes `character`, then `SyncLength` (capacity - 1 copies,
  /// or empty for '\0').
  void Fill(char character);
  /// Removes leading blanks (0x20 only: tabs and newlines stay).
  void TrimLeft();
  /// Removes trailing blanks (0x20 only).
  void TrimRight();
  /// `tolower` / `toupper` of the C library (current locale) on each character as unsigned char.
  void MakeLower();
  void MakeUpper();
  /// Replaces every non-overlapping occurrence of `pattern` (left to right, byte compare) with
  /// `replacement` (null or "" deletes them). An empty or null pattern matches nowhere, so the
  /// text stays. In every case the maximum length becomes -1 and the CDATA flag 0. A result of
  /// more than 32,766 characters leaves the value empty. Example: "banana", "a" -> "xy" gives
  /// "bxynxynxy".
  void Replace(const char* pattern, const char* replacement);
  /// Unless the text already begins with "<![CDATA[" (case matters), it becomes
  /// "<![CDATA[" + text + "]]>" and the maximum length -1. The CDATA flag becomes 1 in every case.
  void WrapCDATA();
  /// When the text begins with "<![CDATA[": keeps what follows, less its last three characters
  /// (not checked to be "]]>"; nothing is cut when fewer than three follow), and the maximum
  /// length becomes -1. The CDATA flag becomes 0 in every case.
  void UnwrapCDATA();

 private:
  /// Ensures storage of at least `size` bytes (terminator included), growing to exactly `size`.
  /// On failure (heap, or a size the 16-bit capacity cannot hold) the value is left without
  /// storage, capacity and length 0, and the result is false.
  bool MakeRoom(int size);
  /// Releases the storage and zeroes capacity and length; maximum length and flag stay.
  void DropStorage();

  short m_maxLength;
  char* m_storage;
  short m_capacity;
  short m_length;
  std::int32_t m_cdata;
};

/// A new value: `Assign`ed from `left`, then `Append` of `right`'s text; its CDATA flag is 1 when
/// either operand's flag is 1.
OLAString operator+(const OLAString& left, const OLAString& right);
/// `right == left`.
bool operator==(const char* left, const OLAString& right);
bool operator!=(const char* left, const OLAString& right);
