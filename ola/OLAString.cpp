/*
 * Implements a zero-terminated byte string that owns one heap block and keeps capacity, length and
 * terminator in step. SetText and the append methods ask MakeRoom for space, copy the bytes, then
 * record the new length; code that writes straight into the block calls GetBuffer first and
 * SyncLength afterwards to recount. Replace, WrapCDATA and UnwrapCDATA build their result in a
 * second value and Assign it, so the source stays readable until the result is complete. A refused
 * or failed growth ends in DropStorage, so callers see an empty value rather than an exception.
 */
#include "ola/OLAString.h"

#include <cctype>
#include <cstring>
#include <functional>

#include "ola/OLAHeap.h"
#include "platform/BStrT.h"
#include "platform/Crt.h"
#include "platform/WinBase.h"

namespace {

const char kEmptyText[] = "";
const char kCDATAOpen[] = "<![CDATA[";
const char kCDATAClose[] = "]]>";
// sizeof counts the terminator, so one is taken off: 9 for the opening marker and 3 for the
// closing one.
constexpr int kCDATAOpenLength = sizeof(kCDATAOpen) - 1;
constexpr int kCDATACloseLength = sizeof(kCDATAClose) - 1;

// The largest storage the 16-bit capacity can describe, terminator included.
constexpr int kMaxCapacity = OLAString::kMaxTextLength + 1;

bool IsEmptyText(const char* text) { return text == nullptr || text[0] == '\0'; }

// The platform's _stricmp in the "C" locale: only A-Z fold, compared as unsigned bytes.
int AsciiFold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// Texts of different length differ at the shorter one's terminator, so neither is read past its
// end. Both pointers must be non-null, which EqualsNoCase ensures before calling.
bool EqualIgnoringAsciiCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const int ca = AsciiFold(static_cast<unsigned char>(*a));
    const int cb = AsciiFold(static_cast<unsigned char>(*b));
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
}

// strncmp stops at a terminator, so a text shorter than the marker is compared without reading
// beyond it.
bool BeginsWithCDATAOpen(const char* text) { return std::strncmp(text, kCDATAOpen, kCDATAOpenLength) == 0; }

}  // namespace

OLAString::OLAString() : m_maxLength(-1), m_storage(nullptr), m_capacity(0), m_length(0), m_cdata(0) {}

OLAString::OLAString(const char* text) : OLAString() { SetText(text); }

OLAString::OLAString(const OLAString& other) : OLAString() {
  SetText(other.GetText());
  m_cdata = other.m_cdata;
  m_maxLength = other.m_maxLength;
}

OLAString::OLAString(OLAString&& other) noexcept
    : m_maxLength(other.m_maxLength),
      m_storage(other.m_storage),
      m_capacity(other.m_capacity),
      m_length(other.m_length),
      m_cdata(other.m_cdata) {
  // Ownership has moved. With capacity left nonzero, the other value's destructor would release
  // the block now held here.
  other.m_maxLength = -1;
  other.m_storage = nullptr;
  other.m_capacity = 0;
  other.m_length = 0;
  other.m_cdata = 0;
}

OLAString::~OLAString() {
  // A nonzero capacity is the sign that a block is owned; the same test guards each release in
  // this class.
  if (m_capacity != 0) OLAHeap::Release(m_storage);
}

void OLAString::Assign(const OLAString& other) {
  if (&other == this) return;
  // The text goes first because SetText may call Clear, which resets the maximum length and flag;
  // copying those two earlier would lose them.
  SetText(other.GetText());
  m_cdata = other.m_cdata;
  m_maxLength = other.m_maxLength;
}

int OLAString::FitsMaxLength() const { return m_length <= m_maxLength ? 1 : 0; }

void OLAString::SetMaxLength(short maxLength) { m_maxLength = maxLength; }

void OLAString::Truncate(short position) {
  // Without storage the capacity is 0, so this test also keeps the write below from going through
  // a null pointer. For "abcde" with capacity 6, position 5 is the last one accepted and merely
  // rewrites the terminator.
  if (position < 0 || position >= m_capacity) return;
  m_storage[position] = '\0';
  SyncLength();
}

void OLAString::TruncateToMaxLength() { Truncate(m_maxLength); }

OLAString& OLAString::operator=(const OLAString& other) {
  Assign(other);
  return *this;
}

