/*
 * Turns property values between command-line words, VARIANTs and printed text. On the way in,
 * ParseValueType picks the type and MakeValue builds a VARIANT of that type or gives a reason for
 * refusing. On the way out, TypeName and ValueText supply the two halves that PropertyItem joins
 * and RecordLine strings together, while RecordsJson builds the same records as JSON through
 * JsonValue, which falls back on ValueText. Nothing is shared between calls.
 */
#include "tools/RecordValues.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/CComVariant.h"
#include "platform/CodePageText.h"
#include "tools/CommandText.h"

namespace KestroveTool {

namespace {

// The replace handler puts U+FFFD in place of bytes that are not valid UTF-8; the default handler
// would throw and lose the whole listing.
std::string QuoteJson(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string ShortestDouble(double value) {
  // NaN compares unequal even to itself, so the loop below could not recognise it; both non-finite
  // cases get a fixed spelling here instead of the C library's.
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The shortest text that reads back as the same double.
  char buffer[40];
  // Precision counts significant digits: 25 gives "2e+01" at one digit, which reads back as 20,
  // then "25" at two, which matches. 17 digits identify any finite double, so the last pass leaves
  // a usable text even without a break.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
    if (std::strtod(buffer, nullptr) == value) break;
  }
  return buffer;
}

}  // namespace

bool ParseValueType(const std::string& word, ValueType* type) {
  static const std::pair<const char*, ValueType> kWords[] = {
      {"text", ValueType::Text}, {"i4", ValueType::I4},       {"r8", ValueType::R8},
      {"bool", ValueType::Bool}, {"empty", ValueType::Empty},
  };
  for (const auto& entry : kWords) {
    if (word == entry.first) {
      *type = entry.second;
      return true;
    }
  }
  return false;
}

bool MakeValue(ValueType type, const std::string& text, VARIANT* value, std::string* why) {
  // The value is a valid VT_EMPTY on each return, failures included. VariantInit releases nothing,
  // so the caller must pass a VARIANT that owns no string or object.
  VariantInit(value);
  switch (type) {
    case ValueType::Empty:
      return true;
    case ValueType::Text: {
      BSTR made = nullptr;
      if (FAILED(BstrFromCodePage(CP_UTF8, text.data(), static_cast<int>(text.size()), &made))) {
        *why = "out of memory";
        return false;
      }
      // The VARIANT takes over the new BSTR, so whoever clears the VARIANT frees the string.
      value->vt = VT_BSTR;
      value->bstrVal = made;
      return true;
    }
    case ValueType::I4: {
      LONG number = 0;
      const char* end = text.data() + text.size();
      const auto parsed = std::from_chars(text.data(), end, number);
      // from_chars takes no leading blank or plus sign and stops at the first character that does
      // not fit. "12x" leaves ptr before end, and 2147483648 sets result_out_of_range; both are
      // refused.
      if (text.empty() || parsed.ec != std::errc() || parsed.ptr != end) {
        *why = "'" + text + "' is not a 32-bit integer";
        return false;
      }
      value->vt = VT_I4;
      value->lVal = number;
      return true;
    }
    case ValueType::R8: {
      // strtod sets errno on a range error but does not clear it on success, so a value left from
      // an earlier call would look like a failure.
      errno = 0;
      char* end = nullptr;
      const double number = std::strtod(text.c_str(), &end);
      // Each test catches something different: trailing text as in "1.5kg", a range error as in
      // "1e999", and the words "inf" and "nan", which strtod accepts without an error.
      if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(number)) {
        *why = "'" + text + "' is not a finite number";
        return false;
      }
      value->vt = VT_R8;
      value->dblVal = number;
      return true;
    }
    case ValueType::Bool: {
      std::string word;
      // Folds ASCII letters only, independent of the locale: 'Y' (89) becomes 'y' (121).
      for (char c : text) word += static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
      bool on = false;
      if (word == "true" || word == "1" || word == "yes" || word == "on") {
        on = true;
      } else if (!(word == "false" || word == "0" || word == "no" || word == "off")) {
        *why = "'" + text + "' is not a yes/no value (true/false, 1/0, yes/no, on/off)";
        return false;
      }
      value->vt = VT_BOOL;
      // VARIANT_TRUE is -1, all bits set, so a C++ true must not be stored directly.
      value->boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
      return true;
    }
  }
  return false;
}

std::string TypeName(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY:
      return "empty";
    case VT_NULL:
      return "null";
    case VT_I2:
      return "i2";
    case VT_I4:
      return "i4";
    case VT_R4:
      return "r4";
    case VT_R8:
      return "r8";
    case VT_CY:
      return "cy";
    case VT_DATE:
      return "date";
    case VT_BSTR:
      return "text";
    case VT_ERROR:
      return "error";
    case VT_BOOL:
      return "bool";
    case VT_DECIMAL:
      return "decimal";
    case VT_I1:
      return "i1";
    case VT_UI1:
      return "ui1";
    case VT_UI2:
      return "ui2";
    case VT_UI4:
      return "ui4";
    case VT_I8:
      return "i8";
    case VT_UI8:
      return "ui8";
    case VT_INT:
      return "int";
    case VT_UINT:
      return "uint";
    default: {
      char name[16];
      // Array and by-reference flags are part of the number, so an array of strings (0x2008)
      // prints as "vt8200". A 16-bit type needs at most eight bytes here, terminator included.
      std::snprintf(name, sizeof name, "vt%u", static_cast<unsigned>(vt));
      return name;
    }
  }
}

