// The authentication module against a host that throws out of a COM call. Only here: on the
// Windows build each module carries its own static C++ runtime, and an exception cannot unwind
// from one module's frames into another's (the process ends), as COM forbids it to anyway.

#include "tests/hostapp/PellmarkTest.h"

using namespace PellmarkTests;

namespace {

// Catches an exception out of the host let through, or answered other than as every COM member
// answers it (no memory, or E_UNEXPECTED), or with text handed out.
TEST_F(PellmarkScriptedHost, HostExceptionsAreAnswered) {
  struct Case {
    const char* what;
    HostScript::Throw kind;
    HRESULT expected;
  };
  const Case cases[] = {
      {"host throws std::bad_alloc", HostScript::Throw::kNoMemory, E_OUTOFMEMORY},
      {"host throws something else", HostScript::Throw::kOther, E_UNEXPECTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_script = HostScript();
    m_script.getAddInGoodiesThrows = c.kind;
    std::string uid;
    EXPECT_EQ(Ask(&uid), c.expected);
    EXPECT_EQ(uid, "(null)");
  }
}

}  // namespace
