// Company files and POSIX processes: a lock holder's process that has ended, a user who may only
// read (another user id), and the standard command line tool on the file.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/HostClassIds.h"
#include "tests/hostapp/CompanyFileTest.h"
#include "tests/support/ReadOnlyUser.h"

namespace {

// Catches a lock that outlives its holding process, also while that process is not yet reaped.
TEST_F(CompanyFileTest, DeadHoldersLockIsFree) {
  auto file = Open();
  auto other = Open();
  const LockHolder a = Holder(file);
  const LockHolder b = Holder(other);
  bool granted = false;
  ASSERT_EQ(other->AcquireLock(kRecord, 1, b, &granted), S_OK);
  ASSERT_TRUE(granted);

  // A holder whose process has ended: a child that exits at once and is left a zombie (waited
  // for without being reaped) until after the check.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 5000);
  const std::string take =
      "UPDATE record_lock SET holder_pid = " + std::to_string(child) + ", holder_token = 'gone' WHERE record_id = 1";
  ASSERT_EQ(sqlite3_exec(db, take.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  ASSERT_EQ(file->AcquireLock(kRecord, 1, a, &granted), S_OK);
  EXPECT_TRUE(granted) << "a dead holder's lock is free, also before its process is reaped";
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
}

// Catches a company file that a user who may only read cannot read ("attempt to write a
// readonly database"), a write that a read-only open lets through or reports as something
// else, and a write-ahead log and index that go away when the last writer closes the file.
TEST_F(CompanyFileTest, UserWhoMayOnlyReadReads) {
  {
    auto file = Open("{11111111-2222-3333-4444-555555555555}");
    VARIANT v = BstrVariant(OLESTR("42"));
    ASSERT_EQ(file->SaveRecord(kRecord, 1, nullptr, {StoredProperty("Watermark", v)}, Holder(file)), S_OK);
    VariantClear(&v);
  }
  EXPECT_TRUE(fs::exists(path_ + "-wal")) << "the log stays beside the file";
  EXPECT_TRUE(fs::exists(path_ + "-shm")) << "the log's index stays beside the file";
  {
    const std::string report = AsReadOnlyUser({dir_}, [&] {
      std::string why;
      HRESULT hr = S_OK;
      auto file = CompanyFile::Open(path_, "", &why, &hr);
      if (!file) return "open failed: " + why;
      std::string failures;
      if (!file->ReadOnly()) failures += "not read-only; ";
      if (file->UniqueId() != "{11111111-2222-3333-4444-555555555555}") failures += "wrong id; ";
      HostApp::RecordSnapshot record;
      if (file->ReadRecord(kRecord, 1, &record) != S_OK || record.Find("Watermark") == nullptr)
        failures += "read failed: " + file->LastError() + "; ";
      std::vector<HostApp::RecordInfo> all;
      if (file->ListRecords(&all) != S_OK || all.size() != 1) failures += "list failed; ";
      VARIANT v = BstrVariant(OLESTR("7"));
      if (file->SaveRecord(kRecord, 1, nullptr, {StoredProperty("Watermark", v)}, Holder(file)) != HOST_E_READONLY)
        failures += "save not refused as read-only; ";
      VariantClear(&v);
      if (file->AddRecord("other", 1) != HOST_E_READONLY) failures += "add not refused as read-only; ";
      if (file->LastError().find("read-only") == std::string::npos) failures += "reason: " + file->LastError();
      return failures;
    });
    EXPECT_EQ(report, "");
  }
  // The file alone, copied without its log into a folder the user may not write: the log cannot
  // be made, so it cannot be read either, and says so; nor can a new company file be made there.
  const fs::path alone = dir_ / "alone";
  fs::create_directory(alone);
  fs::copy_file(path_, alone / "acme.kco");
  const std::string report = AsReadOnlyUser({alone}, [&] {
    std::string why;
    HRESULT hr = S_OK;
    if (CompanyFile::Open((alone / "acme.kco").string(), "", &why, &hr) != nullptr) return std::string("opened alone");
    if (hr != HOST_E_READONLY || why.find("cannot read company file") == std::string::npos) return why;
    if (CompanyFile::Open((alone / "new.kco").string(), "", &why, &hr) != nullptr) return std::string("created");
    return why.find("cannot create company file") == std::string::npos ? why : std::string();
  });
  EXPECT_EQ(report, "");
  EXPECT_FALSE(fs::exists(alone / "new.kco"));
}

// Catches a file that the standard tool cannot read, or a schema unlike the documented one.
TEST_F(CompanyFileTest, OpensInTheSqliteCommandLineTool) {
  if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "sqlite3 tool not installed";
  {
    auto file = Open("{11111111-2222-3333-4444-555555555555}");
    VARIANT v = BstrVariant(OLESTR("12"));
    ASSERT_EQ(file->SaveRecord(kRecord, 1, nullptr, {StoredProperty("Watermark", v)}, Holder(file)), S_OK);
    VariantClear(&v);
  }
  const std::string command = "sqlite3 -readonly '" + path_ +
                              "' 'PRAGMA user_version; SELECT unique_id FROM company; "
                              "SELECT record_name, record_id, property_name, vartype, value FROM data_file_property;'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(out, "1\n{11111111-2222-3333-4444-555555555555}\nVelmor:BVMS:Recon:Funding|1|Watermark|8|12\n");
}

}  // namespace
