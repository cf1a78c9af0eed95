#include "platform/com/Registrar.h"

#include <gtest/gtest.h>

#include "platform/com/ComRuntime.h"
#include "tests/support/TestRegistry.h"

namespace {

const char kScript[] = R"(HKCR
{
	App.Thing = s 'Thing Class'
	{
		CLSID = s '{11111111-2222-3333-4444-555555555555}'
	}
	NoRemove CLSID
	{
		ForceRemove {11111111-2222-3333-4444-555555555555} = s 'Thing Class'
		{
			ForceRemove 'Programmable'
			InprocServer32 = s '%MODULE%'
			{
				val ThreadingModel = s 'Apartment'
			}
			'Size' = d '0x10'
			Note = s 'it''s 100%% done'
		}
	}
}
)";

std::string Default(const RegistryKey& root, const char* path) {
  const RegistryKey* k = root.Find(path);
  if (k == nullptr) return "<no key>";
  const RegistryValue* v = k->Value("");
  return v ? v->text : "<no value>";
}

}  // namespace

// Catches wrong nesting, replacements, escapes or value types when a script is registered.
TEST(RegistrarTest, RegisteringWritesKeysValuesAndReplacements) {
  RegistryKey root;
  std::string error;
  ASSERT_EQ(RegistrarApply(kScript, true, {{"MODULE", "/opt/thing.so"}}, root, &error), S_OK) << error;
  EXPECT_EQ(Default(root, "App.Thing"), "Thing Class");
  EXPECT_EQ(Default(root, "App.Thing\\CLSID"), "{11111111-2222-3333-4444-555555555555}");
  const char* cls = "CLSID\\{11111111-2222-3333-4444-555555555555}";
  EXPECT_EQ(Default(root, cls), "Thing Class");
  EXPECT_EQ(Default(root, (std::string(cls) + "\\InprocServer32").c_str()), "/opt/thing.so");
  EXPECT_EQ(root.Find(std::string(cls) + "\\InprocServer32")->Value("ThreadingModel")->text, "Apartment");
  ASSERT_NE(root.Find(std::string(cls) + "\\Programmable"), nullptr);
  EXPECT_TRUE(root.Find(std::string(cls) + "\\Programmable")->Values().empty());
  EXPECT_EQ(root.Find(std::string(cls) + "\\Size")->Value("")->number, 16u);
  EXPECT_EQ(Default(root, (std::string(cls) + "\\Note").c_str()), "it's 100% done");
}

// Catches ForceRemove that merges with, instead of replacing, what an older registration left.
TEST(RegistrarTest, ForceRemoveReplacesTheOldKey) {
  RegistryKey root;
  root.Create("CLSID\\{11111111-2222-3333-4444-555555555555}\\Stale");
  root.Create("CLSID\\{OTHER}");
  ASSERT_EQ(RegistrarApply(kScript, true, {{"MODULE", "/m"}}, root, nullptr), S_OK);
  EXPECT_EQ(root.Find("CLSID\\{11111111-2222-3333-4444-555555555555}\\Stale"), nullptr);
  EXPECT_NE(root.Find("CLSID\\{OTHER}"), nullptr);
}

// Catches unregistration that removes NoRemove keys, keeps ForceRemove keys, or deletes a
// plain key that other registrations still use.
TEST(RegistrarTest, UnregisteringFollowsTheKeyFlags) {
  RegistryKey root;
  ASSERT_EQ(RegistrarApply(kScript, true, {{"MODULE", "/m"}}, root, nullptr), S_OK);
  root.Create("CLSID\\{OTHER}");
  ASSERT_EQ(RegistrarApply(kScript, false, {{"MODULE", "/m"}}, root, nullptr), S_OK);
  EXPECT_EQ(root.Find("App.Thing"), nullptr);
  EXPECT_EQ(root.Find("CLSID\\{11111111-2222-3333-4444-555555555555}"), nullptr);
  ASSERT_NE(root.Find("CLSID"), nullptr);
  EXPECT_NE(root.Find("CLSID\\{OTHER}"), nullptr);

  // A plain key that holds a subkey the script did not write stays.
  RegistryKey shared;
  ASSERT_EQ(RegistrarApply(kScript, true, {{"MODULE", "/m"}}, shared, nullptr), S_OK);
  shared.Create("App.Thing\\CurVer");
  ASSERT_EQ(RegistrarApply(kScript, false, {{"MODULE", "/m"}}, shared, nullptr), S_OK);
  ASSERT_NE(shared.Find("App.Thing"), nullptr);
  EXPECT_EQ(shared.Find("App.Thing\\CLSID"), nullptr);
  EXPECT_NE(shared.Find("App.Thing\\CurVer"), nullptr);

  // Unregistering again finds nothing to do.
  RegistryKey empty;
  EXPECT_EQ(RegistrarApply(kScript, false, {{"MODULE", "/m"}}, empty, nullptr), S_OK);
  EXPECT_TRUE(empty.Subkeys().empty());
}

// Catches a Delete key that is written, or a val entry that survives unregistration.
TEST(RegistrarTest, DeleteKeysAndNamedValues) {
  RegistryKey root;
  root.Create("Old\\Deep");
  const char* script = "HKCR { Delete Old NoRemove Keep { val Flag = s 'on' } }";
  ASSERT_EQ(RegistrarApply(script, true, {}, root, nullptr), S_OK);
  EXPECT_EQ(root.Find("Old"), nullptr);
  EXPECT_EQ(root.Find("Keep")->Value("Flag")->text, "on");
  ASSERT_EQ(RegistrarApply(script, false, {}, root, nullptr), S_OK);
  ASSERT_NE(root.Find("Keep"), nullptr);
  EXPECT_EQ(root.Find("Keep")->Value("Flag"), nullptr);
}

