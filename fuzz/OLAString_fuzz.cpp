// Drives an OLAString through input-chosen operations and checks each step against a plain
// std::string model of the same rules: any difference, any write past the storage (ASan) or any
// undefined arithmetic (UBSan) stops the run.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ola/OLAString.h"

namespace {

constexpr int kMaxText = OLAString::kMaxTextLength;
const std::string kOpen = "<![CDATA[";

// A cursor over the fuzzer's bytes. Reads past the end give 0 instead of failing, so an operation
// that starts near the end of the input still gets all its arguments.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  bool Empty() const { return m_at >= m_size; }
  std::uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
  // High byte first, so 0xFF 0xFE gives -2. The high byte is read in its own statement because the
  // order in which the operands of | are evaluated is not fixed.
  short Short() {
    const int high = Byte();
    return static_cast<short>((high << 8) | Byte());
  }
  // A text without NUL: a length byte, then that many bytes; the second form repeats a short
  // piece so that the 32,766-character limit is within reach.
  std::string Text() {
    // The low six bits give the length, 0 to 63; both top bits set choose the repeated form.
    const std::uint8_t form = Byte();
    std::string piece;
    const std::size_t length = form & 0x3F;
    for (std::size_t i = 0; i < length && !Empty(); ++i) {
      const char c = static_cast<char>(Byte());
      // A NUL is consumed but dropped, so c_str() shows the class the same text as the model
      // holds.
      if (c != '\0') piece += c;
    }
    if ((form & 0xC0) == 0xC0 && !piece.empty()) {
      // At most 16,380 characters result, for instance 60 characters 273 times. Two such texts
      // make 32,760, so passing the limit takes further appends, a Sum or a growing Replace.
      const std::size_t repeat = 1 + Byte() * 64 / piece.size();
      std::string text;
      for (std::size_t i = 0; i < repeat; ++i) text += piece;
      return text;
    }
    return piece;
  }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_at = 0;
};

// The expected state. A capacity of 0 means no storage; otherwise it counts the terminator, so it
// stays above text.size(). It grows or falls to 0, never shrinks in between.
struct Model {
  std::string text;
  int capacity = 0;
  int maxLength = -1;
  std::int32_t cdata = 0;

  // Gives up text and storage but keeps maxLength and cdata, unlike Clear.
  void Drop() {
    text.clear();
    capacity = 0;
  }
  void Clear() {
    Drop();
    maxLength = -1;
    cdata = 0;
  }
  void Room(int size) {
    if (size > capacity) capacity = size;
  }
  void SetText(const std::string& t) {
    if (t.empty()) {
      // With storage, an empty text resets the limit and flag too; without storage it changes
      // nothing, so a maxLength of 10 set beforehand survives.
      if (capacity != 0) Clear();
      return;
    }
    if (static_cast<int>(t.size()) > kMaxText) return Drop();
    Room(static_cast<int>(t.size()) + 1);
    text = t;
  }
  void Append(const std::string& t) {
    if (t.empty()) return;
    // An append that would pass the limit loses the old text as well, not just the addition.
    if (text.size() + t.size() > static_cast<std::size_t>(kMaxText)) return Drop();
    Room(static_cast<int>(text.size() + t.size()) + 1);
    text += t;
  }
  // A fresh value holding `t` (as the class's temporaries do), then Assign of it.
  void AssignFresh(std::string t) {
    // An overlong text becomes empty before SetText sees it, so it takes the empty path there, not
    // the Drop path.
    if (static_cast<int>(t.size()) > kMaxText) t.clear();
    SetText(t);
    // Set even after SetText, which leaves both fields alone when it stores a text or finds no
    // storage.
    cdata = 0;
    maxLength = -1;
  }
  void Truncate(int position) {
    // The bound is the capacity, not the text length. A maxLength of -1 is therefore a no-op when
    // passed here.
    if (position < 0 || position >= capacity) return;
    // Without this test, resize would lengthen the model with NULs for a position between the
    // text's end and the capacity.
    if (static_cast<std::size_t>(position) < text.size()) text.resize(static_cast<std::size_t>(position));
  }
};

