// XMLBuilder's date elements. Their texts are digits, "T" and a sign: plain ASCII, written as
// formed, neither escaped nor filtered.

#include <cstdint>

#include "ola/OLADateTime.h"
#include "ola/OLAString.h"
#include "platform/Crt.h"
#include "xml/OlaBuild.h"

namespace {

// "%d%02.0f%02.0f" of a year of at most five digits and two two-digit fields.
constexpr std::size_t kDateArea = 16;

}  // namespace

int XMLBuilder::AddDateTimeElement(const OLAString& name, DATE date) {
  // Outside the supported range the value stays default, which is not valid, so the text stays
  // empty and the element is written empty.
  OLADateTime value;
  value.FromOleDate(date);
  OLAString text;
  // A valid value whose text could not be stored loses its element's text.
  if (!value.ToCompactText(text) && value.IsDateValid() && value.IsTimeValid()) NoteFailure();
  return WriteElement(name, text);
}

int XMLBuilder::AddLocalDateTimeElement(const OLAString& name, DATE date) {
  OLADateTime value;
  value.FromOleDate(date);
  // The date is a local clock time. Read at offset 0 it would stand for an instant hours away,
  // and for several hours after each daylight-saving change-over the other zone would be
  // stamped ("05:00-0500" on the morning clocks went forward). Reading it at the local standard
  // offset puts the daylight-saving test at the right instant.
  value.zoneOffset = static_cast<std::int16_t>(-OLADateTimeBase::LocalBias(value.year) / 3600);
  // A zone outside the table still carries its offset ("---"), which is what the text needs.
  value.SetLocalZone();
  OLAString text;
  // A valid value whose text could not be stored loses its element's text.
  if (!value.ToCompactText(text) && value.IsDateValid() && value.IsTimeValid()) NoteFailure();
  return WriteElement(name, text);
}

int XMLBuilder::AddDateElement(const OLAString& name, DATE date) {
  OLADateTime value;
  value.FromOleDate(date);
  char text[kDateArea];
  // Month and day go through the floating-point conversion, as the documents have always had
  // them; "%02.0f" of a whole number is the same two digits as "%02u".
  CrtSnprintf(text, sizeof text, "%d%02.0f%02.0f", static_cast<int>(value.year), static_cast<double>(value.month),
              static_cast<double>(value.day));
  return WriteElement(name, MadeText(text));
}
