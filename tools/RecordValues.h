#pragma once
// Property values of data file records as the kestrove command reads them from its command
// line and prints them.

#include <string>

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
/// "name:type=value" with a text value quoted and escaped as a JSON string.
std::string PropertyItem(const std::string& name, const VARIANT& value);
/// One line of `record list`: name, identifier, then the properties' items, blank-separated.
std::string RecordLine(const HostApp::RecordInfo& record);

}  // namespace KestroveTool
