#include "platform/CrtFile.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/ScratchFolder.h"

namespace {

// Each test gets a fresh folder that drive "C:" maps to.
class CrtFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = scratch_.path().string();
    CrtSetDriveRoot(root_.c_str());
  }
  void TearDown() override { CrtSetDriveRoot(nullptr); }
  std::string ReadRaw(const std::string& native) {
    std::ifstream in(native, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void WriteRaw(const std::string& native, const std::string& bytes) {
    std::ofstream(native, std::ios::binary) << bytes;
  }
  ScratchFolder scratch_;
  std::string root_;
};

// Catches text mode writing bare "\n", or reading "\r\n" (or a lone "\r") wrongly.
TEST_F(CrtFileTest, TextModeTranslatesLineEndsBothWays) {
  FILE* f = CrtFopen("C:\\log.txt", "w");
  ASSERT_NE(nullptr, f);
  std::fputs("one\ntwo\n", f);
  std::fclose(f);
  f = CrtFopen("C:\\log.txt", "a");
  ASSERT_NE(nullptr, f);
  std::fprintf(f, "%s\n", "three");
  std::fclose(f);
  EXPECT_EQ("one\r\ntwo\r\nthree\r\n", ReadRaw(root_ + "/log.txt"));

  WriteRaw(root_ + "/in.txt", "a\r\nb\rc\n\r\n\r");
  f = CrtFopen("C:\\in.txt", "rt");
  ASSERT_NE(nullptr, f);
  char buf[64] = {};
  const size_t n = std::fread(buf, 1, sizeof buf, f);
  std::fclose(f);
  EXPECT_EQ("a\nb\rc\n\n\r", std::string(buf, n));
}

// Catches CRLF pairs split across the stream's internal buffer being read as "\r\n".
TEST_F(CrtFileTest, TextModeLongFileRoundTrips) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i) + "\n";
  FILE* f = CrtFopen("C:\\big.txt", "w");
  ASSERT_NE(nullptr, f);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  EXPECT_EQ(text.size() + 5000, ReadRaw(root_ + "/big.txt").size());
  f = CrtFopen("C:\\big.txt", "r");
  ASSERT_NE(nullptr, f);
  std::string back;
  char chunk[333];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) back.append(chunk, n);
  std::fclose(f);
  EXPECT_TRUE(back == text) << "first difference at "
                            << std::mismatch(back.begin(), back.end(), text.begin()).first - back.begin();
}

// Catches a "\r\n" pair that falls across two reads of the file being read as two characters,
// and a write after a read that lands where the file was read up to instead of where the
// stream stands.
TEST_F(CrtFileTest, TextModeReadsAcrossReadsAndWritesWhereItStands) {
  for (const std::size_t at : {std::size_t{4095}, std::size_t{8191}}) {
    const std::string raw = std::string(at, 'x') + "\r\ny\r";
    WriteRaw(root_ + "/split.txt", raw);
    FILE* f = CrtFopen("C:\\split.txt", "r");
    ASSERT_NE(nullptr, f);
    std::string back;
    for (int c; (c = std::fgetc(f)) != EOF;) back += static_cast<char>(c);
    std::fclose(f);
    EXPECT_EQ(back, std::string(at, 'x') + "\ny\r") << at;
  }

  WriteRaw(root_ + "/edit.txt", "abc\ndef");
  FILE* f = CrtFopen("C:\\edit.txt", "r+");
  ASSERT_NE(nullptr, f);
  EXPECT_EQ('a', std::fgetc(f));
  ASSERT_EQ(0, std::fseek(f, 0, SEEK_CUR));
  std::fputs("X", f);
  std::fclose(f);
  EXPECT_EQ("aXc\ndef", ReadRaw(root_ + "/edit.txt"));
}

// Catches binary mode being translated, and bad modes being accepted.
TEST_F(CrtFileTest, BinaryModeAndBadModes) {
  FILE* f = CrtFopen("C:\\bin.dat", "wb");
  ASSERT_NE(nullptr, f);
  std::fwrite("a\nb\r\n", 1, 5, f);
  std::fclose(f);
  EXPECT_EQ("a\nb\r\n", ReadRaw(root_ + "/bin.dat"));
  EXPECT_EQ(nullptr, CrtFopen("C:\\bin.dat", "x"));
  EXPECT_EQ(nullptr, CrtFopen("", "r"));
  EXPECT_EQ(nullptr, CrtFopen("C:\\missing\\file.txt", "r"));
}

