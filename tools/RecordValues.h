#pragma once
// Property values of data file records as the kestrove command reads them from its command
// line and prints them.

#include <string>
#include <vector>

#include "hostapp/company/CompanyFile.h"
#include "platform/OleAuto.h"

namespace KestroveTool {

/// Property value types the command writes.
enum class ValueType { Text, I4, R8, Bool, Empty };

/// "text", "i4", "r8", "bool", "empty" into `type`; false for another word.
bool ParseValueType(const std::string& word, ValueType* type);
/// Builds the VARIANT for `text` read as `type` (VT_BSTR, VT_I4, VT_R8, VT_BOOL, VT_EMPTY).
/// False with the reason in `why` when the text is not a value of that type.
bool MakeValue(ValueType type, const std::string& text, VARIANT* value, std::string* why);

/// The type word of a stored value ("text", "i4", "r8", "bool", "empty", or the automation
/// name of any other type, as "i2", "date", "cy").
std::string TypeName(VARTYPE vt);
/// The value's text: decimal numbers, "true"/"false", shortest round-trip doubles, the text
/// itself; for other types the automation conversion to text ("" for empty).
std::string ValueText(const VARIANT& value);
/// A record or property name as listed: as it is, or quoted and escaped as a JSON string when
/// it is empty, starts with a quote, or holds a blank, a control character (line breaks) or a
/// quote, and for a property also ':' or '=', so that every line reads back one way.
std::string ListedName(const std::string& name, bool property);
/// "name:type=value" with a text value quoted and escaped as a JSON string ("name:empty").
std::string PropertyItem(const std::string& name, const VARIANT& value);
/// One line of `record list`: name, identifier, then the properties' items, blank-separated.
std::string RecordLine(const HostApp::RecordInfo& record);
/// `record list --json`: one array of {"name", "id", "dataVersion", "properties": [{"name",
/// "type", "value"}]}; a value is a JSON number only where one holds it exactly (64-bit
/// integers beyond 2^53, decimals, currency, dates and non-finite reals are the listing's text),
/// null for empty and null values.
std::string RecordsJson(const std::vector<HostApp::RecordInfo>& records);

}  // namespace KestroveTool
