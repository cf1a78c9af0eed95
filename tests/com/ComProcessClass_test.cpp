// The stand-in runtime's class table for the process: what it serves, its refusals and messages
// (on Windows the platform's runtime keeps the table).
#include <gtest/gtest.h>

#include <string>

#include "platform/CComPtr.h"
#include "platform/com/ComRuntime.h"
#include "tests/com/ComTestObjects.h"
#include "tests/support/TempRegistryTest.h"

namespace {

class ProcessClassTest : public TempRegistryTest {};

constexpr CLSID kPairClass = MakeGuid("0D0D0D0D-0000-4000-8000-000000000004");

// Catches the process class table being skipped, leaking its reference, or still answering
// after revocation.
TEST_F(ProcessClassTest, RegisteredClassIsCreatedUntilRevoked) {
  {
    ComProcessClassRegistration<CPair> reg(kPairClass);
    ASSERT_EQ(reg.Result(), S_OK);
    CComPtr<IBeta> beta;
    ASSERT_EQ(
        CoCreateInstance(kPairClass, nullptr, CLSCTX_INPROC_SERVER, IidOf<IBeta>(), reinterpret_cast<void**>(&beta)),
        S_OK);
    LONG v = 0;
    beta->Beta(&v);
    EXPECT_EQ(v, 2);
    IClassFactory* factory = nullptr;
    ASSERT_EQ(CoGetClassObject(kPairClass, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(g_locks, 2);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    factory->Release();
  }
  EXPECT_EQ(g_live, 0);
  void* p = nullptr;
  EXPECT_EQ(CoCreateInstance(kPairClass, nullptr, CLSCTX_INPROC_SERVER, IidOf<IBeta>(), &p), REGDB_E_CLASSNOTREG);
  EXPECT_NE(std::string(ComLastErrorMessage()).find("not registered"), std::string::npos) << ComLastErrorMessage();
  EXPECT_EQ(CoRevokeClassObject(12345), CO_E_OBJNOTREG);
}

// Catches a single-use registration that serves twice and a creation asking for a missing
// interface that leaks the object.
TEST_F(ProcessClassTest, SingleUseAndMissingInterface) {
  ComProcessClassRegistration<CPair> reg(kPairClass, REGCLS_SINGLEUSE);
  void* p = nullptr;
  EXPECT_EQ(CoCreateInstance(kPairClass, nullptr, CLSCTX_INPROC_SERVER, IidOf<IGamma>(), &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(g_live, 0);
  EXPECT_EQ(CoCreateInstance(kPairClass, nullptr, CLSCTX_INPROC_SERVER, IidOf<IAlpha>(), &p), REGDB_E_CLASSNOTREG);
}

}  // namespace
