/*
 * Runs VariantChangeType over tables of sources and expected outcomes, checking the returned
 * HRESULT as well as the destination's type and value. The makers build each source as a
 * self-clearing VARIANT, a row pairs it with a target and an outcome, and a loop converts it and
 * reads the result through Narrow, IntegerOf or a switch on the target type. Since a VARIANT is a
 * union, its tag is compared before the value is trusted. Later tests take what a table cannot
 * show: source and destination being one variant, by-reference values, object reference counts, a
 * failed string allocation, and round trips through text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "platform/OleAuto.h"

namespace {

// A VARIANT that frees itself; small makers keep the tables readable.
struct Var {
  VARIANT v;
  // The tag must be VT_EMPTY before anything else, or the destructor's VariantClear would act on
  // garbage.
  Var() { VariantInit(&v); }
  ~Var() { VariantClear(&v); }
  // A maker's `return r` may go through this copy. VariantCopy clears its destination first, hence
  // the VariantInit, and duplicates a BSTR, so each Var frees a string of its own.
  Var(const Var& o) {
    VariantInit(&v);
    VariantCopy(&v, &o.v);
  }
  // Memberwise assignment would leave two variants owning one BSTR, which would then be freed
  // twice.
  Var& operator=(const Var&) = delete;
};

Var I4(LONG x) {
  Var r;
  r.v.vt = VT_I4;
  r.v.lVal = x;
  return r;
}
Var I8(LONGLONG x) {
  Var r;
  r.v.vt = VT_I8;
  r.v.llVal = x;
  return r;
}
Var UI4(ULONG x) {
  Var r;
  r.v.vt = VT_UI4;
  r.v.ulVal = x;
  return r;
}
Var UI8(ULONGLONG x) {
  Var r;
  r.v.vt = VT_UI8;
  r.v.ullVal = x;
  return r;
}
Var I1(int x) {
  Var r;
  r.v.vt = VT_I1;
  // Plain char may be unsigned on some platforms; IntegerOf casts back through signed char, so
  // I1(-128) still reads as -128.
  r.v.cVal = static_cast<char>(x);
  return r;
}
Var I2(SHORT x) {
  Var r;
  r.v.vt = VT_I2;
  r.v.iVal = x;
  return r;
}
Var UI1(BYTE x) {
  Var r;
  r.v.vt = VT_UI1;
  r.v.bVal = x;
  return r;
}
Var R8(double x) {
  Var r;
  r.v.vt = VT_R8;
  r.v.dblVal = x;
  return r;
}
Var R4(float x) {
  Var r;
  r.v.vt = VT_R4;
  r.v.fltVal = x;
  return r;
}
// Whole days count from 12/30/1899 and the fraction is the time of day, counted forward even for
// negative values: -1.25 is one day back, 12/29/1899, plus a quarter day, 6:00 AM.
Var Date(double x) {
  Var r;
  r.v.vt = VT_DATE;
  r.v.date = x;
  return r;
}
Var Bool(bool x) {
  Var r;
  r.v.vt = VT_BOOL;
  // VARIANT_TRUE is -1, not 1, which is why the tables expect "-1" as text and 255 as UI1 for a
  // true value.
  r.v.boolVal = x ? VARIANT_TRUE : VARIANT_FALSE;
  return r;
}
// Currency is stored as a whole number of ten-thousandths, so Cy(123400) is 12.34 and Cy(-5000) is
// -0.5.
Var Cy(LONGLONG units) {
  Var r;
  r.v.vt = VT_CY;
  r.v.cyVal.int64 = units;
  return r;
}
Var Empty() { return Var(); }
Var Null() {
  Var r;
  r.v.vt = VT_NULL;
  return r;
}
Var Error(SCODE s) {
  Var r;
  r.v.vt = VT_ERROR;
  r.v.scode = s;
  return r;
}
Var Text(const char16_t* s) {
  Var r;
  r.v.vt = VT_BSTR;
  r.v.bstrVal = SysAllocString(s);
  return r;
}
// The value is (hi * 2^64 + lo) / 10^scale with a separate sign: Dec(12345, 0, 3, true) is
// -12.345, and Dec(0, 1, 0, false) is 2^64, one more than a UI8 can hold.
Var Dec(ULONGLONG lo, ULONG hi, BYTE scale, bool neg) {
  Var r;
  r.v.decVal = DECIMAL{};
  r.v.decVal.Lo64 = lo;
  r.v.decVal.Hi32 = hi;
  r.v.decVal.scale = scale;
  r.v.decVal.sign = neg ? DECIMAL_NEG : 0;
  // The tag goes in last because decVal overlays the whole VARIANT, including vt; set earlier, it
  // would be wiped by the DECIMAL assignment.
  r.v.vt = VT_DECIMAL;
  return r;
}

// The length comes from SysStringLen, so a null BSTR gives an empty string and an embedded NUL
// does not cut the text. Each UTF-16 unit is cut to one char, which suits only ASCII expectations.
std::string Narrow(BSTR s) {
  std::string out;
  for (UINT i = 0; i < SysStringLen(s); ++i) out.push_back(static_cast<char>(s[i]));
  return out;
}

// The value of an integer variant of any width, for comparing against a table.
long long IntegerOf(const VARIANT& v) {
  switch (v.vt) {
    case VT_I1:
      return static_cast<signed char>(v.cVal);
    case VT_I2:
      return v.iVal;
    case VT_I4:
      return v.lVal;
    case VT_INT:
      return v.intVal;
    case VT_I8:
      return v.llVal;
    case VT_UI1:
      return v.bVal;
    case VT_UI2:
      return v.uiVal;
    case VT_UI4:
      return v.ulVal;
    case VT_UINT:
      return v.uintVal;
    case VT_UI8:
      // A value above the signed 64-bit maximum would come out negative here, so a row expecting a
      // large UI8 result would need another comparison.
      return static_cast<long long>(v.ullVal);
    default:
      // No row expects this number, so a result of a non-integer type fails the value check too.
      return -999999;
  }
}

struct TextRow {
  const char* what;
  Var src;
  std::string text;
};

// Catches number, boolean, currency, decimal and date texts that differ from the platform's.
TEST(VariantChangeType, ToTextAsThePlatformWritesIt) {
  // Doubles are written with at most 15 significant digits: 0.1 + 0.2 is really
  // 0.30000000000000004 and becomes "0.3". Times are rounded to whole seconds, and the carry can
  // reach the date: 45419.99999999 is less than a millisecond before midnight, so it is written as
  // the next day, without a time.
  const TextRow rows[] = {
      {"negative I4", I4(-5), "-5"},
      {"I1 is signed", I1(-128), "-128"},
      {"UI8 max", UI8(18446744073709551615ull), "18446744073709551615"},
      {"I8 min", I8(-9223372036854775807LL - 1), "-9223372036854775808"},
      {"R8 plain", R8(2.5), "2.5"},
      {"R8 15 digits", R8(0.1 + 0.2), "0.3"},
      {"R8 rounds at 15", R8(123456789012345678.0), "1.23456789012346E+17"},
      {"R8 large exponent", R8(1e18), "1E+18"},
      {"R8 small exponent", R8(1e-5), "1E-05"},
      {"R8 fixed down to 1e-4", R8(0.0001), "0.0001"},
      {"R8 negative zero", R8(-0.0), "0"},
      {"R4 7 digits", R4(3.14159265f), "3.141593"},
      {"BOOL true", Bool(true), "-1"},
      {"BOOL false", Bool(false), "0"},
      {"CY drops trailing zeros", Cy(123400), "12.34"},
      {"CY whole", Cy(50000), "5"},
      {"CY negative fraction", Cy(-5000), "-0.5"},
      {"DECIMAL scale", Dec(12345, 0, 3, true), "-12.345"},
      {"DECIMAL 96-bit", Dec(0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFu, 0, false), "79228162514264337593543950335"},
      {"DECIMAL below one", Dec(5, 0, 4, false), "0.0005"},
      {"DATE with time", Date(45419.5569444444), "5/7/2024 1:22:00 PM"},
      {"DATE at midnight", Date(45419.0), "5/7/2024"},
      {"DATE time alone", Date(0.25), "6:00:00 AM"},
      {"DATE zero", Date(0.0), "12:00:00 AM"},
      {"DATE noon is PM", Date(1.5), "12/31/1899 12:00:00 PM"},
      {"DATE negative", Date(-1.25), "12/29/1899 6:00:00 AM"},
      {"DATE rounds to next day", Date(45419.99999999), "5/8/2024"},
      {"EMPTY", Empty(), ""},
  };
  for (const TextRow& r : rows) {
    Var dst;
    ASSERT_EQ(S_OK, VariantChangeType(&dst.v, &r.src.v, 0, VT_BSTR)) << r.what;
    // Narrow reads bstrVal out of the union, so a wrong tag has to stop the test before that read.
    ASSERT_EQ(VT_BSTR, dst.v.vt) << r.what;
    EXPECT_EQ(r.text, Narrow(dst.v.bstrVal)) << r.what;
  }
  Var alpha;
  const Var t = Bool(true);
  ASSERT_EQ(S_OK, VariantChangeType(&alpha.v, &t.v, VARIANT_ALPHABOOL, VT_BSTR));
  EXPECT_EQ("True", Narrow(alpha.v.bstrVal));
}

struct IntRow {
  const char* what;
  Var src;
  VARTYPE vt;
  HRESULT hr;
  // Compared on successful rows only; failing rows carry a 0 that is not looked at.
  long long value;
};

// Catches wrong parsing, rounding (half to even) and range checks on the way to integers.
TEST(VariantChangeType, ToIntegers) {
  // Ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4, and the range is judged after
  // rounding. 2147483647.4 therefore fits an I4, while 2147483647.5 rounds to 2147483648 and
  // overflows; likewise "-0.4" becomes 0 and is accepted as unsigned. BOOL is the exception to the
  // range rule: true gives 255 as UI1, although an I4 of -1 is refused for UI2.
  const IntRow rows[] = {
      {"text", Text(u"  -42 "), VT_I4, S_OK, -42},
      {"text with separators", Text(u"1,234,567"), VT_I4, S_OK, 1234567},
      {"text fraction half to even down", Text(u"2.5"), VT_I4, S_OK, 2},
      {"text fraction half to even up", Text(u"3.5"), VT_I4, S_OK, 4},
      {"text negative half", Text(u"-2.5"), VT_I2, S_OK, -2},
      {"text above half", Text(u"2.5000001"), VT_I4, S_OK, 3},
      {"text exponent", Text(u"1.5e3"), VT_I4, S_OK, 1500},
      {"text hex", Text(u"&HFF"), VT_I4, S_OK, 255},
      {"text parentheses", Text(u"(12)"), VT_I4, S_OK, -12},
      {"text not a number", Text(u"12abc"), VT_I4, DISP_E_TYPEMISMATCH, 0},
      {"text empty", Text(u""), VT_I4, DISP_E_TYPEMISMATCH, 0},
      {"text blanks", Text(u"   "), VT_I4, DISP_E_TYPEMISMATCH, 0},
      {"text just a sign", Text(u"-"), VT_I4, DISP_E_TYPEMISMATCH, 0},
      {"text I4 max", Text(u"2147483647"), VT_I4, S_OK, 2147483647},
      {"text I4 overflow", Text(u"2147483648"), VT_I4, DISP_E_OVERFLOW, 0},
      {"text I4 min", Text(u"-2147483648"), VT_I4, S_OK, -2147483648LL},
      {"text huge exponent", Text(u"1e999999"), VT_I8, DISP_E_OVERFLOW, 0},
      {"text tiny exponent", Text(u"1e-999999"), VT_I4, S_OK, 0},
      {"text UI1 negative", Text(u"-1"), VT_UI1, DISP_E_OVERFLOW, 0},
      {"text rounds to zero is not negative", Text(u"-0.4"), VT_UI4, S_OK, 0},
      {"R8 half to even", R8(0.5), VT_I4, S_OK, 0},
      {"R8 1.5", R8(1.5), VT_I4, S_OK, 2},
      {"R8 -1.5", R8(-1.5), VT_I4, S_OK, -2},
      {"R8 I4 edge", R8(2147483647.4), VT_I4, S_OK, 2147483647},
      {"R8 I4 over", R8(2147483647.5), VT_I4, DISP_E_OVERFLOW, 0},
      {"R8 NaN", R8(std::nan("")), VT_I4, DISP_E_OVERFLOW, 0},
      {"R8 I8 over", R8(9223372036854775808.0), VT_I8, DISP_E_OVERFLOW, 0},
      {"I4 to I2 over", I4(40000), VT_I2, DISP_E_OVERFLOW, 0},
      {"I4 to I1 min", I4(-128), VT_I1, S_OK, -128},
      {"I4 negative to UI2", I4(-1), VT_UI2, DISP_E_OVERFLOW, 0},
      {"UI4 max to I4", UI4(0xFFFFFFFFu), VT_I4, DISP_E_OVERFLOW, 0},
      {"UI8 to I8 over", UI8(0x8000000000000000ull), VT_I8, DISP_E_OVERFLOW, 0},
      {"I8 min to I8 via INT fails", I8(-9223372036854775807LL - 1), VT_INT, DISP_E_OVERFLOW, 0},
      {"UI1 to UINT", UI1(200), VT_UINT, S_OK, 200},
      {"I2 to UI8", I2(7), VT_UI8, S_OK, 7},
      {"BOOL true to I2", Bool(true), VT_I2, S_OK, -1},
      {"BOOL true to UI1", Bool(true), VT_UI1, S_OK, 255},
      {"CY rounds half to even", Cy(25000), VT_I4, S_OK, 2},
      {"CY 3.5", Cy(35000), VT_I4, S_OK, 4},
      {"DECIMAL rounds", Dec(1234567, 0, 5, true), VT_I4, S_OK, -12},
      {"DECIMAL 96-bit overflow", Dec(0, 1, 0, false), VT_UI8, DISP_E_OVERFLOW, 0},
      {"EMPTY is zero", Empty(), VT_I4, S_OK, 0},
      {"NULL refused", Null(), VT_I4, DISP_E_TYPEMISMATCH, 0},
      {"ERROR refused", Error(E_FAIL), VT_I4, DISP_E_TYPEMISMATCH, 0},
  };
  for (const IntRow& r : rows) {
    // A recognisable starting value, so that a failed conversion which clears or overwrites the
    // destination shows up below.
    Var dst = I4(777);
    const HRESULT hr = VariantChangeType(&dst.v, &r.src.v, 0, r.vt);
    EXPECT_EQ(r.hr, hr) << r.what;
    if (SUCCEEDED(r.hr)) {
      EXPECT_EQ(r.vt, dst.v.vt) << r.what;
      EXPECT_EQ(r.value, IntegerOf(dst.v)) << r.what;
    } else {
      // A failed conversion leaves the destination as it was.
      EXPECT_EQ(VT_I4, dst.v.vt) << r.what;
      EXPECT_EQ(777, dst.v.lVal) << r.what;
    }
  }
}

struct OtherRow {
  const char* what;
  Var src;
  VARTYPE vt;
  HRESULT hr;
  double value;  // R8, R4, DATE, BOOL (as -1/0), CY (as units)
};

// Catches wrong results or codes for the floating, boolean, date and currency targets.
TEST(VariantChangeType, ToFloatsBoolDateAndCurrency) {
  // Some limits behind the rows: 1e39 exceeds the largest float, about 3.4e38; 2958466 is the day
  // after 12/31/9999; "1e15" as currency needs 1e19 units, more than 64 signed bits hold. 1.23456
  // is 12345.6 units and rounds to 12346, while "0.00005" is exactly half a unit and goes to the
  // even 0.
  const OtherRow rows[] = {
      {"text R8", Text(u"1.25e2"), VT_R8, S_OK, 125.0},
      {"text R8 dollar", Text(u"$1,000.5"), VT_R8, S_OK, 1000.5},
      {"text R8 overflow", Text(u"1e400"), VT_R8, DISP_E_OVERFLOW, 0},
      {"text R8 bad", Text(u"1.2.3"), VT_R8, DISP_E_TYPEMISMATCH, 0},
      {"R8 to R4 overflow", R8(1e39), VT_R4, DISP_E_OVERFLOW, 0},
      {"I8 to R8", I8(-3), VT_R8, S_OK, -3.0},
      {"CY to R8", Cy(12345), VT_R8, S_OK, 1.2345},
      {"BOOL to R8", Bool(true), VT_R8, S_OK, -1.0},
      {"text True", Text(u" true "), VT_BOOL, S_OK, -1},
      {"text False", Text(u"FALSE"), VT_BOOL, S_OK, 0},
      {"text number to BOOL", Text(u"0.0"), VT_BOOL, S_OK, 0},
      {"text number nonzero to BOOL", Text(u"-3"), VT_BOOL, S_OK, -1},
      {"text yes to BOOL", Text(u"yes"), VT_BOOL, DISP_E_TYPEMISMATCH, 0},
      {"R8 to BOOL", R8(0.001), VT_BOOL, S_OK, -1},
      {"EMPTY to BOOL", Empty(), VT_BOOL, S_OK, 0},
      {"text date", Text(u"5/7/2024 1:22:00 PM"), VT_DATE, S_OK, 45419.0 + 13.0 / 24 + 22.0 / 1440},
      {"text ISO date", Text(u"2024-05-07"), VT_DATE, S_OK, 45419.0},
      {"text time alone", Text(u"6:00 AM"), VT_DATE, S_OK, 0.25},
      {"text before 1899", Text(u"12/29/1899 6:00:00 AM"), VT_DATE, S_OK, -1.25},
      {"text bad date", Text(u"2/30/2024"), VT_DATE, DISP_E_TYPEMISMATCH, 0},
      {"R8 beyond dates", R8(2958466.0), VT_DATE, DISP_E_OVERFLOW, 0},
      {"R8 to CY", R8(1.23456), VT_CY, S_OK, 12346},
      {"text to CY half even", Text(u"0.00005"), VT_CY, S_OK, 0},
      {"text to CY over", Text(u"1e15"), VT_CY, DISP_E_OVERFLOW, 0},
      {"I4 to CY", I4(-7), VT_CY, S_OK, -70000},
  };
  for (const OtherRow& r : rows) {
    Var dst = I4(777);
    const HRESULT hr = VariantChangeType(&dst.v, &r.src.v, 0, r.vt);
    EXPECT_EQ(r.hr, hr) << r.what;
    if (FAILED(r.hr)) {
      EXPECT_EQ(VT_I4, dst.v.vt) << r.what;
      continue;
    }
    // The switch reads the union member that r.vt names, so the actual tag must match it first.
    ASSERT_EQ(r.vt, dst.v.vt) << r.what;
    switch (r.vt) {
      case VT_R8:
        EXPECT_DOUBLE_EQ(r.value, dst.v.dblVal) << r.what;
        break;
      case VT_R4:
        EXPECT_FLOAT_EQ(static_cast<float>(r.value), dst.v.fltVal) << r.what;
        break;
      case VT_DATE:
        // The tolerance is under a tenth of a millisecond; it absorbs the rounding in sums such as
        // 13.0 / 24 + 22.0 / 1440.
        EXPECT_NEAR(r.value, dst.v.date, 1e-9) << r.what;
        break;
      case VT_BOOL:
        EXPECT_EQ(static_cast<int>(r.value), dst.v.boolVal) << r.what;
        break;
      case VT_CY:
        EXPECT_EQ(static_cast<long long>(r.value), dst.v.cyVal.int64) << r.what;
        break;
      default:
        // A row with a target that has no case here fails instead of passing unchecked.
        FAIL() << r.what;
    }
  }
}

// Catches decimal conversions that lose digits, the sign, or the 28-decimal limit.
TEST(VariantChangeType, ToDecimal) {
  // The largest mantissa is 2^96 - 1, which is 79228162514264337593543950335, so the next integer
  // overflows. The text with 29 decimals loses its last digit, a 9, which rounds the 28th from 8
  // up to 9.
  struct Row {
    const char* what;
    Var src;
    HRESULT hr;
    std::string text;  // of the DECIMAL, converted back
  } rows[] = {
      {"text", Text(u"-12.3450"), S_OK, "-12.345"},
      {"R8 takes 15 digits", R8(0.1), S_OK, "0.1"},
      {"too many decimals round", Text(u"0.12345678901234567890123456789"), S_OK, "0.1234567890123456789012345679"},
      {"96-bit max", Text(u"79228162514264337593543950335"), S_OK, "79228162514264337593543950335"},
      {"beyond 96 bits", Text(u"79228162514264337593543950336"), DISP_E_OVERFLOW, ""},
      {"CY", Cy(-15), S_OK, "-0.0015"},
      {"UI8", UI8(18446744073709551615ull), S_OK, "18446744073709551615"},
  };
  for (const Row& r : rows) {
    Var dec;
    EXPECT_EQ(r.hr, VariantChangeType(&dec.v, &r.src.v, 0, VT_DECIMAL)) << r.what;
    if (FAILED(r.hr)) continue;
    ASSERT_EQ(VT_DECIMAL, dec.v.vt) << r.what;
    Var text;
    // Going back through text compares sign, digits and scale in one step.
    ASSERT_EQ(S_OK, VariantChangeType(&text.v, &dec.v, 0, VT_BSTR)) << r.what;
    EXPECT_EQ(r.text, Narrow(text.v.bstrVal)) << r.what;
  }
}

// Catches in-place conversion freeing the source before reading it, and leaks of the old BSTR.
TEST(VariantChangeType, InPlaceConversion) {
  Var v = Text(u"123");
  ASSERT_EQ(S_OK, VariantChangeType(&v.v, &v.v, 0, VT_I4));
  EXPECT_EQ(VT_I4, v.v.vt);
  EXPECT_EQ(123, v.v.lVal);
  ASSERT_EQ(S_OK, VariantChangeType(&v.v, &v.v, 0, VT_BSTR));
  EXPECT_EQ("123", Narrow(v.v.bstrVal));
  ASSERT_EQ(S_OK, VariantChangeType(&v.v, &v.v, 0, VT_BSTR)) << "same type copies";
  EXPECT_EQ("123", Narrow(v.v.bstrVal));
  // The variant still owns its BSTR when this conversion is refused; had the string been freed
  // first, the next check would read released memory.
  EXPECT_EQ(DISP_E_TYPEMISMATCH, VariantChangeType(&v.v, &v.v, 0, VT_ERROR));
  EXPECT_EQ("123", Narrow(v.v.bstrVal)) << "a failure in place keeps the value";
}

// Catches by-reference sources being read as pointers instead of through them.
TEST(VariantChangeType, ByReferenceSource) {
  LONG x = 99;
  Var ref;
  ref.v.vt = VT_BYREF | VT_I4;
  ref.v.byref = &x;
  Var dst;
  ASSERT_EQ(S_OK, VariantChangeType(&dst.v, &ref.v, 0, VT_BSTR));
  EXPECT_EQ("99", Narrow(dst.v.bstrVal));
  ref.v.vt = VT_EMPTY;  // nothing to free: the value is not owned
}

// Lives on the stack and starts with the test's own reference. Release only counts and deletes
// nothing, so refs can still be read after the variants have let go.
struct Obj : IUnknown {
  ULONG refs = 1;
  // While false, only IID_IUnknown is answered; when true, every interface is granted with this
  // same pointer, behind which only the IUnknown methods exist.
  bool dispatch = false;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || dispatch) {
      *out = this;
      // By COM's rule, the pointer handed out carries a reference that the receiver must release.
      ++refs;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
};

// Catches objects and NULL converted to text or numbers, and reference counts left unbalanced.
TEST(VariantChangeType, ObjectsNullAndBadTypes) {
  Obj obj;
  {
    Var unk;
    unk.v.vt = VT_UNKNOWN;
    unk.v.punkVal = &obj;
    // This reference belongs to unk, whose destructor releases it through VariantClear.
    obj.AddRef();
    for (VARTYPE vt : {VT_BSTR, VT_I4, VT_R8, VT_BOOL}) {
      Var dst;
      EXPECT_EQ(DISP_E_TYPEMISMATCH, VariantChangeType(&dst.v, &unk.v, 0, vt)) << vt;
    }
    Var asDispatch;
    EXPECT_EQ(DISP_E_TYPEMISMATCH, VariantChangeType(&asDispatch.v, &unk.v, 0, VT_DISPATCH));
    obj.dispatch = true;
    EXPECT_EQ(S_OK, VariantChangeType(&asDispatch.v, &unk.v, 0, VT_DISPATCH));
    // One reference is the test's own, one is held by unk and one came to asDispatch through
    // QueryInterface; the refused conversions above must have added none.
    EXPECT_EQ(3u, obj.refs);
  }
  // Leaving the block clears both variants, and only the test's own reference remains.
  EXPECT_EQ(1u, obj.refs);

  const Var null = Null();
  for (VARTYPE vt : {VT_BSTR, VT_I4, VT_DATE, VT_DECIMAL}) {
    Var dst;
    EXPECT_EQ(DISP_E_TYPEMISMATCH, VariantChangeType(&dst.v, &null.v, 0, vt)) << vt;
  }
  Var dst;
  const Var one = I4(1);
  EXPECT_EQ(DISP_E_BADVARTYPE, VariantChangeType(&dst.v, &one.v, 0, VT_VARIANT));
  EXPECT_EQ(DISP_E_BADVARTYPE, VariantChangeType(&dst.v, &one.v, 0, 0x7777));
  // NULL is refused by the targets above, but converting it to its own type succeeds.
  EXPECT_EQ(S_OK, VariantChangeType(&dst.v, &null.v, 0, VT_NULL));
}

// Catches a leaked or half-built destination when the text cannot be allocated.
TEST(VariantChangeType, OutOfMemoryLeavesDestination) {
  const Var src = I4(5);
  Var dst = I4(777);
  // Set after both variants exist, so the allocation that fails is the one for the result's text.
  SetBstrAllocFailAfter(0);
  EXPECT_EQ(E_OUTOFMEMORY, VariantChangeType(&dst.v, &src.v, 0, VT_BSTR));
  // Turned off before the checks, so a failing expectation cannot leave later strings
  // unallocatable.
  SetBstrAllocFailAfter(-1);
  EXPECT_EQ(VT_I4, dst.v.vt);
  EXPECT_EQ(777, dst.v.lVal);
}

// Catches text that does not read back as the same value: integers exactly, doubles to 15 digits.
TEST(VariantChangeType, TextRoundTripSweep) {
  // The step is 196611, and 21845 steps span the range exactly, so both the I4 minimum and maximum
  // are tried. The counter is a long long because the last increment passes the I4 maximum.
  for (long long x = -2147483648LL; x <= 2147483647LL; x += 65537 * 3) {
    Var v = I4(static_cast<LONG>(x));
    ASSERT_EQ(S_OK, VariantChangeType(&v.v, &v.v, 0, VT_BSTR));
    ASSERT_EQ(S_OK, VariantChangeType(&v.v, &v.v, 0, VT_I4)) << x;
    ASSERT_EQ(x, v.v.lVal);
  }
  double d = 1.2345678901234567e-300;
  // Each factor of -3.3 flips the sign and raises the magnitude, going from about 1e-300 to about
  // 5e10.
  for (int i = 0; i < 600; ++i, d *= -3.3) {
    Var v = R8(d);
    ASSERT_EQ(S_OK, VariantChangeType(&v.v, &v.v, 0, VT_BSTR));
    const std::string text = Narrow(v.v.bstrVal);
    ASSERT_EQ(S_OK, VariantChangeType(&v.v, &v.v, 0, VT_R8)) << text;
    // A ratio measures relative error for either sign; 15 digits are off by at most 5e-15 of the
    // value, which is inside this limit.
    ASSERT_NEAR(1.0, v.v.dblVal / d, 1e-14) << text;
  }
  // Runs from 1/1/100 to the end of 9999; the fractional step keeps changing the time of day.
  for (double day = -657434.0; day < 2958466.0; day += 1234.567) {
    Var v = Date(day);
    ASSERT_EQ(S_OK, VariantChangeType(&v.v, &v.v, 0, VT_BSTR));
    const std::string text = Narrow(v.v.bstrVal);
    ASSERT_EQ(S_OK, VariantChangeType(&v.v, &v.v, 0, VT_DATE)) << text;
    // The text holds whole seconds, so a value may return up to half a second off, plus a small
    // slack for arithmetic.
    ASSERT_NEAR(day, v.v.date, 0.5 / 86400 + 1e-6) << text;
  }
}

}  // namespace
