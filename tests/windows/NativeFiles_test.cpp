// The command's file helpers on the platform itself: the user's application-data folders and
// the standard output's bytes.

#include "platform/NativeFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/Crt.h"
#include "platform/UserFolders.h"
#include "tests/support/ScratchFolder.h"

namespace {

// Sets a variable for the test's scope and puts the old value back.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : m_name(name) {
    const char* old = CrtGetEnv(name);
    if (old != nullptr) m_old = old;
    CrtSetEnv(name, value);
  }
  ~ScopedVariable() { CrtSetEnv(m_name, m_old ? m_old->c_str() : nullptr); }

 private:
  const char* m_name;
  std::optional<std::string> m_old;
};

bool IsDrivePath(const std::string& path) { return path.size() >= 3 && path[1] == ':' && path[2] == '\\'; }

// Catches the variables ignored (a test or a user cannot move the folders) or trusted when
// relative (the files would land in the working folder), and the known-folder fallback failing.
TEST(UserFolders, VariablesWhenAbsoluteElseTheKnownFolders) {
  std::optional<std::string> known[3];
  {
    ScopedVariable local("LOCALAPPDATA", nullptr);
    ScopedVariable roaming("APPDATA", nullptr);
    known[0] = UserFolder(UserFolderKind::State);
    known[1] = UserFolder(UserFolderKind::Config);
    known[2] = UserFolder(UserFolderKind::Data);
  }
  for (const std::optional<std::string>& folder : known) {
    ASSERT_TRUE(folder.has_value());
    EXPECT_TRUE(IsDrivePath(*folder)) << *folder;
  }
  EXPECT_NE(*known[0], *known[1]) << "the settings roam, the state stays local";
  EXPECT_EQ(*known[0], *known[2]);

  const struct {
    const char* local;
    const char* roaming;
    std::string state;
    std::string config;
  } rows[] = {
      {"C:\\kestrove-test\\local", "\\\\server\\share\\roaming", "C:\\kestrove-test\\local",
       "\\\\server\\share\\roaming"},
      {"relative\\local", "", *known[0], *known[1]},
      {"C:", "\\single", *known[0], *known[1]},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.local) + " / " + row.roaming);
    ScopedVariable local("LOCALAPPDATA", row.local);
    ScopedVariable roaming("APPDATA", row.roaming);
    EXPECT_EQ(UserFolder(UserFolderKind::State).value_or("(none)"), row.state);
    EXPECT_EQ(UserFolder(UserFolderKind::Data).value_or("(none)"), row.state);
    EXPECT_EQ(UserFolder(UserFolderKind::Config).value_or("(none)"), row.config);
  }
}

// Catches the C runtime's text mode left on: the document's "\n" would reach a file as "\r\n".
TEST(NativeFiles, BinaryModeWritesTheBytesAsTheyAre) {
  ScratchFolder scratch;
  const std::string path = scratch / "out.txt";
  const int fd = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_TEXT, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(NativeWrite(fd, "a\n", 2), 2);
  NativeSetBinary(fd);
  EXPECT_EQ(NativeWrite(fd, "b\n\r\n", 4), 4);
  _close(fd);
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "a\r\nb\n\r\n");
}

// Catches a read-only company file taken for a writable one (the message would not say why the
// write failed) and a missing one taken for read-only.
TEST(NativeFiles, WriteAccessSaysWhy) {
  ScratchFolder scratch;
  const std::string writable = scratch / "w.kco";
  const std::string readOnly = scratch / "r.kco";
  std::ofstream(writable) << "x";
  std::ofstream(readOnly) << "x";
  ASSERT_EQ(_chmod(readOnly.c_str(), _S_IREAD), 0);
  EXPECT_EQ(NativeWriteAccess(writable.c_str()), 0);
  EXPECT_EQ(NativeWriteAccess(readOnly.c_str()), EACCES);
  EXPECT_EQ(NativeWriteAccess((scratch / "missing.kco").c_str()), ENOENT);
  _chmod(readOnly.c_str(), _S_IREAD | _S_IWRITE);
}

}  // namespace