void Check(bool ok, const char* what, const OLAString& value, const Model& model) {
  if (ok) return;
  std::fprintf(stderr,
               "mismatch in %s: value \"%.80s\" (%d) max %d cdata %d; model \"%.80s\" (%zu) max %d cdata %d cap %d\n",
               what, value.GetText(), value.GetLength(), value.GetMaxLength(), value.IsCDATA(), model.text.c_str(),
               model.text.size(), model.maxLength, model.cdata, model.capacity);
  std::abort();
}

// Folds A to Z alone; bytes above 0x7F must match exactly.
bool AsciiEqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto fold = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
    if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  OLAString value;
  Model model;
  for (int step = 0; step < 64 && !in.Empty(); ++step) {
    // Cases 0 to 15 are named below; the remaining value, 16, reaches default.
    const std::uint8_t op = in.Byte() % 17;
    const char* name = "";
    switch (op) {
      case 0: {
        name = "SetText";
        const std::string t = in.Text();
        const bool ok = value.SetText(t.c_str());
        Check(ok == (t.size() <= static_cast<std::size_t>(kMaxText)), "SetText result", value, model);
        model.SetText(t);
        break;
      }
      case 1: {
        name = "Append";
        const std::string t = in.Text();
        value.Append(t.c_str());
        model.Append(t);
        break;
      }
      case 2: {
        name = "AppendChar";
        const char c = static_cast<char>(in.Byte());
        value.AppendChar(c);
        // A one-character string holding NUL would have length 1, so NUL is mapped to an empty
        // append.
        model.Append(c == '\0' ? std::string() : std::string(1, c));
        break;
      }
      case 3: {
        name = "Replace";
        const std::string pattern = in.Text();
        const std::string replacement = in.Text();
        value.Replace(pattern.c_str(), replacement.c_str());
        std::string result;
        if (pattern.empty()) {
          // The text stays, yet AssignFresh below still resets the limit and flag.
          result = model.text;
        } else {
          // Matches are taken left to right without overlap, and replacements are not searched
          // again: "aaa" with "aa" to "b" gives "ba".
          std::size_t scan = 0;
          for (std::size_t at = model.text.find(pattern); at != std::string::npos;
               at = model.text.find(pattern, scan)) {
            result.append(model.text, scan, at - scan);
            result += replacement;
            scan = at + pattern.size();
          }
          result.append(model.text, scan, std::string::npos);
        }
        model.AssignFresh(result);
        break;
      }
      case 4: {
        name = "WrapCDATA";
        value.WrapCDATA();
        if (model.text.compare(0, kOpen.size(), kOpen) != 0) {
          model.AssignFresh(kOpen + model.text + "]]>");
        }
        // Set after AssignFresh, which zeroes it. A text already starting with the opener is not
        // wrapped twice and keeps its maxLength.
        model.cdata = 1;
        break;
      }
      case 5: {
        name = "UnwrapCDATA";
        value.UnwrapCDATA();
        if (model.text.compare(0, kOpen.size(), kOpen) == 0) {
          std::string inner = model.text.substr(kOpen.size());
          // The last three characters go whatever they are; a remainder shorter than three stays
          // whole.
          if (inner.size() >= 3) inner.resize(inner.size() - 3);
          model.AssignFresh(inner);
        }
        model.cdata = 0;
        break;
      }
      case 6: {
        name = "Truncate";
        const short position = in.Short();
        value.Truncate(position);
        model.Truncate(position);
        break;
      }
      case 7: {
        name = "SetMaxLength";
        const short maxLength = in.Short();
        value.SetMaxLength(maxLength);
        model.maxLength = maxLength;
        break;
      }
      case 8:
        name = "TruncateToMaxLength";
        value.TruncateToMaxLength();
        model.Truncate(model.maxLength);
        break;
      case 9:
        name = "Clear";
        value.Clear();
        model.Clear();
        break;
      case 10:
        name = "TrimLeft";
        value.TrimLeft();
        // Edits the text directly, so the capacity stays even when only spaces were there and
        // nothing remains.
        model.text.erase(0, model.text.find_first_not_of(' ') == std::string::npos ? model.text.size()
                                                                                   : model.text.find_first_not_of(' '));
        break;
      case 11: {
        name = "TrimRight";
        value.TrimRight();
        const std::size_t last = model.text.find_last_not_of(' ');
        model.text.resize(last == std::string::npos ? 0 : last + 1);
        break;
      }
      case 12: {
        name = "Sum";
        const OLAString copy(value);
        OLAString sum = copy + value;
        std::string expected = model.text + model.text;
        if (expected.size() > static_cast<std::size_t>(kMaxText)) expected.clear();
        Check(sum == expected.c_str(), "Sum text", sum, model);
        value.Assign(sum);
        // Both operands carry this value's fields, so the sum (and this value after Assign)
        // keeps them whatever happens to the text.
        const int oldMaxLength = model.maxLength;
        const std::int32_t oldCdata = model.cdata;
        model.SetText(expected);
        // SetText clears both fields when the doubled text was too long and storage existed, hence
        // the saved copies.
        model.maxLength = oldMaxLength;
        model.cdata = oldCdata;
        break;
      }
      case 13: {
        name = "SetCDATA";
        // Sign-extended, so 0xFF becomes -1; the flag must come back exactly, not just as 0 or 1.
        const std::int32_t flag = static_cast<std::int8_t>(in.Byte());
        value.SetCDATA(flag);
        model.cdata = flag;
        break;
      }
      case 14: {
        name = "GetBuffer";
        const short wanted = in.Short();
        char* storage = value.GetBuffer(wanted);
        // A zero or negative request never shrinks the block, and yields no storage if there was
        // none.
        if (wanted > model.capacity) model.capacity = wanted;
        if (model.capacity == 0) model.Drop();
        Check((storage != nullptr) == (model.capacity > 0), "GetBuffer storage", value, model);
        if (storage != nullptr) {
          // Writing the whole block must be allowed: it is exactly the capacity.
          const std::string saved = model.text;
          std::memset(storage, 'q', static_cast<std::size_t>(model.capacity));
          // Puts back the text and its terminator, which fit because the capacity exceeds the text
          // length.
          std::memcpy(storage, saved.c_str(), saved.size() + 1);
          value.SyncLength();
        }
        break;
      }
      case 15: {
        name = "Equality";
        const std::string t = in.Text();
        Check((value == t.c_str()) == (model.text == t), "==", value, model);
        Check(value.EqualsNoCase(t.c_str()) == AsciiEqualNoCase(model.text, t), "EqualsNoCase", value, model);
        break;
      }
      default: {
        name = "AppendSelf";
        // The range includes the text's end, where the tail is empty, and avoids a modulo by zero.
        // "abc" from 1 becomes "abcbc".
        const short at = static_cast<short>(in.Byte() % (model.text.size() + 1));
        value.Append(value.TextAt(at));
        model.Append(model.text.substr(static_cast<std::size_t>(at)));
        break;
      }
    }
    Check(std::strcmp(value.GetText(), model.text.c_str()) == 0, name, value, model);
    Check(value.GetLength() == static_cast<short>(model.text.size()), "length", value, model);
    Check(value.GetMaxLength() == model.maxLength, "max length", value, model);
    Check(value.IsCDATA() == model.cdata, "cdata", value, model);
    // With maxLength -1 even an empty text does not fit, since 0 is greater than -1.
    Check(value.FitsMaxLength() == (static_cast<int>(model.text.size()) <= model.maxLength ? 1 : 0), "FitsMaxLength",
          value, model);
  }
  return 0;
}
