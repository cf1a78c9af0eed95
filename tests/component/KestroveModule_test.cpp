// Kestrove's module as registration tools and hosts meet it on either build: its registration
// and unregistration, another process finding it, and its resources.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/WinBase.h"
#include "tests/component/KestroveHostTest.h"

namespace {

constexpr const char* kClassKey = "CLSID\\{828E5386-74CF-4019-B356-C857CD028A7D}";
constexpr const char* kLibraryKey = "TypeLib\\{632EDB48-A68F-4E84-9E85-C5543BB69AD8}";
constexpr const char* kOtherClass = "CLSID\\{00000000-1111-2222-3333-444444444444}";
constexpr const char* kOtherLibrary = "TypeLib\\{00000000-1111-2222-3333-555555555555}";

using KestroveServerTest = KestroveHostTest;

// Catches a second registration that duplicates, drops or changes entries.
TEST_F(KestroveServerTest, RegisteringAgainKeepsTheKeys) {
  RegistryKey before[3];
  const char* keys[] = {"Kestrove.NA_Kestrove", kClassKey, kLibraryKey};
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(registry_.Read(keys[i], &before[i])) << keys[i];
  ASSERT_EQ(registerServer_(), S_OK) << ComLastErrorMessage();
  for (int i = 0; i < 3; ++i) {
    RegistryKey after;
    ASSERT_TRUE(registry_.Read(keys[i], &after)) << keys[i];
    EXPECT_TRUE(after == before[i]) << keys[i];
  }
}

// Catches unregistration that removes the shared CLSID key or other servers' entries, or
// leaves the class, program identifier or library behind.
TEST_F(KestroveServerTest, UnregistrationRemovesItsEntriesAndKeepsSharedKeys) {
  ASSERT_EQ(registry_.Create(std::string(kOtherClass) + "\\InprocServer32"), S_OK);
  ASSERT_EQ(registry_.Create(std::string(kOtherLibrary) + "\\1.0"), S_OK);
  ASSERT_EQ(unregisterServer_(), S_OK) << ComLastErrorMessage();
  EXPECT_FALSE(registry_.Exists("Kestrove.NA_Kestrove"));
  EXPECT_FALSE(registry_.Exists(kClassKey));
  EXPECT_FALSE(registry_.Exists(kLibraryKey));
  EXPECT_TRUE(registry_.Exists("CLSID"));
  EXPECT_TRUE(registry_.Exists(std::string(kOtherClass) + "\\InprocServer32"));
  EXPECT_TRUE(registry_.Exists(std::string(kOtherLibrary) + "\\1.0"));
  EXPECT_EQ(unregisterServer_(), S_OK) << "unregistering again finds nothing to remove";

  void* p = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_NA_Kestrove, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
  // The platform's registry outlives the test.
  EXPECT_EQ(registry_.Remove(kOtherClass), S_OK);
  EXPECT_EQ(registry_.Remove(kOtherLibrary), S_OK);
}

// Catches a registration that lives only in this process's memory.
TEST_F(KestroveServerTest, AnotherProcessSeesTheRegistration) {
  const std::string output = (registry_.Folder() / "probe.out").string();
  // The platform's own form of the path, which its command interpreter wants.
  const std::string probe = std::filesystem::absolute(KESTROVE_PROBE_PATH).make_preferred().string();
  // Begins unquoted: the Windows command interpreter drops the first and the last quote of a
  // command line that begins with one.
  const std::string command = "cd . && \"" + probe + "\" > \"" + output + "\" 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream in(output);  // text mode: the platform's line end reads as "\n"
  std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out, "BVMAIN\n");
}

// Catches resources missing or differing from their sources: the script, the name string and
// the manifest.
TEST_F(KestroveServerTest, ModuleResources) {
  const void* data = nullptr;
  std::size_t size = 0;
  ASSERT_TRUE(FindModuleResource(module_, "REGISTRY", 101, &data, &size));
  std::ifstream rgs(KESTROVE_RGS_PATH, std::ios::binary);
  const std::string script((std::istreambuf_iterator<char>(rgs)), std::istreambuf_iterator<char>());
  EXPECT_EQ(std::string(static_cast<const char*>(data), size), script);

  ASSERT_TRUE(FindModuleResource(module_, "MANIFEST", 2, &data, &size));
  const std::string manifest(static_cast<const char*>(data), size);
  EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("uiAccess=\"false\""), std::string::npos) << manifest;

  char name[32] = {};
  EXPECT_EQ(LoadStringA(module_, 100, name, sizeof name), 8);
  EXPECT_STREQ(name, "Kestrove");
}

}  // namespace