// Catches an empty folder probing as missing (the log folder would be re-created forever).
TEST_F(CrtFileTest, FindFirstOnEmptyFolderListsDotEntries) {
  ASSERT_EQ(0, CrtMkdir("C:\\Empty"));
  CrtFindData data;
  const std::intptr_t h = CrtFindFirst("C:\\Empty\\*.*", &data);
  ASSERT_NE(-1, h);
  std::set<std::string> names{data.name};
  while (CrtFindNext(h, &data) == 0) names.insert(data.name);
  EXPECT_EQ((std::set<std::string>{".", ".."}), names);
  EXPECT_EQ(0, CrtFindClose(h));
  EXPECT_EQ(-1, CrtFindClose(h)) << "a closed handle is unknown";
  EXPECT_EQ(-1, CrtFindFirst("C:\\Missing\\*.*", &data));
}

// Catches "*.*" missing names without a dot, case-sensitive matching, and wrong attributes.
TEST_F(CrtFileTest, FindFirstMatchesThePlatformWay) {
  WriteRaw(root_ + "/README", "x");
  WriteRaw(root_ + "/NALog.LOG", "12345");
  ASSERT_EQ(0, CrtMkdir("C:\\sub"));
  struct Row {
    const char* pattern;
    std::set<std::string> names;
  } rows[] = {
      {"C:\\*.*", {".", "..", "README", "NALog.LOG", "sub"}},
      {"C:/*.log", {"NALog.LOG"}},
      {"C:\\nalog.log", {"NALog.LOG"}},
      {"C:\\sub", {"sub"}},
      {"C:\\?EADME", {"README"}},
  };
  for (const Row& r : rows) {
    CrtFindData data;
    const std::intptr_t h = CrtFindFirst(r.pattern, &data);
    ASSERT_NE(-1, h) << r.pattern;
    std::set<std::string> names;
    do {
      names.insert(data.name);
      if (std::strcmp(data.name, "sub") == 0) {
        EXPECT_TRUE(data.attrib & CRT_A_SUBDIR);
      }
      if (std::strcmp(data.name, "NALog.LOG") == 0) {
        EXPECT_EQ(5, data.size);
        EXPECT_FALSE(data.attrib & CRT_A_SUBDIR);
      }
    } while (CrtFindNext(h, &data) == 0);
    CrtFindClose(h);
    EXPECT_EQ(r.names, names) << r.pattern;
  }
}

// Catches rename replacing its target, remove deleting folders, and stat of the wrong thing.
TEST_F(CrtFileTest, StatRemoveRenameMkdir) {
  WriteRaw(root_ + "/a.log", std::string(50001, 'x'));
  WriteRaw(root_ + "/b.log", "old");
  CrtStatInfo info{};
  ASSERT_EQ(0, CrtStat("C:\\a.log", &info));
  EXPECT_EQ(50001, info.size);
  EXPECT_FALSE(info.isDirectory);
  EXPECT_EQ(-1, CrtStat("C:\\none.log", &info));
  EXPECT_EQ(-1, CrtRename("C:\\a.log", "C:\\b.log")) << "the platform never replaces";
  EXPECT_EQ("old", ReadRaw(root_ + "/b.log"));
  EXPECT_EQ(0, CrtRemove("C:\\b.log"));
  EXPECT_EQ(-1, CrtRemove("C:\\b.log"));
  EXPECT_EQ(0, CrtRename("C:\\a.log", "C:\\b.log"));
  EXPECT_EQ(0, CrtStat("C:\\b.log", &info));
  EXPECT_EQ(-1, CrtStat("C:\\a.log", &info));

  EXPECT_EQ(0, CrtMkdir("C:\\Dir"));
  EXPECT_EQ(-1, CrtMkdir("C:\\Dir")) << "already there";
  EXPECT_EQ(-1, CrtMkdir("C:\\No\\Parent"));
  ASSERT_EQ(0, CrtStat("C:\\Dir", &info));
  EXPECT_TRUE(info.isDirectory);
  EXPECT_EQ(-1, CrtRemove("C:\\Dir")) << "remove takes files only";
}