OLAString& OLAString::operator=(OLAString&& other) noexcept {
  // Moving a value onto itself would otherwise release the block and then keep pointing at it.
  if (&other != this) {
    if (m_capacity != 0) OLAHeap::Release(m_storage);
    m_maxLength = other.m_maxLength;
    m_storage = other.m_storage;
    m_capacity = other.m_capacity;
    m_length = other.m_length;
    m_cdata = other.m_cdata;
    other.m_maxLength = -1;
    other.m_storage = nullptr;
    other.m_capacity = 0;
    other.m_length = 0;
    other.m_cdata = 0;
  }
  return *this;
}

OLAString& OLAString::operator=(const char* text) {
  SetText(text);
  return *this;
}

OLAString& OLAString::operator=(const _bstr_t& text) {
  const char* ansi = nullptr;
  try {
    ansi = static_cast<const char*>(text);
  } catch (...) {
    // The wrapper makes its ANSI text lazily and throws when it cannot; a value class never
    // throws, so this reads as the allocation failure it is.
    DropStorage();
    return *this;
  }
  SetText(ansi);
  return *this;
}

void OLAString::Clear() {
  if (m_capacity != 0) OLAHeap::Release(m_storage);
  m_maxLength = -1;
  m_storage = nullptr;
  m_capacity = 0;
  m_length = 0;
  m_cdata = 0;
}

void OLAString::DropStorage() {
  if (m_capacity != 0) OLAHeap::Release(m_storage);
  m_storage = nullptr;
  m_capacity = 0;
  m_length = 0;
}

bool OLAString::MakeRoom(int size) {
  // No growth is needed, but a size of zero or less also lands here on a value without storage.
  // There is no block to hand out then, so it counts as a failure.
  if (size <= m_capacity) {
    if (m_storage != nullptr) return true;
    DropStorage();
    return false;
  }
  if (size > kMaxCapacity) {
    // The 16-bit capacity cannot describe such a block; refuse it as the heap would.
    DropStorage();
    return false;
  }
  const bool hadStorage = m_capacity != 0;
  // The result goes into a local first: on failure the fields still describe the old block, and
  // DropStorage can release it. Append relies on the old text surviving a successful call.
  void* block = OLAHeap::Reallocate(hadStorage ? m_storage : nullptr, static_cast<std::size_t>(size));
  if (block == nullptr) {
    DropStorage();
    return false;
  }
  m_storage = static_cast<char*>(block);
  // A first block starts as all zeros and so reads as "" before anything is written. Bytes gained
  // by growing an existing block are not cleared.
  if (!hadStorage) std::memset(m_storage, 0, static_cast<std::size_t>(size));
  m_capacity = static_cast<short>(size);
  return true;
}

bool OLAString::SetText(const char* text) {
  if (IsEmptyText(text)) {
    if (m_capacity != 0) Clear();
    return true;
  }
  const std::size_t length = std::strlen(text);
  // The length is tested at full width, before the casts to int and short could change its value.
  if (length > static_cast<std::size_t>(kMaxTextLength)) {
    DropStorage();
    return false;
  }
  // The text may lie inside our own storage (SetText(TextAt(n))); it then fits already, so
  // MakeRoom keeps the block and the overlapping copy needs memmove.
  if (!MakeRoom(static_cast<int>(length) + 1)) return false;
  std::memmove(m_storage, text, length + 1);
  m_length = static_cast<short>(length);
  return true;
}

void OLAString::SetNumber(double number) {
  char area[64];
  // At 15 significant digits the longest result, with sign, point and three-digit exponent, is 22
  // characters, well within the area.
  CrtSnprintf(area, sizeof(area), "%.15g", number);
  SetText(area);
}

void OLAString::Append(const char* text) {
  if (IsEmptyText(text)) return;
  const std::size_t length = std::strlen(text);
  // Comparing with the space left avoids overflow in a sum: at length 32,760 at most 6 more
  // characters pass.
  if (length > static_cast<std::size_t>(kMaxTextLength - m_length)) {
    DropStorage();
    return;
  }
  // Appending a piece of our own text: the reallocation may move the block, so remember
  // where the piece sits and find it again afterwards.
  const std::less<const char*> before;
  // std::less gives a dependable order even for pointers into unrelated blocks, where a plain <
  // does not.
  const bool ownText = m_storage != nullptr && !before(text, m_storage) && before(text, m_storage + m_capacity);
  const std::ptrdiff_t ownOffset = ownText ? text - m_storage : 0;
  if (!MakeRoom(m_length + static_cast<int>(length) + 1)) return;
  if (ownText) text = m_storage + ownOffset;
  if (ownText) {
    // The first byte written may replace the very terminator that ended the piece, so the count
    // measured earlier decides where copying stops. Appending TextAt(1) to "abc" gives "abcbc";
    // the new terminator follows below.
    std::memmove(m_storage + m_length, text, length);
  } else {
    std::memcpy(m_storage + m_length, text, length);
  }
  m_length = static_cast<short>(m_length + length);
  m_storage[m_length] = '\0';
}

