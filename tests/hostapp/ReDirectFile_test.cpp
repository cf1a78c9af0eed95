#include "host/ReDirectFile.h"

#include <gtest/gtest.h>

#include "host/TString.h"

namespace {

// Catches the redirection altering the path or losing its text.
TEST(UtilReDirectFile, ReturnsThePathUnchanged) {
  for (const char* path : {"", "C:\\Temp\\dump.xml", "relative/dump.xml"}) {
    const Util::TString out = Util::ReDirectFile::GetRedirectedFileWithSourceInfo(Util::TString(path), "OlaBuild", 607);
    EXPECT_STREQ(out.c_str(), path);
  }
}

}  // namespace