// Catches a replacing rename that loses the file it should replace when it fails, and a stream
// size that counts characters instead of the bytes on disk (text mode writes "\r\n").
TEST_F(CrtFileTest, ReplaceFileAndTheSizeOfAnOpenStream) {
  WriteRaw(root_ + "/new.log", "new");
  WriteRaw(root_ + "/old.log", "old");
  EXPECT_EQ(-1, CrtReplaceFile("C:\\missing.log", "C:\\old.log"));
  EXPECT_EQ("old", ReadRaw(root_ + "/old.log"));
  EXPECT_EQ(0, CrtReplaceFile("C:\\new.log", "C:\\old.log"));
  EXPECT_EQ("new", ReadRaw(root_ + "/old.log"));
  CrtStatInfo info{};
  EXPECT_EQ(-1, CrtStat("C:\\new.log", &info));

  for (const char* mode : {"a", "ab"}) {
    FILE* f = CrtFopen("C:\\old.log", mode);
    ASSERT_NE(f, nullptr) << mode;
    const std::int64_t before = CrtFileSize(f);
    std::fputs("x\n", f);
    std::fflush(f);
    EXPECT_EQ(CrtFileSize(f), before + (mode[1] == 'b' ? 2 : 3)) << mode;
    std::fclose(f);
  }
  EXPECT_EQ("newx\r\nx\n", ReadRaw(root_ + "/old.log"));
  EXPECT_EQ(-1, CrtFileSize(nullptr));
}

// Catches wrong mapping of drives, network paths and separators.
TEST(CrtNativePath, MapsWindowsForms) {
  CrtSetDriveRoot(nullptr);
  struct Row {
    const char* in;
    const char* out;
  } rows[] = {
      {"C:\\A\\b.txt", "/A/b.txt"},
      {"c:/A/b.txt", "/A/b.txt"},
      {"C:", "/"},
      {"D:rel", "/rel"},
      {"\\\\srv\\share\\logs\\", "/srv/share/logs/"},
      {".\\NALog.log", "./NALog.log"},
      {"plain", "plain"},
      {"", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(r.out, CrtNativePath(r.in)) << r.in;
  CrtSetDriveRoot("/tmp/root/");
  EXPECT_EQ("/tmp/root/A", CrtNativePath("C:\\A"));
  EXPECT_EQ("/tmp/root/srv/share", CrtNativePath("\\\\srv\\share"));
  EXPECT_EQ("rel/x", CrtNativePath("rel\\x")) << "relative paths stay relative";
  CrtSetDriveRoot(nullptr);
  EXPECT_EQ("", CrtNativePath(nullptr));
}

// Catches wrong splitting and any write past a part's buffer for over-long parts.
TEST(CrtSplitPath, SplitsAndCutsSafely) {
  struct Row {
    std::string path, drive, dir, fname, ext;
  } rows[] = {
      {"C:\\Data\\NALog.log", "C:", "\\Data\\", "NALog", ".log"},
      {"C:\\Data\\", "C:", "\\Data\\", "", ""},
      {"C:/A/B/c.d.e", "C:", "/A/B/", "c.d", ".e"},
      {"\\\\srv\\share\\logs\\", "", "\\\\srv\\share\\logs\\", "", ""},
      {"name", "", "", "name", ""},
      {".profile", "", "", "", ".profile"},
      {"dir.x\\file", "", "dir.x\\", "file", ""},
      {"", "", "", "", ""},
      {"C:" + std::string(300, 'd') + "\\f.e", "C:", std::string(255, 'd'), "f", ".e"},
      {"\\" + std::string(400, 'n') + ".txt", "", "\\", std::string(255, 'n'), ".txt"},
      {"x." + std::string(300, 'e'), "", "", "x", "." + std::string(254, 'e')},
  };
  for (const Row& r : rows) {
    // Guard bytes after each buffer show any overrun.
    char drive[CRT_MAX_DRIVE + 1], dir[CRT_MAX_DIR + 1], fname[CRT_MAX_FNAME + 1], ext[CRT_MAX_EXT + 1];
    drive[CRT_MAX_DRIVE] = dir[CRT_MAX_DIR] = fname[CRT_MAX_FNAME] = ext[CRT_MAX_EXT] = '#';
    CrtSplitPath(r.path.c_str(), drive, dir, fname, ext);
    const std::string what = r.path.substr(0, 40);
    EXPECT_EQ(r.drive, drive) << what;
    EXPECT_EQ(r.dir, dir) << what;
    EXPECT_EQ(r.fname, fname) << what;
    EXPECT_EQ(r.ext, ext) << what;
    EXPECT_EQ('#', drive[CRT_MAX_DRIVE]) << what;
    EXPECT_EQ('#', dir[CRT_MAX_DIR]) << what;
    EXPECT_EQ('#', fname[CRT_MAX_FNAME]) << what;
    EXPECT_EQ('#', ext[CRT_MAX_EXT]) << what;
  }
  char dir[CRT_MAX_DIR];
  CrtSplitPath("C:\\A\\b", nullptr, dir, nullptr, nullptr);
  EXPECT_STREQ("\\A\\", dir) << "parts may be skipped";
}

}  // namespace
