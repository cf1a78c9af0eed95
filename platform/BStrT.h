#pragma once
// The COM string wrapper: a reference-counted holder of one BSTR, with its ANSI text made lazily.

#include <cstddef>

#include "platform/ComError.h"
#include "platform/OleAuto.h"

/// Copies share one block of data (the BSTR and, once asked for, its ANSI text), so copying is a
/// reference-count step. Text from `const char*` is ANSI (CP_ACP, Windows-1252). Allocation
/// failures throw `_com_error(E_OUTOFMEMORY)`. An empty wrapper holds no data: its conversions
/// give null and `length()` gives 0.
/// Example: `_bstr_t s("caf\xE9"); s.length() == 4; ((const OLECHAR*)s)[3] == u'\u00E9'`.
class _bstr_t {
 public:
  _bstr_t() noexcept;
  _bstr_t(const _bstr_t& other) noexcept;
  _bstr_t(_bstr_t&& other) noexcept;
  /// ANSI text; null gives a wrapper holding a null BSTR.
  _bstr_t(const char* ansi);
  /// UTF-16 text up to its NUL; null gives a wrapper holding a null BSTR.
  _bstr_t(const OLECHAR* text);
  /// fCopy true: holds a copy of `bstr`. fCopy false: takes ownership of `bstr` (frees it later).
  _bstr_t(BSTR bstr, bool fCopy);
  ~_bstr_t();

  _bstr_t& operator=(const _bstr_t& other) noexcept;
  _bstr_t& operator=(_bstr_t&& other) noexcept;
  _bstr_t& operator=(const char* ansi);
  _bstr_t& operator=(const OLECHAR* text);

  /// Appends; this wrapper gets new data of its own (other copies keep the old text).
  _bstr_t& operator+=(const _bstr_t& other);
  _bstr_t operator+(const _bstr_t& other) const;

  /// The UTF-16 text (the held BSTR itself); null for an empty wrapper or a null BSTR.
  operator const OLECHAR*() const noexcept;
  /// The ANSI text, converted once on first use ("?" for characters Windows-1252 lacks); null for
  /// an empty wrapper or a null BSTR. Valid while this data is held.
  operator const char*() const;

  /// True when the wrapper is empty or holds a null BSTR (a "" string is not null).
  bool operator!() const noexcept;
  /// Ordinal comparisons of the UTF-16 text; null and "" compare equal.
  bool operator==(const _bstr_t& other) const noexcept;
  bool operator!=(const _bstr_t& other) const noexcept;
  bool operator<(const _bstr_t& other) const noexcept;

  /// Number of UTF-16 units (SysStringLen of the held BSTR); 0 when empty.
  unsigned int length() const noexcept;
  /// A new BSTR with the same text (the caller frees it), or the held one itself when fCopy is
  /// false. Null when empty. Throws `_com_error(E_OUTOFMEMORY)` when the copy cannot be made.
  BSTR copy(bool fCopy = true) const;
  /// Releases the current data and takes ownership of `bstr`.
  void Attach(BSTR bstr);
  /// Gives the held BSTR to the caller (who then frees it) and leaves the wrapper empty. Null when
  /// empty. When copies share the data they keep their text and the caller gets a copy, which can
  /// throw `_com_error(E_OUTOFMEMORY)`.
  BSTR Detach();
  /// The held BSTR slot (the BSTR stays owned by the wrapper and is shared with its copies).
  BSTR& GetBSTR();
  /// Frees the held text and gives the address of the (now null) BSTR slot, for out-parameters.
  BSTR* GetAddress();

 private:
  class Data_t;
  void Release() noexcept;
  Data_t* data_;
};
