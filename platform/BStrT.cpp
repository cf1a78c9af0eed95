/*
 * Wraps a COM string in a value class whose copies share one reference-counted holder, which frees
 * the string when the last wrapper lets go. A wrapper may have no holder, or a holder whose string
 * is null; both read as null text of length 0. Operations that need new text build a complete new
 * holder before releasing the old one, so an exception leaves the wrapper as it was. The ANSI form
 * is made on demand and cached in the shared holder.
 */
#include "platform/BStrT.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/CodePageText.h"

namespace {

BSTR CopyOrThrow(const OLECHAR* text, UINT length) {
  BSTR s = SysAllocStringLen(text, length);
  if (s == nullptr) _com_issue_error(E_OUTOFMEMORY);
  return s;
}

std::size_t Length(const OLECHAR* text) {
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// ANSI text as a new BSTR (CP_ACP); null text gives null.
BSTR FromAnsi(const char* ansi) {
  if (ansi == nullptr) return nullptr;
  BSTR s = nullptr;
  if (FAILED(BstrFromCodePage(CP_ACP, ansi, -1, &s))) _com_issue_error(E_OUTOFMEMORY);
  return s;
}

// Orders by code unit value, not by locale, and a prefix sorts first: "ab" against "abc" gives -1.
// Null text has length 0, so it is never dereferenced and equals an empty string.
int Compare(const OLECHAR* a, UINT na, const OLECHAR* b, UINT nb) {
  const UINT n = na < nb ? na : nb;
  for (UINT i = 0; i < n; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return na == nb ? 0 : (na < nb ? -1 : 1);
}

}  // namespace

// The holder shared by copies. The count starts at 1 for the wrapper that creates it, so only
// further wrappers call AddRef.
class _bstr_t::Data_t {
 public:
  // Takes ownership of `bstr`.
  explicit Data_t(BSTR bstr) noexcept : wstr_(bstr) {}
  ~Data_t() {
    SysFreeString(wstr_);
    std::free(str_);
  }
  Data_t(const Data_t&) = delete;
  Data_t& operator=(const Data_t&) = delete;

  void AddRef() noexcept { refs_.fetch_add(1); }
  // fetch_sub returns the count before the decrement, so subtracting 1 gives what remains; 0 tells
  // the caller to delete.
  ULONG Release() noexcept { return refs_.fetch_sub(1) - 1; }
  bool Shared() const noexcept { return refs_.load() > 1; }

  BSTR& WString() noexcept { return wstr_; }
  const OLECHAR* WString() const noexcept { return wstr_; }

  const char* Ansi() {
    // The BSTR slot can be rewritten through GetBSTR/GetAddress, so the cached text remembers
    // which string it was made from.
    if (str_ != nullptr && strFrom_ == wstr_) return str_;
    std::free(str_);
    str_ = nullptr;
    // Recorded before the conversion, but a failed attempt leaves str_ null, so the next call
    // converts again.
    strFrom_ = wstr_;
    if (wstr_ == nullptr) return nullptr;
    char* made = nullptr;
    const HRESULT hr =
        CodePageFromOle(CP_ACP, wstr_, static_cast<int>(SysStringLen(wstr_)),
                        [&made](std::size_t bytes) { return made = static_cast<char*>(std::malloc(bytes + 1)); });
    if (FAILED(hr)) {
      std::free(made);
      _com_issue_error(E_OUTOFMEMORY);
    }
    str_ = made;
    return str_;
  }

  BSTR Take() noexcept {
    BSTR s = wstr_;
    wstr_ = nullptr;
    return s;
  }

 private:
  std::atomic<ULONG> refs_{1};
  BSTR wstr_;
  char* str_ = nullptr;
  BSTR strFrom_ = nullptr;
};

namespace {

// New data owning `bstr`; frees it and throws when the holder cannot be made.
template <class Data>
Data* MakeData(BSTR bstr) {
  // The non-throwing form gives null on failure, so the string can be freed before the error is
  // raised.
  Data* d = new (std::nothrow) Data(bstr);
  if (d == nullptr) {
    SysFreeString(bstr);
    _com_issue_error(E_OUTOFMEMORY);
  }
  return d;
}

}  // namespace

_bstr_t::_bstr_t() noexcept : data_(nullptr) {}

_bstr_t::_bstr_t(const _bstr_t& other) noexcept : data_(other.data_) {
  if (data_ != nullptr) data_->AddRef();
}

_bstr_t::_bstr_t(_bstr_t&& other) noexcept : data_(other.data_) { other.data_ = nullptr; }

_bstr_t::_bstr_t(const char* ansi) : data_(MakeData<Data_t>(FromAnsi(ansi))) {}

_bstr_t::_bstr_t(const OLECHAR* text)
    : data_(MakeData<Data_t>(text == nullptr ? nullptr : CopyOrThrow(text, static_cast<UINT>(Length(text))))) {}

// With fCopy false the wrapper takes over the caller's string, which is freed even if making the
// holder fails. A copy uses the stored length, so embedded NULs survive.
_bstr_t::_bstr_t(BSTR bstr, bool fCopy)
    : data_(MakeData<Data_t>(fCopy && bstr != nullptr ? CopyOrThrow(bstr, SysStringLen(bstr)) : bstr)) {}

_bstr_t::~_bstr_t() { Release(); }

void _bstr_t::Release() noexcept {
  if (data_ != nullptr && data_->Release() == 0) delete data_;
  data_ = nullptr;
}

_bstr_t& _bstr_t::operator=(const _bstr_t& other) noexcept {
  // Equal pointers cover self-assignment and wrappers that already share a holder.
  if (data_ != other.data_) {
    if (other.data_ != nullptr) other.data_->AddRef();
    Release();
    data_ = other.data_;
  }
  return *this;
}

_bstr_t& _bstr_t::operator=(_bstr_t&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = other.data_;
    other.data_ = nullptr;
  }
  return *this;
}

_bstr_t& _bstr_t::operator=(const char* ansi) {
  // Build first: on failure the wrapper keeps its old text.
  Data_t* fresh = MakeData<Data_t>(FromAnsi(ansi));
  Release();
  data_ = fresh;
  return *this;
}

_bstr_t& _bstr_t::operator=(const OLECHAR* text) {
  Data_t* fresh = MakeData<Data_t>(text == nullptr ? nullptr : CopyOrThrow(text, static_cast<UINT>(Length(text))));
  Release();
  data_ = fresh;
  return *this;
}

_bstr_t& _bstr_t::operator+=(const _bstr_t& other) {
  const UINT na = length();
  const UINT nb = other.length();
  // Added in 64 bits because a 32-bit sum could wrap: 0x80000000 twice would give 0.
  if (static_cast<std::uint64_t>(na) + nb > 0x7FFFFFFEu) _com_issue_error(E_OUTOFMEMORY);
  const OLECHAR* a = static_cast<const OLECHAR*>(*this);
  const OLECHAR* b = static_cast<const OLECHAR*>(other);
  BSTR joined;
  if (a == nullptr && b == nullptr) {
    joined = nullptr;
  } else {
    // A null source only reserves the space and the terminator; the characters are filled in
    // below.
    joined = CopyOrThrow(nullptr, na + nb);
    if (na > 0) std::memcpy(joined, a, na * sizeof(OLECHAR));
    if (nb > 0) std::memcpy(joined + na, b, nb * sizeof(OLECHAR));
  }
  Data_t* fresh = MakeData<Data_t>(joined);
  // Comes after the copying because b may point into this same holder, as in s += s.
  Release();
  data_ = fresh;
  return *this;
}

_bstr_t _bstr_t::operator+(const _bstr_t& other) const {
  _bstr_t sum(*this);
  sum += other;
  return sum;
}

_bstr_t::operator const OLECHAR*() const noexcept { return data_ != nullptr ? data_->WString() : nullptr; }

_bstr_t::operator const char*() const { return data_ != nullptr ? data_->Ansi() : nullptr; }

// True for null text only; an allocated string of length 0 gives false.
bool _bstr_t::operator!() const noexcept { return data_ == nullptr || data_->WString() == nullptr; }

bool _bstr_t::operator==(const _bstr_t& other) const noexcept {
  return Compare(*this, length(), other, other.length()) == 0;
}

bool _bstr_t::operator!=(const _bstr_t& other) const noexcept { return !(*this == other); }

bool _bstr_t::operator<(const _bstr_t& other) const noexcept {
  return Compare(*this, length(), other, other.length()) < 0;
}

unsigned int _bstr_t::length() const noexcept {
  return data_ != nullptr ? SysStringLen(const_cast<BSTR>(data_->WString())) : 0;
}

BSTR _bstr_t::copy(bool fCopy) const {
  if (data_ == nullptr || data_->WString() == nullptr) return nullptr;
  // The wrapper still owns this pointer, so the caller must not free it.
  if (!fCopy) return data_->WString();
  return CopyOrThrow(data_->WString(), length());
}

void _bstr_t::Attach(BSTR bstr) {
  Data_t* fresh = MakeData<Data_t>(bstr);
  Release();
  data_ = fresh;
}

BSTR _bstr_t::Detach() {
  if (data_ == nullptr) return nullptr;
  // The platform takes the string from the shared data, leaving every copy without text; here the
  // copies keep theirs and the caller gets its own string.
  BSTR out = data_->Shared() ? copy(true) : data_->Take();
  Release();
  return out;
}

// Gives the slot of the shared holder, so a string written through it shows in every copy sharing
// that holder.
BSTR& _bstr_t::GetBSTR() {
  if (data_ == nullptr) data_ = MakeData<Data_t>(nullptr);
  return data_->WString();
}

BSTR* _bstr_t::GetAddress() {
  // Starting a fresh holder frees this wrapper's claim on the old text and keeps writes through
  // the returned address away from existing copies.
  Attach(nullptr);
  return &data_->WString();
}