void OLAString::AppendChar(char character) {
  if (character == '\0') return;
  if (m_length >= kMaxTextLength) {
    DropStorage();
    return;
  }
  if (!MakeRoom(m_length + 2)) return;
  m_storage[m_length] = character;
  ++m_length;
  m_storage[m_length] = '\0';
}

void OLAString::SetTempFilePath(const char* name) {
  SetText(CrtGetEnv("TEMP"));
  if (m_length == 0) SetText(CrtGetEnv("TMP"));
  if (m_length == 0) SetText(".");
  // A failed SetText leaves length 0 and no storage; appending then would build a path
  // without its folder, so stop with the empty value.
  if (m_length == 0) return;
  const char last = m_storage[m_length - 1];
  if (last != '\\' && last != '/') AppendChar('\\');
  Append(name);
}

bool OLAString::LoadResourceString(HINSTANCE module, UINT id) {
  char area[512];
  area[0] = '\0';
  const int loaded = LoadStringA(module, id, area, static_cast<int>(sizeof(area)));
  if (loaded <= 0) area[0] = '\0';
  area[sizeof(area) - 1] = '\0';
  // Stored even after a failed load, so the previous text never remains in place of a missing
  // resource.
  const bool stored = SetText(area);
  return loaded > 0 && stored;
}

const char* OLAString::GetText() const { return m_storage != nullptr ? m_storage : kEmptyText; }

short OLAString::GetLength() const { return m_length; }

short OLAString::GetMaxLength() const { return m_maxLength; }

char* OLAString::GetBuffer(short size) {
  if (!MakeRoom(size)) return nullptr;
  return m_storage;
}

void OLAString::SyncLength() {
  if (m_storage == nullptr || m_capacity == 0) {
    m_length = 0;
    return;
  }
  // The forced zero keeps strlen inside the block. If all 6 bytes of a block were written nonzero,
  // the last is lost and the length becomes 5.
  m_storage[m_capacity - 1] = '\0';
  m_length = static_cast<short>(std::strlen(m_storage));
}

const char* OLAString::TextAt(short position) const { return GetText() + position; }

std::int32_t OLAString::IsCDATA() const { return m_cdata; }

void OLAString::SetCDATA(std::int32_t flag) { m_cdata = flag; }

bool OLAString::operator==(const OLAString& other) const {
  // Equal lengths let memcmp use one count for both sides, and the zero test that follows keeps
  // null storage away from it.
  if (m_length != other.m_length) return false;
  if (m_length == 0) return true;
  return std::memcmp(m_storage, other.m_storage, static_cast<std::size_t>(m_length)) == 0;
}

bool OLAString::operator==(const char* text) const {
  // Handled first because an empty value may have no storage, and strcmp must not receive a null
  // pointer.
  if (m_length == 0) return IsEmptyText(text);
  if (IsEmptyText(text)) return false;
  return std::strcmp(m_storage, text) == 0;
}

bool OLAString::operator!=(const OLAString& other) const { return !(*this == other); }

bool OLAString::operator!=(const char* text) const { return !(*this == text); }

bool OLAString::EqualsNoCase(const char* text) const {
  if (m_length == 0) return IsEmptyText(text);
  if (IsEmptyText(text)) return false;
  return EqualIgnoringAsciiCase(m_storage, text);
}

bool OLAString::IsBlank() const {
  if (m_length == 0 || m_storage == nullptr) return true;
  for (short i = 0; i < m_length; ++i) {
    const char c = m_storage[i];
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return false;
  }
  return true;
}

void OLAString::Fill(char character) {
  if (m_capacity <= 0) return;
  std::memset(m_storage, static_cast<unsigned char>(character), static_cast<std::size_t>(m_capacity));
  SyncLength();
}

void OLAString::TrimLeft() {
  if (m_length == 0) return;
  short first = 0;
  while (first < m_length && m_storage[first] == ' ') ++first;
  if (first == 0) return;
  // One extra byte carries the terminator along: for "  ab" three bytes move to the front.
  std::memmove(m_storage, m_storage + first, static_cast<std::size_t>(m_length - first) + 1);
  SyncLength();
}

void OLAString::TrimRight() {
  if (m_length == 0) return;
  short end = m_length;
  while (end > 0 && m_storage[end - 1] == ' ') --end;
  // The index never exceeds the old length, so it lies inside the block. An all-blank text ends at
  // 0 and keeps its storage.
  m_storage[end] = '\0';
  m_length = end;
}

