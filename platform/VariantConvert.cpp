// VariantChangeType/Ex: the platform's coercions between the automation types, with its en-US text
// forms (the exact decimals are VariantDecimal's, the date texts VariantDateText's). Every
// conversion is computed into a temporary and stored only when it succeeded, so a failed
// conversion leaves the destination as it was.

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "platform/CodePageText.h"
#include "platform/OleAuto.h"
#include "platform/VariantDateText.h"
#include "platform/VariantDecimal.h"
#include "platform/VariantTextForm.h"
#include "platform/VariantTypes.h"

namespace {

using namespace OleConvert;

// The same identifier OAIdl.h gives IDispatch; OleAuto.h only forward-declares that interface.
// Convert queries objects with it.
constexpr GUID kIidDispatch = MakeGuid("00020400-0000-0000-C000-000000000046");

// ---- the source value, by category ----

struct Source {
  // Classify folds the automation types into these nine kinds, so a target needs one rule per kind
  // instead of one per source type. Fields that do not belong to the kind keep their defaults.
  // text and object are borrowed from the source VARIANT without taking a reference, so a Source
  // must not be used once that VARIANT is cleared.
  enum Kind { kEmpty, kNull, kBool, kInt, kDouble, kExact, kText, kObject, kError } kind = kEmpty;
  bool neg = false;
  std::uint64_t mag = 0;  // kInt
  double dbl = 0;         // kDouble
  bool isDate = false;
  bool isFloat = false;  // R4: text with 7 digits
  Exact exact;           // kExact (CY, DECIMAL)
  BSTR text = nullptr;   // kText, not owned
  IUnknown* object = nullptr;
  bool isDispatch = false;
  VARIANT_BOOL boolVal = 0;
  SCODE scode = 0;
};

void SetSigned(Source& s, std::int64_t v) {
  s.kind = Source::kInt;
  s.neg = v < 0;
  // Negating the lowest value directly would overflow, so 1 is added before the negation and again
  // after it: -128 goes through 127 to 128, and -2^63 reaches 2^63 the same way.
  s.mag = v < 0 ? static_cast<std::uint64_t>(-(v + 1)) + 1 : static_cast<std::uint64_t>(v);
}
void SetUnsigned(Source& s, std::uint64_t v) {
  s.kind = Source::kInt;
  s.mag = v;
}

// The value of `v` (by value; by-reference values are read through their pointer).
HRESULT Classify(const VARIANT& v, Source& s) {
  const bool byref = (v.vt & VT_BYREF) != 0;
  const VARTYPE vt = static_cast<VARTYPE>(v.vt & ~VT_BYREF);
  if (byref && v.byref == nullptr) return E_INVALIDARG;
  if (byref && vt == VT_VARIANT) {
    const VARIANT* inner = static_cast<const VARIANT*>(v.byref);
    // A reference to a VARIANT is followed one step. The inner value must not be a reference
    // itself, so the recursion ends there and a VARIANT that points at itself cannot loop.
    if ((inner->vt & VT_BYREF) != 0) return DISP_E_BADVARTYPE;
    return Classify(*inner, s);
  }
  const void* p = byref ? v.byref : nullptr;
  // Reads one union member, or the same type through the reference. T follows the member, so
  // VT_UI1 reads one byte and VT_I8 eight; memcpy needs neither alignment nor a VARIANT behind the
  // pointer.
  auto read = [&](auto member) {
    using T = std::remove_cv_t<std::remove_reference_t<decltype(v.*member)>>;
    T value;
    if (byref)
      std::memcpy(&value, p, sizeof value);
    else
      value = v.*member;
    return value;
  };
  switch (vt) {
    case VT_EMPTY:
      s.kind = Source::kEmpty;
      return S_OK;
    case VT_NULL:
      s.kind = Source::kNull;
      return S_OK;
    case VT_I1:
      // Plain char may be signed or unsigned depending on the platform; the cast makes 0xFF read
      // as -1 on both.
      SetSigned(s, static_cast<signed char>(read(&VARIANT::cVal)));
      return S_OK;
    case VT_I2:
      SetSigned(s, read(&VARIANT::iVal));
      return S_OK;
    case VT_I4:
      SetSigned(s, read(&VARIANT::lVal));
      return S_OK;
    case VT_INT:
      SetSigned(s, read(&VARIANT::intVal));
      return S_OK;
    case VT_I8:
      SetSigned(s, read(&VARIANT::llVal));
      return S_OK;
    case VT_UI1:
      SetUnsigned(s, read(&VARIANT::bVal));
      return S_OK;
    case VT_UI2:
      SetUnsigned(s, read(&VARIANT::uiVal));
      return S_OK;
    case VT_UI4:
      SetUnsigned(s, read(&VARIANT::ulVal));
      return S_OK;
    case VT_UINT:
      SetUnsigned(s, read(&VARIANT::uintVal));
      return S_OK;
    case VT_UI8:
      SetUnsigned(s, read(&VARIANT::ullVal));
      return S_OK;
    case VT_R4:
      s.kind = Source::kDouble;
      s.dbl = read(&VARIANT::fltVal);
      s.isFloat = true;
      return S_OK;
    case VT_R8:
      s.kind = Source::kDouble;
      s.dbl = read(&VARIANT::dblVal);
      return S_OK;
    case VT_DATE:
      s.kind = Source::kDouble;
      s.dbl = read(&VARIANT::date);
      s.isDate = true;
      return S_OK;
    case VT_BOOL:
      s.kind = Source::kBool;
      s.boolVal = read(&VARIANT::boolVal);
      return S_OK;
    case VT_CY: {
      const CY cy = read(&VARIANT::cyVal);
      s.kind = Source::kExact;
      const std::int64_t c = cy.int64;
      // CY counts ten-thousandths, hence the exponent -4: 12345 units stand for 1.2345. The
      // magnitude is formed as in SetSigned, so the lowest value does not overflow.
      s.exact =
          FromMagnitude(c < 0 ? static_cast<std::uint64_t>(-(c + 1)) + 1 : static_cast<std::uint64_t>(c), c < 0, -4);
      return S_OK;
    }
    case VT_DECIMAL: {
      DECIMAL d;
      if (byref)
        std::memcpy(&d, p, sizeof d);
      else
        d = v.decVal;
      // Classify runs before the same-type copy in VariantChangeTypeEx, so a bad scale is refused
      // even when the target is VT_DECIMAL too.
      if (d.scale > 28) return E_INVALIDARG;
      s.kind = Source::kExact;
      s.exact = FromDecimal(d);
      return S_OK;
    }
    case VT_BSTR:
      s.kind = Source::kText;
      s.text = read(&VARIANT::bstrVal);
      return S_OK;
    case VT_UNKNOWN:
    case VT_DISPATCH:
      s.kind = Source::kObject;
      s.object = read(&VARIANT::punkVal);
      s.isDispatch = vt == VT_DISPATCH;
      return S_OK;
    case VT_ERROR:
      s.kind = Source::kError;
      s.scode = read(&VARIANT::scode);
      return S_OK;
    default:
      return DISP_E_BADVARTYPE;
  }
}

// ---- targets ----

struct IntRange {
  bool isSigned;
  std::uint64_t maxPositive;  // largest magnitude of a positive value
  std::uint64_t maxNegative;  // largest magnitude of a negative value (0 for unsigned)
};

// Negative limits are one larger than positive ones, as in two's complement: -128 fits VT_I1, +128
// does not. Unsigned types allow no negative magnitude above 0.
IntRange RangeOf(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
      return {true, 127, 128};
    case VT_I2:
      return {true, 32767, 32768};
    case VT_I4:
    case VT_INT:
      return {true, 0x7FFFFFFFu, 0x80000000u};
    case VT_I8:
      return {true, 0x7FFFFFFFFFFFFFFFull, 0x8000000000000000ull};
    case VT_UI1:
      return {false, 0xFF, 0};
    case VT_UI2:
      return {false, 0xFFFF, 0};
    case VT_UI4:
    case VT_UINT:
      return {false, 0xFFFFFFFFu, 0};
    default:
      return {false, 0xFFFFFFFFFFFFFFFFull, 0};  // VT_UI8
  }
}

