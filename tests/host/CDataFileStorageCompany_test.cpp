// CDataFileStorage against the real host application and its SQLite company file.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/CDataFileStorage.h"
#include "hostapp/company/HostApplication.h"
#include "logging/CNALogger.h"
#include "ola/OLAHeap.h"
#include "platform/WinBase.h"
#include "platform/com/ComRuntime.h"
#include "tests/support/BstrVariant.h"
#include "tests/support/CompanyHost.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

// Counts the pauses the code under test asks for. SetUp zeroes it before each test, so the figures
// asserted later belong to one test alone.
int g_pauses = 0;
// Stands in for the real sleep and returns at once, so a test that runs through all its retries
// costs no waiting time.
void CountPause(DWORD) { ++g_pauses; }

// Gives each test a fresh company file, acme.kco, in its own scratch folder, with a running host
// for CDataFileStorage to reach. The tests work through the storage and then check the outcome
// through company_, which looks at the same records without going through the code under test.
class StorageOnCompanyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch_.path();
    scratch_.Enter();  // the log falls back to .\NALog.log here
    CoInitialize(nullptr);
    CNALogger::ReleasePaths();
    host_ = std::make_unique<ScopedCompanyHost>(dir_ / "acme.kco");
    ASSERT_TRUE(host_->Ready());
    company_ = host_->Company();
    g_pauses = 0;
    SetSleepHook(&CountPause);
  }
  // Runs even when an assertion in SetUp has failed, so host_ and company_ may still be null here;
  // reset() accepts that. Both are let go before CoUninitialize ends the COM use that SetUp began.
  void TearDown() override {
    SetSleepHook(nullptr);
    host_.reset();
    company_.reset();
    CNALogger::ReleasePaths();
    CoUninitialize();
  }

  // Declared first and so destroyed last, after the members that may still refer to the company
  // file in its folder.
  ScratchFolder scratch_;
  fs::path dir_;
  std::unique_ptr<ScopedCompanyHost> host_;
  std::shared_ptr<HostApp::CompanyFile> company_;
};

const char kToken[] = "Velmor:NetworkAdapter:RecvPaymentSyncRs";

// Catches a storage that cannot round-trip through the real host: add on read, write, delete.
TEST_F(StorageOnCompanyTest, ReadsAddWritesSaveAndDeleteRemoves) {
  CDataFileStorage storage;
  ASSERT_EQ(storage.SelectDFR(kToken, 1), 0);
  VARIANT v;
  VariantInit(&v);
  ASSERT_EQ(storage.ReadProperty("token", &v), 0);
  EXPECT_EQ(v.vt, VT_EMPTY);
  bool exists = false;
  ASSERT_EQ(company_->RecordExists(kToken, 1, &exists), S_OK);
  EXPECT_TRUE(exists) << "reading a missing record adds it";

  VARIANT token = BstrVariant(u"T-99");
  ASSERT_EQ(storage.WriteProperty("token", token), 0);
  EXPECT_EQ(token.vt, VT_BSTR) << "the caller keeps its value";
  VariantClear(&token);
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = -5;
  ASSERT_EQ(storage.WriteProperty("count", number), 0);

  ASSERT_EQ(storage.ReadProperty("token", &v), 0);
  ASSERT_EQ(v.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(v.bstrVal, SysStringLen(v.bstrVal)), u"T-99");
  VariantClear(&v);
  std::vector<HostApp::RecordInfo> records;
  ASSERT_EQ(company_->ListRecords(&records), S_OK);
  // Two writes under one name and version must end up in one record with two properties, "token"
  // and "count". A lockPid of 0 shows that no write left its lock behind.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].dataVersion, 1);
  EXPECT_EQ(records[0].properties.size(), 2u);
  EXPECT_EQ(records[0].lockPid, 0u);

  ASSERT_EQ(storage.DeleteDFR(), 0) << "the host grants its holder's second request";
  ASSERT_EQ(company_->RecordExists(kToken, 1, &exists), S_OK);
  EXPECT_FALSE(exists);
  EXPECT_EQ(g_pauses, 0);
  EXPECT_FALSE(fs::exists(dir_ / "NALog.log")) << "nothing failed, nothing logged";
}

// Catches a read answered from an earlier fetch of the record: every read fetches the record
// anew, so another process's save between two reads shows in the second.
TEST_F(StorageOnCompanyTest, EachReadSeesTheLatestSave) {
  // A second, separately opened handle on the same file plays the other process, saving without
  // the storage's knowledge.
  std::string why;
  auto elsewhere = HostApp::CompanyFile::Open((dir_ / "acme.kco").string(), "", &why);
  ASSERT_TRUE(elsewhere) << why;
  CDataFileStorage storage;
  ASSERT_EQ(storage.SelectDFR(kToken, 1), 0);
  // The storage is selected once and kept for both rounds, so a value remembered from the first
  // read would come back as "first" in the second round and fail.
  for (const char16_t* text : {u"first", u"second"}) {
    VARIANT saved = BstrVariant(text);
    ASSERT_EQ(elsewhere->SaveRecord(kToken, 1, nullptr, {HostApp::StoredProperty("token", saved)},
                                    {GetCurrentProcessId(), elsewhere->NewHolderToken()}),
              S_OK);
    VariantClear(&saved);
    VARIANT v;
    VariantInit(&v);
    ASSERT_EQ(storage.ReadProperty("token", &v), 0);
    ASSERT_EQ(v.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(v.bstrVal, SysStringLen(v.bstrVal)), text);
    VariantClear(&v);
  }
}

