// The default answers of the INA_Base4 chain, reached through a created NA_Kestrove.
#include "component/CNAComponent_Base.h"

#include <functional>

#include "hostapp/varnel/VarnelSettings.h"
#include "tests/component/KestroveHostTest.h"

using ComponentBaseTest = KestroveHostTest;

namespace {
const std::string kDocType =
    std::string("ZRN PUBLIC '-//VELMOR//DTD BVN Platform BVMAIN 1.0//EN' '<") + KESTROVE_DTD_URL + ">'";
}

// Catches a text member answering the wrong text, or a text where the host expects null.
TEST_F(ComponentBaseTest, TextMembersAnswerTheirTexts) {
  auto obj = Create<INA_Base3>();
  ASSERT_TRUE(obj);
  Varnel::VarnelSettings::Reset();
  struct Case {
    const char* member;
    std::function<HRESULT(BSTR*)> call;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"DTD_ID", [&](BSTR* b) { return obj->get_DTD_ID(b); }, "BVMAIN"},
      {"DTD_Version", [&](BSTR* b) { return obj->get_DTD_Version(b); }, "1.0"},
      {"ResponseTypesToParse", [&](BSTR* b) { return obj->get_ResponseTypesToParse(b); }, std::nullopt},
      {"ServiceID (new object)", [&](BSTR* b) { return obj->get_ServiceID(b); }, std::nullopt},
      {"ContentType", [&](BSTR* b) { return obj->get_ContentType(b); }, "application/x-zrn"},
      {"RequestHeaderParams", [&](BSTR* b) { return obj->get_RequestHeaderParams(b); }, std::nullopt},
      {"XMLDocType", [&](BSTR* b) { return obj->get_XMLDocType(b); }, kDocType},
      {"ResponseHeaderParamName(-1)", [&](BSTR* b) { return obj->get_ResponseHeaderParamName(-1, b); }, std::nullopt},
      {"ResponseHeaderParamName(0)", [&](BSTR* b) { return obj->get_ResponseHeaderParamName(0, b); }, std::nullopt},
      {"ResponseHeaderParamName(1000)", [&](BSTR* b) { return obj->get_ResponseHeaderParamName(1000, b); },
       std::nullopt},
      {"URL (built-in address)", [&](BSTR* b) { return obj->get_URL(b); }, "https://kes.example.com/recon/upload"},
  };
  for (const Case& c : cases) {
    BSTR b = reinterpret_cast<BSTR>(static_cast<std::uintptr_t>(1));
    EXPECT_EQ(c.call(&b), S_OK) << c.member;
    const auto got = Take(b);
    EXPECT_EQ(got, c.expected) << c.member << ": " << Show(got);
    EXPECT_EQ(c.call(nullptr), E_POINTER) << c.member;
  }
}

// Catches members that answer anything but their fixed values, or touch what they are given.
TEST_F(ComponentBaseTest, OtherMembersAnswerFixedValuesAndDoNothing) {
  auto obj = Create<INA_Base3>();
  ASSERT_TRUE(obj);
  NALoginType login = naltENSURELOGINONLY;
  EXPECT_EQ(obj->get_LoginType(&login), S_OK);
  EXPECT_EQ(login, naltSTANDARDLOGIN);
  VARIANT_BOOL again = VARIANT_TRUE;
  EXPECT_EQ(obj->get_IsAnotherSynchNeeded(&again), S_OK);
  EXPECT_EQ(again, VARIANT_FALSE);
  LONG size = 7;
  EXPECT_EQ(obj->get_DataSize(&size), S_OK);
  EXPECT_EQ(size, 0);
  SHORT params = 7;
  EXPECT_EQ(obj->get_NumResponseHeaderParams(&params), S_OK);
  EXPECT_EQ(params, 0);
  BYTE dummy = 0;
  BYTE* data = &dummy;
  EXPECT_EQ(obj->BuildData(&data), S_OK);
  EXPECT_EQ(data, nullptr);

  // A node the component must leave alone: any call on it would crash.
  IUnknown* untouchable = reinterpret_cast<IUnknown*>(static_cast<std::uintptr_t>(0x10));
  BSTR name = SysAllocString(OLESTR("n"));
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(obj->OnSynchCompleted(), S_OK);
    EXPECT_EQ(obj->ParseResponse(untouchable), S_OK);
    EXPECT_EQ(obj->ParseResponse(nullptr), S_OK);
    EXPECT_EQ(obj->Initialize(), S_OK);
    EXPECT_EQ(obj->SetResponseHeaderParamValue(name, nullptr), S_OK);
    // Member 20 sits after the INA_Base3 members of the same table; the host calls it there.
    EXPECT_EQ(static_cast<INA_Base4*>(static_cast<INA_Base3*>(obj))->Base4Reserved(-1, 0x7FFFFFFF), S_OK);
  }
  SysFreeString(name);
}

// Catches a cached or wrongly converted address: the configuration service is asked on every
// read and its ANSI text is converted from the code page.
TEST_F(ComponentBaseTest, UrlIsAskedOnEveryRead) {
  auto obj = Create<INA_Base3>();
  ASSERT_TRUE(obj);
  BSTR b = nullptr;
  Varnel::VarnelSettings::SetURL("KES.UploadURL", "https://a.example/caf\xE9");
  ASSERT_EQ(obj->get_URL(&b), S_OK);
  EXPECT_EQ(Take(b), std::optional<std::string>("https://a.example/caf\xC3\xA9"));
  Varnel::VarnelSettings::SetURL("KES.UploadURL", "");
  ASSERT_EQ(obj->get_URL(&b), S_OK);
  ASSERT_NE(b, nullptr) << "an empty address is an empty text, not null";
  EXPECT_EQ(Take(b), std::optional<std::string>(""));
  Varnel::VarnelSettings::Reset();
}
