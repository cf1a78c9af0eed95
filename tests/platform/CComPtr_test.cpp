#include "platform/CComPtr.h"

#include <gtest/gtest.h>

#include "tests/support/CountedUnknown.h"

namespace {

// Catches an out parameter taken from a pointer that still holds a reference, which would leak it.
TEST(CComPtr, AddressOfAHeldReferenceStops) {
#ifdef NDEBUG
  GTEST_SKIP() << "the check is an assertion";
#else
  CountedUnknown object;
  CComPtr<IUnknown> held(&object);
  EXPECT_DEATH((void)&held, "overwrite a held reference");
  CComPtr<IUnknown> empty;
  EXPECT_EQ(&empty.p, &empty);
#endif
}

}  // namespace
