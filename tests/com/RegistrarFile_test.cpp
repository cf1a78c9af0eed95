// The registrar's run over the stand-in's registry file: one change of the file, never a bad one.
#include <gtest/gtest.h>

#include "platform/com/Registrar.h"
#include "tests/support/TempRegistryTest.h"

namespace {

const char kScript[] = R"(HKCR
{
	NoRemove CLSID
	{
		ForceRemove {11111111-2222-3333-4444-555555555555} = s 'Thing Class'
		{
			InprocServer32 = s '%MODULE%'
		}
	}
}
)";

using RegistrarFileTest = TempRegistryTest;

// Catches a bad script or a corrupt registry reaching the file.
TEST_F(RegistrarFileTest, RunIsOneChangeOfTheFile) {
  ASSERT_EQ(RegistrarRun(kScript, true, {{"MODULE", "/opt/thing.so"}}), S_OK) << ComLastErrorMessage();
  const RegistryKey root = Root();
  const RegistryKey* server = root.Find("CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32");
  ASSERT_TRUE(server != nullptr && server->Value("") != nullptr);
  EXPECT_EQ(server->Value("")->text, "/opt/thing.so");
  const std::string before = FileText();
  EXPECT_EQ(RegistrarRun("HKCR { Broken = s 'x }", true, {}), DISP_E_EXCEPTION);
  EXPECT_NE(std::string(ComLastErrorMessage()).find("apostrophe"), std::string::npos) << ComLastErrorMessage();
  EXPECT_EQ(FileText(), before);

  WriteFile("not json");
  EXPECT_EQ(RegistrarRun(kScript, true, {{"MODULE", "/m"}}), REGDB_E_READREGDB);
  EXPECT_EQ(FileText(), "not json");
}

}  // namespace
