// Appending to a file that is moved aside under its writers, as the log's writers in several
// processes see it rotate, on both builds (on Windows over the platform's own runtime).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/CrtFile.h"
#include "tests/support/ScratchFolder.h"

namespace {

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  FILE* file = CrtFopen(path.c_str(), "r");
  if (file == nullptr) return lines;
  char line[256];
  while (std::fgets(line, sizeof line, file) != nullptr) lines.emplace_back(line);
  std::fclose(file);
  return lines;
}

// Catches a file that cannot be moved aside while a writer holds it open for appending (the
// platform refuses to rename a file opened without delete sharing, so a full log stayed put), and
// the writer's late line lost when it is moved.
TEST(CrtAppend, FileMovesAsideUnderAnOpenWriter) {
  ScratchFolder scratch;
  const std::string path = (scratch.path() / "NALog.log").string();
  const std::string old = (scratch.path() / "NAOldLog.log").string();
  FILE* first = CrtFopen(path.c_str(), "a");
  ASSERT_NE(first, nullptr);
  std::fputs("first\n", first);
  std::fclose(first);

  FILE* holder = CrtFopen(path.c_str(), "a");
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(CrtReplaceFile(path.c_str(), old.c_str()), 0);
  std::fputs("late\n", holder);
  std::fclose(holder);
  FILE* fresh = CrtFopen(path.c_str(), "a");
  ASSERT_NE(fresh, nullptr);
  std::fputs("next\n", fresh);
  std::fclose(fresh);

  EXPECT_EQ(Lines(old), (std::vector<std::string>{"first\n", "late\n"}));
  EXPECT_EQ(Lines(path), (std::vector<std::string>{"next\n"}));
}

}  // namespace