bool InRange(const IntRange& r, bool neg, std::uint64_t mag) {
  if (mag == 0) return true;
  return neg ? mag <= r.maxNegative : mag <= r.maxPositive;
}

// Works out a sign and magnitude within the limits of vt, which StoreInteger then turns into bits.
// Null, objects and errors are settled in Convert before this is reached.
HRESULT ToInteger(const Source& s, VARTYPE vt, bool& neg, std::uint64_t& mag) {
  const IntRange r = RangeOf(vt);
  neg = false;
  mag = 0;
  switch (s.kind) {
    case Source::kEmpty:
      return S_OK;
    case Source::kBool:
      if (s.boolVal == 0) return S_OK;
      // True is -1; the platform stores it into unsigned types as all bits set (255 for UI1).
      if (r.isSigned) {
        neg = true;
        mag = 1;
      } else {
        mag = r.maxPositive;
      }
      return S_OK;
    case Source::kInt:
      if (!InRange(r, s.neg, s.mag)) return DISP_E_OVERFLOW;
      neg = s.neg && s.mag != 0;
      mag = s.mag;
      return S_OK;
    case Source::kDouble: {
      if (std::isnan(s.dbl)) return DISP_E_OVERFLOW;
      // nearbyint in the default rounding mode rounds half to even, as the platform does.
      const double rd = std::nearbyint(s.dbl);
      // Casting a double of 2^64 or more to a 64-bit integer is undefined, so it is refused before
      // the cast, and infinities with it. NaN compares false with both bounds, which is why it has
      // its own test above. InRange then applies the limits of vt: 255.5 rounds to 256 and
      // overflows VT_UI1.
      if (rd >= 18446744073709551616.0 || rd <= -18446744073709551616.0) return DISP_E_OVERFLOW;
      const bool n = rd < 0;
      const double a = std::fabs(rd);
      const std::uint64_t m = static_cast<std::uint64_t>(a);
      if (!InRange(r, n, m)) return DISP_E_OVERFLOW;
      neg = n && m != 0;
      mag = m;
      return S_OK;
    }
    case Source::kExact:
    case Source::kText: {
      Exact e = s.exact;
      // Text that cannot be read as a number is a type mismatch, while "300" for VT_UI1 parses and
      // then fails the range test as an overflow.
      if (s.kind == Source::kText && !ParseNumber(s.text, e)) return DISP_E_TYPEMISMATCH;
      e = RoundToScale(e, 0);
      std::uint64_t m;
      if (!MagnitudeOf(e, m) || !InRange(r, e.neg, m)) return DISP_E_OVERFLOW;
      neg = e.neg && m != 0;
      mag = m;
      return S_OK;
    }
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

// Expects a value that ToInteger has already checked: the casts below keep the low bits, so an
// unchecked 300 would land in VT_UI1 as 44. For -2 the pattern is 0xFFFFFFFFFFFFFFFE, of which
// VT_I2 keeps 0xFFFE.
void StoreInteger(VARIANT& out, VARTYPE vt, bool neg, std::uint64_t mag) {
  const std::uint64_t bits = neg ? ~mag + 1 : mag;  // two's complement of the signed value
  out.vt = vt;
  switch (vt) {
    case VT_I1:
      out.cVal = static_cast<char>(static_cast<std::uint8_t>(bits));
      break;
    case VT_UI1:
      out.bVal = static_cast<BYTE>(bits);
      break;
    case VT_I2:
      out.iVal = static_cast<SHORT>(static_cast<std::uint16_t>(bits));
      break;
    case VT_UI2:
      out.uiVal = static_cast<USHORT>(bits);
      break;
    case VT_I4:
      out.lVal = static_cast<LONG>(static_cast<std::uint32_t>(bits));
      break;
    case VT_INT:
      out.intVal = static_cast<INT>(static_cast<std::uint32_t>(bits));
      break;
    case VT_UI4:
      out.ulVal = static_cast<ULONG>(bits);
      break;
    case VT_UINT:
      out.uintVal = static_cast<UINT>(bits);
      break;
    case VT_I8:
      out.llVal = static_cast<LONGLONG>(bits);
      break;
    default:
      out.ullVal = bits;
      break;
  }
}

HRESULT ToDoubleValue(const Source& s, double& d) {
  switch (s.kind) {
    case Source::kEmpty:
      d = 0;
      return S_OK;
    case Source::kBool:
      d = s.boolVal != 0 ? -1.0 : 0.0;
      return S_OK;
    case Source::kInt:
      d = s.neg ? -static_cast<double>(s.mag) : static_cast<double>(s.mag);
      return S_OK;
    case Source::kDouble:
      d = s.dbl;
      return S_OK;
    case Source::kExact:
    case Source::kText: {
      Exact e = s.exact;
      if (s.kind == Source::kText && !ParseNumber(s.text, e)) return DISP_E_TYPEMISMATCH;
      bool overflow;
      d = ToDouble(e, overflow);
      return overflow ? DISP_E_OVERFLOW : S_OK;
    }
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

// Gives VT_CY and VT_DECIMAL a common decimal form, so text such as "0.1" reaches them without
// passing through binary floating point.
HRESULT ToExactValue(const Source& s, Exact& e) {
  switch (s.kind) {
    case Source::kEmpty:
      e = Exact();
      return S_OK;
    case Source::kBool:
      e = FromMagnitude(s.boolVal != 0 ? 1 : 0, s.boolVal != 0);
      return S_OK;
    case Source::kInt:
      e = FromMagnitude(s.mag, s.neg);
      return S_OK;
    case Source::kDouble:
      if (!std::isfinite(s.dbl)) return DISP_E_OVERFLOW;
      e = FromDouble15(s.dbl);
      return S_OK;
    case Source::kExact:
      e = s.exact;
      return S_OK;
    case Source::kText:
      if (!ParseNumber(s.text, e)) return DISP_E_TYPEMISMATCH;
      return e.huge ? DISP_E_OVERFLOW : S_OK;
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

// %G drops trailing zeros and switches to exponent form once the exponent reaches the digit count:
// with 7 digits, 0.1f gives 0.1 and 12345678 gives 1.234568E+07. A sign, 15 digits, the point,
// leading zeros and the exponent fit in 40 characters.
std::string DoubleText(double d, int digits) {
  if (d == 0) return "0";  // also for -0
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.*G", digits, d);
  return buf;
}

// Returns the text in one of two ways: for a text source, copy is a new BSTR the caller owns;
// otherwise copy stays null and the result is in ascii. The caller tells the two apart by copy.
HRESULT ToText(const Source& s, USHORT flags, std::string& ascii, BSTR& copy) {
  copy = nullptr;
  switch (s.kind) {
    case Source::kEmpty:
      ascii.clear();
      return S_OK;
    case Source::kBool:
      if (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL))
        ascii = s.boolVal != 0 ? "True" : "False";
      else
        ascii = s.boolVal != 0 ? "-1" : "0";
      return S_OK;
    case Source::kInt:
      ascii = (s.neg && s.mag != 0 ? "-" : "") + std::to_string(s.mag);
      return S_OK;
    case Source::kDouble:
      if (s.isDate) return DateText(s.dbl, ascii) ? S_OK : E_INVALIDARG;
      ascii = DoubleText(s.dbl, s.isFloat ? 7 : 15);
      return S_OK;
    case Source::kExact:
      ascii = ExactText(s.exact);
      return S_OK;
    case Source::kText:
      // Copies by length, not up to a terminator, so embedded NULs survive. A null source has
      // length 0 and yields an allocated empty BSTR, so a null copy here means the allocation
      // failed.
      copy = SysAllocStringLen(s.text, SysStringLen(s.text));
      return copy == nullptr ? E_OUTOFMEMORY : S_OK;
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

// Settles Null, objects and errors first, since they convert by narrow rules of their own; after
// that the target type picks the helper. out starts as VT_EMPTY, which is why VT_EMPTY targets
// return without writing to it. On failure out owns nothing, so the caller may drop it without
// clearing.
HRESULT Convert(const Source& s, USHORT flags, VARTYPE vt, VARIANT& out) {
  VariantInit(&out);
  if (s.kind == Source::kNull) {
    if (vt == VT_NULL || vt == VT_EMPTY) {
      out.vt = vt;
      return S_OK;
    }
    return DISP_E_TYPEMISMATCH;
  }
  // The platform asks an object for its value property (unless VARIANT_NOVALUEPROP); the stand-in's
  // objects have none, so only the interface conversions work.
  if (s.kind == Source::kObject) {
    if (vt == VT_EMPTY) return S_OK;
    if (vt != VT_UNKNOWN && vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
    out.vt = vt;
    out.punkVal = nullptr;
    if (s.object == nullptr) return S_OK;
    // Source and target name the same interface, so the pointer is passed on with a reference of
    // its own.
    if ((vt == VT_DISPATCH) == s.isDispatch) {
      s.object->AddRef();
      out.punkVal = s.object;
      return S_OK;
    }
    void* p = nullptr;
    // A successful QueryInterface returns a reference that is already counted, so no AddRef
    // follows. out.vt was set above, so a refusal has to reset out.
    if (FAILED(s.object->QueryInterface(vt == VT_DISPATCH ? kIidDispatch : IID_IUnknown, &p)) || p == nullptr) {
      VariantInit(&out);
      return vt == VT_DISPATCH ? DISP_E_TYPEMISMATCH : E_NOINTERFACE;
    }
    out.punkVal = static_cast<IUnknown*>(p);
    return S_OK;
  }
  if (s.kind == Source::kError) {
    if (vt == VT_EMPTY) return S_OK;
    if (vt != VT_ERROR) return DISP_E_TYPEMISMATCH;
    out.vt = VT_ERROR;
    out.scode = s.scode;
    return S_OK;
  }
  switch (vt) {
    case VT_EMPTY:
      return S_OK;
    case VT_NULL:
      if (s.kind != Source::kEmpty) return DISP_E_TYPEMISMATCH;
      out.vt = VT_NULL;
      return S_OK;
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_INT:
    case VT_I8:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UINT:
    case VT_UI8: {
      bool neg;
      std::uint64_t mag;
      const HRESULT hr = ToInteger(s, vt, neg, mag);
      if (FAILED(hr)) return hr;
      StoreInteger(out, vt, neg, mag);
      return S_OK;
    }
    case VT_R8:
    case VT_R4:
    case VT_DATE: {
      double d;
      HRESULT hr;
      // Text bound for VT_DATE goes through ParseDate; for VT_R8 and VT_R4 the same text is read
      // as a number.
      if (vt == VT_DATE && s.kind == Source::kText)
        hr = ParseDate(s.text, d) ? S_OK : DISP_E_TYPEMISMATCH;
      else
        hr = ToDoubleValue(s, d);
      if (FAILED(hr)) return hr;
      if (vt == VT_R4) {
        // Infinity and NaN pass through to the float, while a finite 1E39 is refused instead of
        // turning into infinity.
        if (std::isfinite(d) && std::fabs(d) > FLT_MAX) return DISP_E_OVERFLOW;
        out.vt = VT_R4;
        out.fltVal = static_cast<float>(d);
      } else if (vt == VT_DATE) {
        // Written as a negated range so that NaN, which fails both comparisons, is refused too.
        // kDateEnd itself is already outside.
        if (!(d >= kDateMin && d < kDateEnd)) return DISP_E_OVERFLOW;
        out.vt = VT_DATE;
        out.date = d;
      } else {
        out.vt = VT_R8;
        out.dblVal = d;
      }
      return S_OK;
    }
    case VT_BOOL: {
      bool value;
      if (s.kind == Source::kBool) {
        value = s.boolVal != 0;
      } else if (s.kind == Source::kText) {
        const std::u16string t = Trimmed(s.text);
        if (t == u"true" || t == u"#true#") {
          value = true;
        } else if (t == u"false" || t == u"#false#") {
          value = false;
        } else {
          Exact e;
          if (!ParseNumber(s.text, e)) return DISP_E_TYPEMISMATCH;
          // An Exact without digits counts as zero. A huge number is simply true, because no range
          // has to hold it.
          value = !e.digits.empty() || e.huge;
        }
      } else if (s.kind == Source::kDouble) {
        value = s.dbl != 0;
      } else if (s.kind == Source::kInt) {
        value = s.mag != 0;
      } else if (s.kind == Source::kExact) {
        value = !s.exact.digits.empty();
      } else {
        value = false;  // empty
      }
      out.vt = VT_BOOL;
      out.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    }
    case VT_CY: {
      std::int64_t units;
      if (s.kind == Source::kDouble) {
        const double scaled = std::nearbyint(s.dbl * 10000.0);
        if (!(scaled > -9223372036854775808.0 - 1.0 && scaled < 9223372036854775808.0)) return DISP_E_OVERFLOW;
        units = static_cast<std::int64_t>(scaled);
      } else {
        Exact e;
        const HRESULT hr = ToExactValue(s, e);
        if (FAILED(hr)) return hr;
        // Raising the exponent by 4 multiplies by 10000 without loss: 1.2345 becomes 12345 units.
        // Zero has no digits to scale.
        if (!e.digits.empty()) e.exp += 4;
        e = RoundToScale(e, 0);
        std::uint64_t mag;
        if (!MagnitudeOf(e, mag) || !InRange(RangeOf(VT_I8), e.neg, mag)) return DISP_E_OVERFLOW;
        units = e.neg ? static_cast<std::int64_t>(~mag + 1) : static_cast<std::int64_t>(mag);
      }
      out.vt = VT_CY;
      out.cyVal.int64 = units;
      return S_OK;
    }
    case VT_DECIMAL: {
      Exact e;
      HRESULT hr = ToExactValue(s, e);
      if (FAILED(hr)) return hr;
      DECIMAL d;
      hr = StoreDecimal(e, d);
      if (FAILED(hr)) return hr;
      out.decVal = d;
      out.vt = VT_DECIMAL;  // after decVal: its first field shares the type's place
      return S_OK;
    }
    case VT_BSTR: {
      std::string ascii;
      BSTR copy;
      const HRESULT hr = ToText(s, flags, ascii, copy);
      if (FAILED(hr)) return hr;
      // Number and date texts are ASCII: the conversion copies them unit by unit.
      if (copy == nullptr && FAILED(BstrFromCodePage(CP_ACP, ascii.data(), static_cast<int>(ascii.size()), &copy)))
        return E_OUTOFMEMORY;
      out.vt = VT_BSTR;
      out.bstrVal = copy;
      return S_OK;
    }
    case VT_ERROR:
    case VT_UNKNOWN:
    case VT_DISPATCH:
      return DISP_E_TYPEMISMATCH;
    default:
      return DISP_E_BADVARTYPE;
  }
}

}  // namespace

HRESULT VariantChangeTypeEx(VARIANT* pvargDest, const VARIANT* pvarSrc, LCID lcid, USHORT wFlags, VARTYPE vt) {
  // The platform formats and parses by the locale; the stand-in always uses en-US.
  (void)lcid;
  if (pvargDest == nullptr || pvarSrc == nullptr) return E_INVALIDARG;
  if (!IsVariantValueType(vt)) return DISP_E_BADVARTYPE;
  Source source;
  // Runs even when the types match, so null references and unsupported types are refused before
  // the destination is touched.
  HRESULT hr = Classify(*pvarSrc, source);
  if (FAILED(hr)) return hr;
  VARIANT result;
  // A value of the same type is copied whole, so a BSTR keeps its exact byte length; Convert
  // counts 16-bit units and would drop an odd last byte. VariantCopy clears its destination, so
  // result has to be initialised first.
  if ((pvarSrc->vt & VT_BYREF) == 0 && pvarSrc->vt == vt) {
    VariantInit(&result);
    hr = VariantCopy(&result, pvarSrc);
  } else {
    hr = Convert(source, wFlags, vt, result);
  }
  if (FAILED(hr)) return hr;
  // Clearing the destination may free the source (when they are the same), which `result` no
  // longer needs.
  hr = VariantClear(pvargDest);
  // A destination whose type is not valid cannot be cleared and is left as it was; result is then
  // freed here, or its BSTR or interface reference would leak. Callers must therefore initialise
  // the destination before the call.
  if (FAILED(hr)) {
    VariantClear(&result);
    return hr;
  }
  *pvargDest = result;
  // The plain assignment handed over what result owned, so clearing result as well would free it
  // twice.
  return S_OK;
}

HRESULT VariantChangeType(VARIANT* pvargDest, const VARIANT* pvarSrc, USHORT wFlags, VARTYPE vt) {
  return VariantChangeTypeEx(pvargDest, pvarSrc, LOCALE_USER_DEFAULT, wFlags, vt);
}