std::string ValueText(const VARIANT& value) {
  switch (value.vt) {
    case VT_EMPTY:
    case VT_NULL:
      return std::string();
    case VT_BSTR:
      // A string that cannot be converted gives the same empty text as an empty string.
      return Utf8FromBstr(value.bstrVal).value_or(std::string());
    case VT_I4:
      return std::to_string(value.lVal);
    case VT_R8:
      return ShortestDouble(value.dblVal);
    case VT_BOOL:
      return value.boolVal != VARIANT_FALSE ? "true" : "false";
    default:
      break;
  }
  CComVariant text;
  // The conversion writes to a local variant, which leaves the stored value as it was and frees
  // the text on return. A type with no conversion to text ends as "?".
  if (SUCCEEDED(text.ChangeType(VT_BSTR, &value)) && text.vt == VT_BSTR)
    return Utf8FromBstr(text.bstrVal).value_or(std::string());
  return "?";
}

std::string ListedName(const std::string& name, bool property) {
  bool plain = !name.empty() && name.front() != '"';
  for (const char c : name) {
    // Where char is signed, UTF-8 bytes above 0x7F would be negative and count as control
    // characters; as unsigned they pass, so accented names stay unquoted.
    const auto byte = static_cast<unsigned char>(c);
    // The comparison with ' ' covers the blank and all control characters below it. "a:b" stays
    // plain as a record name but is quoted as a property, where ':' ends the name.
    if (byte <= ' ' || byte == 0x7F || c == '"' || (property && (c == ':' || c == '='))) plain = false;
  }
  return plain ? name : QuoteJson(name);
}

std::string PropertyItem(const std::string& name, const VARIANT& value) {
  std::string item = ListedName(name, true) + ":" + TypeName(value.vt);
  if (value.vt == VT_EMPTY) return item;
  const std::string text = ValueText(value);
  // Only text is quoted: a string 5 prints as n:text="5", a VT_I4 as n:i4=5.
  return item + "=" + (value.vt == VT_BSTR ? QuoteJson(text) : text);
}

std::string RecordLine(const HostApp::RecordInfo& record) {
  std::string line = ListedName(record.name, false) + " " + std::to_string(record.id);
  for (const HostApp::StoredProperty& property : record.properties)
    line += " " + PropertyItem(property.Name(), property.Value());
  return line;
}

namespace {

// A JSON number where one holds the value exactly, else the plain listing's text.
nlohmann::ordered_json JsonValue(const VARIANT& value) {
  constexpr std::int64_t kExact = std::int64_t{1} << 53;  // doubles hold every integer up to here
  switch (value.vt) {
    case VT_EMPTY:
    case VT_NULL:
      return nullptr;
    case VT_BOOL:
      return value.boolVal != VARIANT_FALSE;
    case VT_BSTR:
      return Utf8FromBstr(value.bstrVal).value_or(std::string());
    case VT_I1:
      return value.cVal;
    case VT_UI1:
      return value.bVal;
    case VT_I2:
      return value.iVal;
    case VT_UI2:
      return value.uiVal;
    case VT_I4:
    case VT_INT:
      return value.lVal;
    case VT_UI4:
    case VT_UINT:
      return value.ulVal;
    case VT_ERROR:
      return value.scode;
    case VT_I8:
      // 9007199254740992 (2^53) goes out as a number. 9007199254740993 would be rounded by a
      // reader that uses doubles, so it leaves the switch and becomes text.
      if (value.llVal >= -kExact && value.llVal <= kExact) return value.llVal;
      break;
    case VT_UI8:
      if (value.ullVal <= static_cast<std::uint64_t>(kExact)) return value.ullVal;
      break;
    case VT_R4:
      // Widening a float to double is exact, so 0.1f appears as 0.10000000149011612, the value
      // really stored.
      if (std::isfinite(value.fltVal)) return static_cast<double>(value.fltVal);
      break;
    case VT_R8:
      if (std::isfinite(value.dblVal)) return value.dblVal;
      break;
    default:
      break;
  }
  return ValueText(value);
}

}  // namespace

std::string RecordsJson(const std::vector<HostApp::RecordInfo>& records) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const HostApp::RecordInfo& record : records) {
    nlohmann::ordered_json properties = nlohmann::ordered_json::array();
    for (const HostApp::StoredProperty& property : record.properties) {
      // Pairs that start with a string make the library build an object, and the ordered type
      // keeps the keys in the order written here.
      properties.push_back(
          {{"name", property.Name()}, {"type", TypeName(property.Value().vt)}, {"value", JsonValue(property.Value())}});
    }
    list.push_back({{"name", record.name},
                    {"id", record.id},
                    {"dataVersion", record.dataVersion},
                    {"properties", std::move(properties)}});
  }
  // No records give "[]", so a script gets valid JSON in that case too.
  return list.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace KestroveTool
