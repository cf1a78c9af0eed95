#include "hostapp/company/CompanyFileCache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;
using HostApp::CompanyFile;
using HostApp::CompanyFileCache;

namespace {

class CompanyFileCacheTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return scratch_ / name; }

  ScratchFolder scratch_;
  const fs::path& dir_ = scratch_.path();
};

// Catches the cache closing the wrong file (not the least recently used), keeping a file open
// past its bound, or opening a second connection for another spelling of a kept path.
TEST_F(CompanyFileCacheTest, ClosesTheLeastRecentlyUsedFile) {
  CompanyFileCache cache(2);
  ASSERT_EQ(cache.Capacity(), 2u);
  std::string why;
  std::weak_ptr<CompanyFile> a = cache.Open(Path("a.kco"), &why);
  std::weak_ptr<CompanyFile> b = cache.Open(Path("b.kco"), &why);
  ASSERT_FALSE(a.expired()) << why;
  ASSERT_FALSE(b.expired()) << why;
  // Another spelling of a: the kept connection, which also makes a the most recently used.
  EXPECT_EQ(cache.Open((dir_ / "sub" / ".." / "a.kco").string(), &why), a.lock());
  std::weak_ptr<CompanyFile> c = cache.Open(Path("c.kco"), &why);
  EXPECT_TRUE(b.expired()) << "b was the least recently used";
  EXPECT_FALSE(a.expired());
  EXPECT_FALSE(c.expired());
  EXPECT_EQ(cache.Size(), 2u);

  // A file in use elsewhere stays open after it leaves the cache, and closes with its last user.
  std::shared_ptr<CompanyFile> held = c.lock();
  cache.Clear();
  EXPECT_TRUE(a.expired());
  EXPECT_FALSE(c.expired());
  held.reset();
  EXPECT_TRUE(c.expired());
}

}  // namespace
