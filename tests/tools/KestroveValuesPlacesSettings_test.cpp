// The command library's own rules: values from command-line text, the listing's value forms,
// the choice of files and the default settings.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "host/VarnelAccess.h"
#include "hostapp/varnel/VarnelSettings.h"
#include "tests/tools/ToolTestSupport.h"
#include "tools/CommandText.h"
#include "tools/KestrovePaths.h"
#include "tools/KestroveSettings.h"
#include "tools/RecordValues.h"

namespace {

namespace kt = KestroveTool;

// Text read as each type: what is accepted, how it is stored and listed, and what is refused.
TEST(KestroveValues, FromCommandLineText) {
  struct Case {
    const char* type;
    const char* text;
    bool ok;
    const char* item;  // PropertyItem("p", value) when accepted
  };
  const Case cases[] = {
      {"text", "a \"b\"\\c", true, "p:text=\"a \\\"b\\\"\\\\c\""},
      {"text", "", true, "p:text=\"\""},
      {"text", "caf\xc3\xa9", true, "p:text=\"caf\xc3\xa9\""},
      {"i4", "-2147483648", true, "p:i4=-2147483648"},
      {"i4", "2147483647", true, "p:i4=2147483647"},
      {"i4", "2147483648", false, ""},
      {"i4", "", false, ""},
      {"i4", "12 ", false, ""},
      {"i4", "0x10", false, ""},
      {"r8", "0.1", true, "p:r8=0.1"},
      {"r8", "-2.5e-300", true, "p:r8=-2.5e-300"},
      {"r8", "1e999", false, ""},
      {"r8", "nan", false, ""},
      {"r8", "1.5x", false, ""},
      {"bool", "TRUE", true, "p:bool=true"},
      {"bool", "off", true, "p:bool=false"},
      {"bool", "2", false, ""},
      {"empty", "", true, "p:empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " '" + c.text + "'");
    kt::ValueType type;
    ASSERT_TRUE(kt::ParseValueType(c.type, &type));
    VARIANT value;
    std::string why;
    const bool ok = kt::MakeValue(type, c.text, &value, &why);
    EXPECT_EQ(ok, c.ok) << why;
    if (ok) {
      EXPECT_EQ(kt::PropertyItem("p", value), c.item);
    } else {
      EXPECT_FALSE(why.empty());
    }
    VariantClear(&value);
  }
  kt::ValueType unused;
  EXPECT_FALSE(kt::ParseValueType("blob", &unused));
}

// Types the command does not write still list by their automation names.
TEST(KestroveValues, OtherStoredTypesList) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I2;
  value.iVal = -3;
  EXPECT_EQ(kt::PropertyItem("n", value), "n:i2=-3");
  value.vt = VT_UI4;
  value.ulVal = 4000000000u;
  EXPECT_EQ(kt::PropertyItem("n", value), "n:ui4=4000000000");
  EXPECT_EQ(kt::TypeName(VT_DATE), "date");
}

// Option first, then environment, then the default; an empty option or variable does not count,
// and each choice says where it came from.
TEST(KestrovePlaces, ChooseFile) {
  ::setenv("KESTROVE_TEST_CHOICE", "/env/file", 1);
  const kt::ChosenFile fromOption = kt::ChooseFile("/opt/file", "--x", "KESTROVE_TEST_CHOICE", "/default");
  EXPECT_EQ(fromOption.path, "/opt/file");
  EXPECT_EQ(fromOption.OriginText(), "option --x");
  const kt::ChosenFile fromEnv = kt::ChooseFile("", "--x", "KESTROVE_TEST_CHOICE", "/default");
  EXPECT_EQ(fromEnv.path, "/env/file");
  EXPECT_EQ(fromEnv.NamedBy(), " (named by the environment variable KESTROVE_TEST_CHOICE)");
  ::setenv("KESTROVE_TEST_CHOICE", "", 1);
  const kt::ChosenFile fallback = kt::ChooseFile("", "--x", "KESTROVE_TEST_CHOICE", "/default");
  EXPECT_EQ(fallback.path, "/default");
  EXPECT_TRUE(fallback.IsDefault());
  const kt::ChosenFile homeless = kt::ChooseFile("", "--x", "KESTROVE_TEST_CHOICE", std::nullopt);
  EXPECT_EQ(homeless.path, "");
  EXPECT_NE(kt::NoHomeFor(homeless, "registry").find("--x or KESTROVE_TEST_CHOICE"), std::string::npos);
  ::unsetenv("KESTROVE_TEST_CHOICE");
}

// Every default comes from one home: the XDG variables when absolute, else $HOME, and none at
// all when $HOME is missing or relative (never the current folder).
TEST(KestrovePlaces, UserFolders) {
  const char* savedHome = std::getenv("HOME");
  const std::string home = savedHome != nullptr ? savedHome : "";
  ::setenv("HOME", "/home/u", 1);
  ::setenv("XDG_STATE_HOME", "/xdg/state", 1);
  ::setenv("XDG_DATA_HOME", "relative/data", 1);
  ::unsetenv("XDG_CONFIG_HOME");
  const kt::Places places = kt::ChoosePlaces({});
  EXPECT_EQ(places.registry.path, "/xdg/state/kestrove/registry.json");
  EXPECT_EQ(places.settings.path, "/home/u/.config/kestrove/settings.ini");
  EXPECT_EQ(places.oldSettings, "/xdg/state/kestrove/settings.ini");
  EXPECT_EQ(places.company.path, "/home/u/.local/share/kestrove/company.kco");
  EXPECT_EQ(places.defaultLogFolder, "/xdg/state/kestrove/logs");
  ::unsetenv("XDG_STATE_HOME");
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(kt::StateFolder().value_or("(none)"), "/home/u/.local/state/kestrove");
  for (const char* bad : {"", "relative/home"}) {
    ::setenv("HOME", bad, 1);
    EXPECT_FALSE(kt::StateFolder().has_value()) << bad;
    EXPECT_EQ(kt::ChoosePlaces({}).company.path, "") << bad;
  }
  if (savedHome != nullptr)
    ::setenv("HOME", home.c_str(), 1);
  else
    ::unsetenv("HOME");
}

// The settings file written on first use is one the configuration service accepts, with the
// log folder and both switches.
TEST(KestroveSettings, DefaultFileIsValid) {
  ScratchFolder scratch;
  const std::string path = scratch / "settings.ini";
  std::ofstream(path) << kt::DefaultSettingsText("/var/log/kes dir/");
  ASSERT_TRUE(Varnel::VarnelSettings::LoadFile(path.c_str()));
  EXPECT_EQ(Varnel::VarnelSettings::LogFolder(), "/var/log/kes dir/");
  EXPECT_TRUE(Varnel::VarnelAccess::GetFeatureParamAsBool("ZRSSettings", "NetworkAdapter.IndentXML", nullptr));
  EXPECT_TRUE(Varnel::VarnelAccess::GetFeatureParamAsBool("ZRSSettings", "NetworkAdapter.EnableLogContext", nullptr));
  EXPECT_STREQ(Varnel::VarnelAccess::GetURLAddress("KES.UploadURL").c_str(), "https://kes.example.com/recon/upload");
  Varnel::VarnelSettings::Reset();
}

// Results print as the log prints them.
TEST(KestroveValues, HexResult) {
  EXPECT_EQ(kt::HexResult(0), "0");
  EXPECT_EQ(kt::HexResult(1), "0x1");
  EXPECT_EQ(kt::HexResult(E_FAIL), "0x80004005");
}

}  // namespace
