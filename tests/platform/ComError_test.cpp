#include "platform/ComError.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "tests/support/CountedUnknown.h"

namespace {

// Catches a lost result, or an object reference leaked or released twice by the error's copies.
TEST(ComError, CarriesResultObjectAndInterface) {
  CountedUnknown object;
  try {
    _com_issue_errorex(E_FAIL, &object, IID_IClassFactory);
  } catch (const _com_error& e) {
    EXPECT_EQ(E_FAIL, e.Error());
    EXPECT_EQ(&object, e.Object());
    EXPECT_TRUE(e.Iid() == IID_IClassFactory);
    _com_error copy = e;
    EXPECT_EQ(3u, object.refs);
  }
  EXPECT_EQ(1u, object.refs);
  try {
    _com_issue_error(E_OUTOFMEMORY);
  } catch (const _com_error& e) {
    EXPECT_EQ(E_OUTOFMEMORY, e.Error());
    EXPECT_EQ(nullptr, e.Object());
    EXPECT_TRUE(e.Iid() == GUID_NULL);
  }
}

// Catches a null or misformatted message for known and unknown codes.
TEST(ComError, ErrorMessages) {
  struct Row {
    HRESULT hr;
    const char* text;
  } rows[] = {
      {E_OUTOFMEMORY, "Out of memory"},
      {MakeHResult(0x80040205u), "IDispatch error #5"},
      {MakeHResult(0x80071234u), "Unknown error 0x80071234"},
  };
  for (const Row& r : rows) EXPECT_STREQ(r.text, _com_error(r.hr).ErrorMessage()) << std::hex << r.hr;
}

// Catches a boundary that answers an exception with the wrong result, says a foreign exception
// was raised by the heap or a COM error, or lets one through.
TEST(ComError, ExceptionResultAtTheBoundary) {
  struct Row {
    const char* what;
    void (*raise)();
    HRESULT expected;
    bool raised;
  } rows[] = {
      {"std::bad_alloc", [] { throw std::bad_alloc(); }, E_OUTOFMEMORY, true},
      {"_com_error", [] { _com_issue_error(DISP_E_OVERFLOW); }, DISP_E_OVERFLOW, true},
      {"std::runtime_error", [] { throw std::runtime_error("lost"); }, E_UNEXPECTED, false},
      {"an int", [] { throw 7; }, E_UNEXPECTED, false},
  };
  for (const Row& r : rows) {
    auto member = [&r](bool* raised) -> HRESULT {
      try {
        r.raise();
        return S_OK;
      } catch (...) {
        return ComExceptionResult(raised);
      }
    };
    bool raised = !r.raised;
    EXPECT_EQ(r.expected, member(&raised)) << r.what;
    EXPECT_EQ(r.raised, raised) << r.what;
    EXPECT_EQ(r.expected, member(nullptr)) << r.what;
  }
}

}  // namespace