// Catches a write or deletion that goes past another holder's lock, or gives up too early.
TEST_F(StorageOnCompanyTest, AnotherHoldersLockIsRefusedAfterFivePauses) {
  // Pairs this process's id with a holder token of its own, so a competing lock needs no second
  // process.
  const HostApp::LockHolder other{GetCurrentProcessId(), company_->NewHolderToken()};
  company_->AddRecord(kToken, 1);
  bool granted = false;
  ASSERT_EQ(company_->AcquireLock(kToken, 1, other, &granted), S_OK);
  ASSERT_TRUE(granted);

  CDataFileStorage storage;
  ASSERT_EQ(storage.SelectDFR(kToken, 1), 0);
  VARIANT token = BstrVariant(u"late");
  EXPECT_EQ(storage.WriteProperty("token", token), -9997);
  VariantClear(&token);
  EXPECT_EQ(g_pauses, 5);
  EXPECT_EQ(storage.DeleteDFR(), -9997);
  // The counter is not reset between the two calls: five pauses for the refused write plus five
  // for the refused deletion make 10.
  EXPECT_EQ(g_pauses, 10);

  VARIANT v;
  VariantInit(&v);
  ASSERT_EQ(company_->ReadProperty(kToken, 1, "token", &v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY) << "the refused write stored nothing";
  bool exists = false;
  ASSERT_EQ(company_->RecordExists(kToken, 1, &exists), S_OK);
  EXPECT_TRUE(exists) << "the refused deletion removed nothing";

  bool released = false;
  ASSERT_EQ(company_->ReleaseLock(kToken, 1, other, &released), S_OK);
  EXPECT_TRUE(released) << "the storage did not take over or drop the other holder's lock";
}

// The entry lines of the log, without their time stamps.
std::vector<std::string> LogEntries(const fs::path& file) {
  // Binary mode leaves a carriage return at the end of each line on every platform that writes
  // one, so it is stripped by hand below.
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> entries;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Only lines indented by three spaces count as entries, and they lose the indent: "   abc"
    // gives "abc". Other lines are skipped, and a log that does not exist gives an empty list.
    if (line.rfind("   ", 0) == 0) entries.push_back(line.substr(3));
  }
  return entries;
}

// Catches a record name that cannot be stored (32,767 characters and more, or the heap
// exhausted) selecting the record named "": two long names would then read and overwrite one
// record. The selection fails and nothing is read, added or written afterwards.
TEST_F(StorageOnCompanyTest, NameThatCannotBeStoredSelectsNothing) {
  // Both names have the same length but differ in every character, so they could only meet in one
  // record if each were reduced to the same stored name.
  const std::string first = std::string(32767, 'a');
  const std::string second = std::string(32767, 'b');
  const struct {
    const char* what;
    std::string name;
    long successes;  // value-library allocations that still succeed; -1: no failure
  } cases[] = {
      {"32,767 characters", first, -1},
      {"another 32,767 characters", second, -1},
      {"heap exhausted", kToken, 0},
  };
  // 0x8007000e is E_OUTOFMEMORY. The overlong names and the exhausted heap must both report it, so
  // one expected text serves all cases.
  const std::string entry =
      "NetworkAdapterManager:CDataFileStorage::SelectDFR(const char*, long): Failed to store data file record name.  "
      "HRESULT=0x8007000e";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CDataFileStorage storage;
    // A valid selection comes first so that the failing one has something to discard. Were it
    // kept, the write below would land in this earlier record instead of returning -9995.
    ASSERT_EQ(storage.SelectDFR("Velmor:BVMS:Recon:Funding", 1), 0) << "an earlier selection";
    if (c.successes >= 0) OLAHeap::FailAfter(c.successes);
    EXPECT_EQ(storage.SelectDFR(c.name.c_str(), 1), -9995);
    // Must come before BstrVariant, which needs a working heap to build its string.
    OLAHeap::Reset();
    VARIANT v = BstrVariant(u"overwritten");
    EXPECT_EQ(storage.WriteProperty("token", v), -9995);
    EXPECT_EQ(storage.ReadProperty("token", &v), -9995);
    VariantClear(&v);
    // Compares the whole list, so the three failing calls must leave exactly three entries, in
    // call order.
    EXPECT_EQ(LogEntries(dir_ / "NALog.log"),
              (std::vector<std::string>{
                  entry,
                  "NetworkAdapterManager:CDataFileStorage::WriteProperty(const char*, VARIANT): Must first call "
                  "SelectDFR() to initialize this class  HRESULT=0",
                  "NetworkAdapterManager:CDataFileStorage::ReadProperty(const char*, VARIANT*): Must first call "
                  "SelectDFR() to initialize this class.  HRESULT=0",
              }));
    // Without this the next case would find these three entries ahead of its own and fail the
    // comparison.
    fs::remove(dir_ / "NALog.log");
  }
  std::vector<HostApp::RecordInfo> records;
  ASSERT_EQ(company_->ListRecords(&records), S_OK);
  // The message is evaluated only when the check fails, which means at least one record exists, so
  // records[0] is valid there.
  EXPECT_TRUE(records.empty()) << records.size() << " records, the first named \"" << records[0].name << "\"";
}

}  // namespace