void OLAString::MakeLower() {
  for (short i = 0; i < m_length; ++i) {
    // The cast matters for bytes above 127: as negative char values they would be outside what
    // tolower accepts.
    m_storage[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(m_storage[i])));
  }
}

void OLAString::MakeUpper() {
  for (short i = 0; i < m_length; ++i) {
    m_storage[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(m_storage[i])));
  }
}

// Pattern and replacement may point into this value's own text, since that text is not changed
// until the final Assign.
void OLAString::Replace(const char* pattern, const char* replacement) {
  const char* text = GetText();
  const std::size_t patternLength = pattern == nullptr ? 0 : std::strlen(pattern);
  const std::size_t replacementLength = replacement == nullptr ? 0 : std::strlen(replacement);

  // Measure first so the result is made in one exact allocation, and a result too long for a
  // value is refused whole instead of piece by piece.
  std::size_t resultLength = static_cast<std::size_t>(m_length);
  if (patternLength != 0) {
    for (const char* at = std::strstr(text, pattern); at != nullptr; at = std::strstr(at + patternLength, pattern)) {
      // Subtracting first cannot go below zero, because each match still occupies its pattern's
      // length in the count. For "banana" with "a" to "xy" the count runs 6, 7, 8, 9.
      resultLength = resultLength - patternLength + replacementLength;
      if (resultLength > static_cast<std::size_t>(kMaxTextLength)) break;
    }
  }

  OLAString result;
  if (resultLength != 0) {
    char* out = resultLength <= static_cast<std::size_t>(kMaxTextLength)
                    ? result.GetBuffer(static_cast<short>(resultLength + 1))
                    : nullptr;
    if (out != nullptr) {
      const char* scan = text;
      if (patternLength != 0) {
        // Repeats the matches of the measuring pass. The search resumes behind each match in the
        // source, so inserted text is never searched itself.
        for (const char* at = std::strstr(scan, pattern); at != nullptr; at = std::strstr(scan, pattern)) {
          const std::size_t run = static_cast<std::size_t>(at - scan);
          std::memcpy(out, scan, run);
          out += run;
          if (replacementLength != 0) std::memcpy(out, replacement, replacementLength);
          out += replacementLength;
          scan = at + patternLength;
        }
      }
      // Copies the tail after the last match with its terminator, which exactly fills the measured
      // size.
      std::strcpy(out, scan);
      result.SyncLength();
    }
  }
  Assign(result);
}

void OLAString::WrapCDATA() {
  if (!BeginsWithCDATAOpen(GetText())) {
    OLAString wrapped;
    // Summed as int, since a full-length text would overflow a short. "abcde" needs 9 + 5 + 3 + 1
    // = 18 bytes.
    const int size = kCDATAOpenLength + m_length + kCDATACloseLength + 1;
    char* out = size <= kMaxCapacity ? wrapped.GetBuffer(static_cast<short>(size)) : nullptr;
    if (out != nullptr) {
      std::memcpy(out, kCDATAOpen, kCDATAOpenLength);
      std::memcpy(out + kCDATAOpenLength, GetText(), static_cast<std::size_t>(m_length));
      std::memcpy(out + kCDATAOpenLength + m_length, kCDATAClose, kCDATACloseLength + 1);
      wrapped.SyncLength();
    }
    Assign(wrapped);
  }
  // Must follow Assign, which copies the flag 0 of the freshly built value.
  m_cdata = 1;
}

void OLAString::UnwrapCDATA() {
  if (BeginsWithCDATAOpen(GetText())) {
    OLAString inner(TextAt(kCDATAOpenLength));
    // "<![CDATA[abcde]]>" leaves "abcde]]>" of length 8, cut at 5. With fewer than three
    // characters the position is negative and Truncate ignores it.
    inner.Truncate(static_cast<short>(inner.GetLength() - 3));
    Assign(inner);
  }
  m_cdata = 0;
}

OLAString operator+(const OLAString& left, const OLAString& right) {
  OLAString sum;
  sum.Assign(left);
  sum.Append(right.GetText());
  // Assign has already brought over the left flag, so this matters for the right operand, whose
  // flag counts only when exactly 1.
  if (left.IsCDATA() == 1 || right.IsCDATA() == 1) sum.SetCDATA(1);
  return sum;
}

// Swapping the sides hands the work to the member comparison, including its treatment of null and
// empty text.
bool operator==(const char* left, const OLAString& right) { return right == left; }

bool operator!=(const char* left, const OLAString& right) { return !(right == left); }
