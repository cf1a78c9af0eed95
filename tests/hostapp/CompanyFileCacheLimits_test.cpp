// The cache's bound under the process's descriptor limit (POSIX resource limits).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>

#include "hostapp/company/CompanyFileCache.h"
#include "tests/support/ScratchFolder.h"

using HostApp::CompanyFile;
using HostApp::CompanyFileCache;

namespace {

class CompanyFileCacheLimitTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return scratch_ / name; }

  ScratchFolder scratch_;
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

// Catches a bound that ignores the descriptor limit (each file holds three descriptors) or
// passes 64, and a cache of no room at all.
TEST_F(CompanyFileCacheLimitTest, BoundFollowsTheDescriptorLimit) {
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
TEST_F(CompanyFileCacheLimitTest, TooManyOpenFilesIsReportedAsSuch) {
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