// Catches scripts that half-apply or crash instead of being refused with a line number.
TEST(RegistrarTest, BadScriptsAreRefusedAndChangeNothing) {
  struct Case {
    const char* script;
    const char* inMessage;
  };
  const Case cases[] = {
      {"HKLM { A = s 'x' }", "HKCR"},
      {"HKCR { A = s 'x' ", "'}'"},
      {"HKCR { A = s 'x }", "apostrophe"},
      {"HKCR { A = q 'x' }", "value type"},
      {"HKCR { A = d 'ten' }", "32-bit number"},
      {"HKCR { A = d '-1' }", "32-bit number"},
      {"HKCR {\n A = s '%UNKNOWN%' }", "line 2"},
      {"HKCR { A = s '%MODULE' }", "'%'"},
      {"HKCR { 'A\\B' }", "backslash"},
      {"HKCR { = }", "key name"},
      {"HKCR A", "'{'"},
  };
  for (const Case& c : cases) {
    RegistryKey root;
    root.Create("Before");
    const RegistryKey before = root;
    std::string error;
    EXPECT_EQ(RegistrarApply(c.script, true, {{"MODULE", "/m"}}, root, &error), DISP_E_EXCEPTION) << c.script;
    EXPECT_NE(error.find(c.inMessage), std::string::npos) << c.script << " -> " << error;
    EXPECT_TRUE(root == before) << c.script;
  }
}

// Catches a parser that recurses once per brace without a limit (5,000 levels overflowed the
// stack) or that refuses what the registry itself can hold (512 levels below the hive).
TEST(RegistrarTest, NestingIsLimitedToTheRegistrysDepth) {
  auto nested = [](int depth) {
    std::string script = "HKCR\n";
    for (int i = 0; i < depth; ++i) script += "{ k\n";
    script += "{ }\n";
    for (int i = 0; i < depth; ++i) script += "}\n";
    return script;
  };
  RegistryKey root;
  std::string error;
  ASSERT_EQ(RegistrarApply(nested(512), true, {}, root, &error), S_OK) << error;
  std::string deepest;
  for (int i = 0; i < 512; ++i) deepest += "k\\";
  EXPECT_NE(root.Find(deepest), nullptr);
  for (int depth : {513, 5000, 200000}) {
    RegistryKey untouched;
    EXPECT_EQ(RegistrarApply(nested(depth), true, {}, untouched, &error), DISP_E_EXCEPTION) << depth;
    EXPECT_NE(error.find("line 514: keys are nested deeper than 512 levels"), std::string::npos) << error;
    EXPECT_TRUE(untouched.Subkeys().empty());
  }
}

// The registry a run writes: a private file here, the platform's registry on Windows.
class RegistrarRunTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CoInitialize(nullptr), S_OK); }
  void TearDown() override {
    // The platform's registry outlives the test.
    for (const char* key : {"App.Thing", kClass, kOther}) registry_.Remove(key);
    CoUninitialize();
  }
  static constexpr const char* kClass = "CLSID\\{11111111-2222-3333-4444-555555555555}";
  static constexpr const char* kOther = "CLSID\\{11111111-2222-3333-4444-666666666666}";
  TestRegistry registry_;
};

// Catches a run whose keys differ from the script's rules, a ForceRemove key that keeps what an
// older registration left below it or a value it no longer writes, and unregistration that takes
// a NoRemove key, another server's key, or a subkey the script never wrote.
TEST_F(RegistrarRunTest, RunWritesWhatTheRulesGive) {
  ASSERT_EQ(registry_.SetText(std::string(kClass) + "\\Stale", "", "old"), S_OK);
  ASSERT_EQ(registry_.SetText(kClass, "Gone", "old"), S_OK);
  ASSERT_EQ(registry_.Create(kOther), S_OK);
  ASSERT_EQ(RegistrarRun(kScript, true, {{"MODULE", "C:\\opt\\thing.dll"}}), S_OK) << ComLastErrorMessage();
  RegistryKey expected;
  ASSERT_EQ(RegistrarApply(kScript, true, {{"MODULE", "C:\\opt\\thing.dll"}}, expected, nullptr), S_OK);
  for (const char* key : {"App.Thing", kClass}) {
    RegistryKey written;
    ASSERT_TRUE(registry_.Read(key, &written)) << key;
    EXPECT_TRUE(TestRegistry::Same(written, *expected.Find(key))) << key;
  }
  EXPECT_TRUE(registry_.Exists(kOther));

  ASSERT_EQ(registry_.Create("App.Thing\\CurVer"), S_OK);
  ASSERT_EQ(RegistrarRun(kScript, false, {{"MODULE", "C:\\opt\\thing.dll"}}), S_OK) << ComLastErrorMessage();
  EXPECT_FALSE(registry_.Exists(kClass));
  EXPECT_FALSE(registry_.Exists("App.Thing\\CLSID"));
  EXPECT_TRUE(registry_.Exists("App.Thing\\CurVer")) << "a subkey the script did not write keeps its key";
  EXPECT_TRUE(registry_.Exists(kOther));
  EXPECT_TRUE(registry_.Exists("CLSID"));

  EXPECT_EQ(RegistrarRun("HKCR { Broken = s 'x }", true, {}), DISP_E_EXCEPTION);
  EXPECT_NE(std::string(ComLastErrorMessage()).find("apostrophe"), std::string::npos) << ComLastErrorMessage();
  EXPECT_FALSE(registry_.Exists("Broken"));
}
