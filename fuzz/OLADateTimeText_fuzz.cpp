// The date and time readers on arbitrary text: ParseDateTime, ParseCompactText, ParseTime,
// ParseZone and ParseDigits. Whatever a reader accepts must write out (ToText, ToCompactText) and
// read back to the same fields, and the written text must be stable; any difference, any read past
// the text (ASan) or undefined arithmetic (UBSan) stops the run.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ola/OLADateTime.h"
#include "ola/OLATime.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& input, const char* written) {
  std::fprintf(stderr, "%s: input \"%s\" wrote \"%s\"\n", what, input.c_str(), written ? written : "(null)");
  std::abort();
}

bool SameFields(const OLADateTimeBase& a, const OLADateTimeBase& b, bool millisecond) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
         a.second == b.second && (!millisecond || a.millisecond == b.millisecond) && a.zoneOffset == b.zoneOffset;
}

// The zone name survives a text form only where the form writes it.
bool SameName(const OLADateTimeBase& a, const OLADateTimeBase& b) {
  return std::strcmp(a.zoneName.GetText(), b.zoneName.GetText()) == 0;
}

void FullForm(const std::string& input) {
  OLADateTime value;
  if (!value.ParseDateTime(input.c_str())) return;
  OLAString text;
  if (!value.ToText(text)) Fail("an accepted date-time does not write", input, nullptr);
  OLADateTime back;
  if (!back.ParseDateTime(text.GetText())) Fail("ParseDateTime refuses what ToText wrote", input, text.GetText());
  if (!SameFields(value, back, true) || (value.zoneOffset != 0 && !SameName(value, back)))
    Fail("ParseDateTime of ToText changes the fields", input, text.GetText());
  OLAString again;
  if (!back.ToText(again) || std::strcmp(again.GetText(), text.GetText()) != 0)
    Fail("ToText is not stable", input, again.GetText());
}

void CompactForm(const std::string& input) {
  OLADateTime value;
  if (!value.ParseCompactText(input.c_str())) return;
  OLAString text;
  // The compact reader takes a date without checking it; only a valid one has a text form.
  if (!value.ToCompactText(text)) return;
  OLADateTime back;
  if (!back.ParseCompactText(text.GetText()))
    Fail("ParseCompactText refuses what ToCompactText wrote", input, text.GetText());
  if (!SameFields(value, back, false))
    Fail("ParseCompactText of ToCompactText changes the fields", input, text.GetText());
  OLAString again;
  if (!back.ToCompactText(again) || std::strcmp(again.GetText(), text.GetText()) != 0)
    Fail("ToCompactText is not stable", input, again.GetText());
}

void TimeForm(const std::string& input) {
  OLATime value;
  if (!value.ParseTime(input.c_str())) return;
  OLAString text;
  if (!value.ToText(text)) Fail("an accepted time does not write", input, nullptr);
  OLATime back;
  if (!back.ParseTime(text.GetText())) Fail("ParseTime refuses what ToText wrote", input, text.GetText());
  if (!SameFields(value, back, true) || !SameName(value, back))
    Fail("ParseTime of ToText changes the fields", input, text.GetText());
}

void Zone(const std::string& input) {
  OLATime value;
  value.SetZone("abc", 3);
  if (!value.ParseZone(input.c_str())) return;
  if (value.zoneName.GetLength() > 3) Fail("a zone name longer than three characters", input, value.zoneName.GetText());
}

// ParseDigits against a model: it reads up to five characters, all of which must be digits, and
// never looks past the fifth digit (callers cut each slot out of the text first).
void Digits(const std::string& input, std::uint8_t shape) {
  const int exactCount = shape % 7;   // 0: any count
  const int width = (shape / 7) % 7;  // 0: no slot to fill
  const std::size_t read = input.size() < 5 ? input.size() : 5;
  bool digitsOnly = true;
  unsigned value = 0;
  for (std::size_t i = 0; i < read; ++i) {
    digitsOnly = digitsOnly && input[i] >= '0' && input[i] <= '9';
    value = (value * 10 + static_cast<unsigned>(input[i] - '0')) & 0xFFFFu;
  }
  for (int missing = width - static_cast<int>(read); missing > 0; --missing) value = (value * 10) & 0xFFFFu;
  const bool expected = digitsOnly && (exactCount == 0 || static_cast<std::size_t>(exactCount) == read);
  std::uint16_t out = 0xBEEF;
  const bool accepted = OLADateTimeBase::ParseDigits(input.c_str(), out, exactCount, width);
  if (accepted != expected) Fail("ParseDigits accepts or refuses against the model", input, nullptr);
  if (accepted && out != value) Fail("ParseDigits reads another value than the model", input, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte shapes ParseDigits; the rest is the text, up to its first NUL.
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string text(input.c_str());
  FullForm(text);
  CompactForm(text);
  TimeForm(text);
  Zone(text);
  Digits(text, data[0]);
  return 0;
}
