// XMLBuilder's number, amount and yes/no elements. Their texts are written as formatted,
// neither escaped nor filtered: every one of them is plain ASCII.

#include <cstdint>

#include "ola/OLAAmount.h"
#include "ola/OLAPrecisionInteger.h"
#include "ola/OLAString.h"
#include "platform/Crt.h"
#include "xml/OlaBuild.h"

namespace {

// The integer texts are at most 11 characters; the C runtime's form is used as it is.
constexpr std::size_t kIntegerArea = 16;
// The floating-point texts usually fit here; longer ones get room of their own.
constexpr std::size_t kFloatArea = 20;

}  // namespace

int XMLBuilder::AddNotDoneElement(const OLAString& name) { return WriteElement(name, MadeText("NOT DONE")); }

int XMLBuilder::AddIntElement(const OLAString& name, std::int32_t value) {
  char text[kIntegerArea];
  CrtSnprintf(text, sizeof text, "%d", static_cast<int>(value));
  return WriteElement(name, MadeText(text));
}

int XMLBuilder::AddLongElement(const OLAString& name, LONG value) {
  // The platform's long is 32 bits, so "%ld" prints what "%d" prints.
  char text[kIntegerArea];
  CrtSnprintf(text, sizeof text, "%d", static_cast<int>(value));
  return WriteElement(name, MadeText(text));
}

int XMLBuilder::AddFixedElement(const OLAString& name, double value, std::int32_t decimals) {
  // A negative precision is printf's "no precision given", which means six places.
  const int precision = decimals < 0 ? 6 : static_cast<int>(decimals);
  char area[kFloatArea];
  const int length = CrtSnprintf(area, sizeof area, "%.*f", precision, value);
  if (length < 0) return kNoValue;
  if (static_cast<std::size_t>(length) < sizeof area) return WriteElement(name, MadeText(area));
  // Large magnitudes or many decimals: the whole text, never a cut one, or none at all.
  if (length > OLAString::kMaxTextLength) return kNoValue;
  OLAString text;
  char* room = text.GetBuffer(static_cast<short>(length + 1));
  if (room == nullptr) return kNoValue;
  CrtSnprintf(room, static_cast<std::size_t>(length) + 1, "%.*f", precision, value);
  text.SyncLength();
  return WriteElement(name, text);
}

int XMLBuilder::AddDoubleElement(const OLAString& name, double value) {
  // "%.15g" needs at most 22 characters ("-1.23456789012345e-308"), and more for the
  // runtime's texts of infinities and NaNs on some platforms: measure, never cut.
  char area[kFloatArea];
  const int length = CrtSnprintf(area, sizeof area, "%.15g", value);
  if (length < 0) return kNoValue;
  if (static_cast<std::size_t>(length) < sizeof area) return WriteElement(name, MadeText(area));
  char wide[64];
  if (static_cast<std::size_t>(length) >= sizeof wide) return kNoValue;
  CrtSnprintf(wide, sizeof wide, "%.15g", value);
  return WriteElement(name, MadeText(wide));
}

namespace {
// The text of a valid precision value, or null when there is none to write.
const char* NumberText(const OLAPrecisionInteger& value) {
  if (!value.IsValid()) return nullptr;
  const char* text = value.ToText();
  return text != nullptr && *text != '\0' ? text : nullptr;
}
}  // namespace

int XMLBuilder::AddAmountElement(const OLAString& name, OLAAmount value) {
  const char* text = NumberText(value);
  return text ? WriteElement(name, MadeText(text)) : kNoValue;
}

int XMLBuilder::AddPrecisionElement(const OLAString& name, OLAPrecisionInteger value) {
  const char* text = NumberText(value);
  return text ? WriteElement(name, MadeText(text)) : kNoValue;
}

int XMLBuilder::AddDecimalElement(const OLAString& name, OLAPrecisionInteger value) {
  return XMLBuilder::AddPrecisionElement(name, value);
}

int XMLBuilder::AddYesNoElement(const OLAString& name, VARIANT_BOOL value) {
  return WriteElement(name, MadeText(value == VARIANT_TRUE ? "Y" : "N"));
}
