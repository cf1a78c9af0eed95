#include "hostapp/company/CompanyFileCache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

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

/// Sets the soft descriptor limit for the life of the object.
class ScopedFileLimit {
 public:
  explicit ScopedFileLimit(rlim_t soft) {
    getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = soft;
    ok_ = setrlimit(RLIMIT_NOFILE, &lowered) == 0;
  }
  ~ScopedFileLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  bool ok_ = false;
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

// Catches a bound that ignores the descriptor limit (each file holds three descriptors) or
// passes 64, and a cache of no room at all.
TEST_F(CompanyFileCacheTest, BoundFollowsTheDescriptorLimit) {
  EXPECT_EQ(CompanyFileCache(1000).Capacity(), CompanyFileCache::kMaxOpen);
  {
    ScopedFileLimit limit(62);
    ASSERT_TRUE(limit.ok());
    EXPECT_EQ(CompanyFileCache().Capacity(), 10u);
  }
  {
    ScopedFileLimit limit(20);
    ASSERT_TRUE(limit.ok());
    EXPECT_EQ(CompanyFileCache().Capacity(), 1u);
  }
}

// Catches a process out of descriptors being told "unable to open database file", which sends
// its user looking for a fault in the file.
TEST_F(CompanyFileCacheTest, TooManyOpenFilesIsReportedAsSuch) {
  std::string why;
  ASSERT_TRUE(CompanyFile::Open(Path("a.kco"), "", &why)) << why;
  {
    // The lowest free descriptor, then a limit that leaves none.
    const int probe = open("/dev/null", O_RDONLY);
    ASSERT_GE(probe, 0);
    close(probe);
    ScopedFileLimit limit(static_cast<rlim_t>(probe));
    ASSERT_TRUE(limit.ok());
    EXPECT_FALSE(CompanyFile::Open(Path("a.kco"), "", &why));
  }
  EXPECT_NE(why.find("too many open files"), std::string::npos) << why;
  EXPECT_EQ(why.find("unable to open"), std::string::npos) << why;
}

}  // namespace
