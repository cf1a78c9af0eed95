#include "platform/Guid.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Catches lower-case digits, swapped byte groups or a wrong count/NUL.
TEST(Guid, StringFromGuid2GivesTheRegistryForm) {
  const GUID g = MakeGuid("af5e0a13-ceab-47ce-991d-77e82cd1bf3f");
  OLECHAR buf[200];
  EXPECT_EQ(39, StringFromGUID2(g, buf, 200));
  EXPECT_EQ(std::u16string(u"{AF5E0A13-CEAB-47CE-991D-77E82CD1BF3F}"), std::u16string(buf));
  OLECHAR exact[39];
  EXPECT_EQ(39, StringFromGUID2(GUID_NULL, exact, 39));
  EXPECT_EQ(std::u16string(u"{00000000-0000-0000-0000-000000000000}"), std::u16string(exact));
}

// Catches writing into a buffer too small for the 38 characters and the NUL.
TEST(Guid, StringFromGuid2RefusesSmallBuffers) {
  OLECHAR small[39];
  small[0] = u'#';
  EXPECT_EQ(0, StringFromGUID2(GUID_NULL, small, 38));
  EXPECT_EQ(u'#', small[0]);
  EXPECT_EQ(0, StringFromGUID2(GUID_NULL, nullptr, 39));
}

}  // namespace
