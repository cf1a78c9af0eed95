// CDataFileStorage against a scripted host: every host answer can be set to fail or to hand out
// no object, and every call (with the pauses) lands in one call list.

#include "host/CDataFileStorage.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "logging/CNALogger.h"
#include "platform/WinBase.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScriptedHost.h"

namespace fs = std::filesystem;

namespace {

constexpr HRESULT kHostFailure = MakeHResult(0x80041234u);

void CountingSleep(DWORD ms) { ScriptedHost::Note("Sleep " + std::to_string(ms)); }

const char kSelect[] = "NetworkAdapterManager:CDataFileStorage::SelectDFR(const char*, long): ";
const char kInit[] = "NetworkAdapterManager:CDataFileStorage::InitDFRPointer(): ";
const char kRead[] = "NetworkAdapterManager:CDataFileStorage::ReadProperty(const char*, VARIANT*): ";
const char kWrite[] = "NetworkAdapterManager:CDataFileStorage::WriteProperty(const char*, VARIANT): ";
const char kDelete[] = "NetworkAdapterManager:CDataFileStorage::DeleteDFR(): ";

std::string Entry(const char* context, const std::string& message, std::uint32_t result) {
  char hex[16];
  std::snprintf(hex, sizeof hex, result == 0 ? "0" : "0x%x", result);
  return std::string(context) + message + "  HRESULT=" + hex;
}

using Calls = std::vector<std::string>;

class CDataFileStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch_.path();
    scratch_.Enter();
    CoInitialize(nullptr);
    // Settle the log before the scripted locator exists, so the log asks it nothing: ".\NALog.log".
    CNALogger::ReleasePaths();
    CNALogger::EnsureLogPaths();
    SetSleepHook(&CountingSleep);
    host_ = std::make_unique<ScriptedHost>(script_);
    ASSERT_EQ(host_->Result(), S_OK);
  }
  void TearDown() override {
    EXPECT_EQ(script_.liveObjects, 0) << "every host object is released";
    host_.reset();
    SetSleepHook(nullptr);
    CNALogger::ReleasePaths();
    CoUninitialize();
  }

  // The second line of every log entry, without its three leading blanks.
  std::vector<std::string> Entries() const {
    std::ifstream in(dir_ / "NALog.log", std::ios::binary);
    std::vector<std::string> entries;
    std::string line;
    for (int n = 0; std::getline(in, line); ++n) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (n % 2 == 1) entries.push_back(line.substr(3));
    }
    return entries;
  }

  // Runs `work` on a selected storage object and returns the calls it made after selecting.
  template <class Work>
  Calls AfterSelect(Work work) {
    CDataFileStorage storage;
    EXPECT_EQ(storage.SelectDFR("Velmor:BVMS:Recon:Funding", 1), 0);
    script_.calls.clear();
    work(storage);
    return script_.calls;
  }

  static VARIANT Number() {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = 7;
    return v;
  }

  ScratchFolder scratch_;
  HostScript script_;
  fs::path dir_;
  std::unique_ptr<ScriptedHost> host_;
};

const Calls kSelectCalls = {"GetApplication", "GetAddInGoodies", "AttachToCurrentCompany"};
const Calls kFetchExisting = {"GetDataFileRecords Velmor:BVMS:Recon:Funding", "Exists 1", "Item 1"};

// Catches a wrong message, result or continuation for each failing step of the selection.
TEST_F(CDataFileStorageTest, SelectReportsEachFailingStep) {
  struct Case {
    const char* what;
    void (*arrange)(HostScript&);
    std::string entry;
    Calls calls;
  } cases[] = {
      {"GetApplication fails",
       [](HostScript& s) { s.getApplication = kHostFailure; },
       Entry(kSelect, "Failed to create COM object.", 0x80041234u),
       {"GetApplication"}},
      {"no IHostApplication",
       [](HostScript& s) { s.applicationOffersHostApplication = false; },
       Entry(kSelect, "Failed to get BV Application ptr.", 0),
       {"GetApplication"}},
      {"GetAddInGoodies fails",
       [](HostScript& s) { s.getAddInGoodies = kHostFailure; },
       Entry(kSelect, "Failed to get add-in goodies from BV application.", 0x80041234u),
       {"GetApplication", "GetAddInGoodies"}},
      {"no goodies object",
       [](HostScript& s) { s.goodiesNull = true; },
       Entry(kSelect, "Failed to get add-in goodies from BV application.", 0x80004003u),
       {"GetApplication", "GetAddInGoodies"}},
      {"attach fails", [](HostScript& s) { s.attach = kHostFailure; },
       Entry(kSelect, "Failed to attach to current company from add-in goodies in BV.", 0x80041234u), kSelectCalls},
      {"no company object", [](HostScript& s) { s.companyNull = true; },
       Entry(kSelect, "Failed to attach to current company from add-in goodies in BV.", 0x80004003u), kSelectCalls},
  };
  for (const Case& c : cases) {
    script_ = HostScript();
    fs::remove(dir_ / "NALog.log");
    c.arrange(script_);
    {
      CDataFileStorage storage;
      EXPECT_EQ(storage.SelectDFR("Velmor:BVMS:Recon:Funding", 1), -9995) << c.what;
      // A failed selection leaves no company: the next read says so and asks the host nothing.
      script_.calls.clear();
      VARIANT v;
      VariantInit(&v);
      EXPECT_EQ(storage.ReadProperty("Watermark", &v), -9995) << c.what;
    }
    EXPECT_EQ(script_.liveObjects, 0) << c.what;
    const std::vector<std::string> entries = Entries();
    ASSERT_EQ(entries.size(), 2u) << c.what;
    EXPECT_EQ(entries[0], c.entry) << c.what;
    EXPECT_EQ(entries[1], Entry(kRead, "Must first call SelectDFR() to initialize this class.", 0)) << c.what;
    EXPECT_TRUE(script_.calls.empty()) << c.what;
  }
}

// Catches the locator missing altogether (not registered) being treated as anything but a
// creation failure with the runtime's result.
TEST_F(CDataFileStorageTest, SelectWithoutALocatorLogsTheRuntimeResult) {
  host_.reset();
  CDataFileStorage storage;
  EXPECT_EQ(storage.SelectDFR("Velmor:BVMS:Recon:Funding", 1), -9995);
  const auto entries = Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].rfind(std::string(kSelect) + "Failed to create COM object.  HRESULT=0x8", 0), 0u) << entries[0];
}

// Catches an unselected object asking the host, and the two spellings of the message.
TEST_F(CDataFileStorageTest, OperationsBeforeSelectAreRefused) {
  CDataFileStorage storage;
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(storage.ReadProperty("token", &v), -9995);
  EXPECT_EQ(storage.WriteProperty("token", Number()), -9995);
  EXPECT_EQ(storage.DeleteDFR(), -9995);
  EXPECT_TRUE(script_.calls.empty());
  EXPECT_EQ(Entries(), (std::vector<std::string>{
                           Entry(kRead, "Must first call SelectDFR() to initialize this class.", 0),
                           Entry(kWrite, "Must first call SelectDFR() to initialize this class", 0),
                           Entry(kDelete, "Must first call SelectDFR() to initialize this class", 0),
                       }));
}

// Catches wrong messages of the record fetch, including answers without an object.
TEST_F(CDataFileStorageTest, RecordFetchReportsEachFailingStep) {
  struct Case {
    const char* what;
    void (*arrange)(HostScript&);
    std::string entry;
  } cases[] = {
      {"records fail", [](HostScript& s) { s.getRecords = kHostFailure; },
       Entry(kInit, "Failed to get data file records from company file in BV.", 0x80041234u)},
      {"no records object", [](HostScript& s) { s.recordsNull = true; },
       Entry(kInit, "Failed to get data file records from company file in BV.", 0x80004003u)},
      {"exists fails", [](HostScript& s) { s.exists = kHostFailure; },
       Entry(kInit, "Failed to determine if a data file record exists from data file records in BV.", 0x80041234u)},
      {"item fails", [](HostScript& s) { s.item = kHostFailure; },
       Entry(kInit, "Failed to ask for item from data file records in BV.", 0x80041234u)},
      {"no item object", [](HostScript& s) { s.recordNull = true; },
       Entry(kInit, "Failed to ask for item from data file records in BV.", 0x80004003u)},
      {"add fails",
       [](HostScript& s) {
         s.recordExists = false;
         s.add = kHostFailure;
       },
       Entry(kInit, "Failed to add from data file records in BV.", 0x80041234u)},
  };
  for (const Case& c : cases) {
    script_ = HostScript();
    fs::remove(dir_ / "NALog.log");
    c.arrange(script_);
    AfterSelect([&](CDataFileStorage& storage) {
      VARIANT v;
      VariantInit(&v);
      EXPECT_EQ(storage.ReadProperty("token", &v), -9995) << c.what;
      EXPECT_EQ(storage.WriteProperty("token", Number()), -9995) << c.what;
      EXPECT_EQ(storage.DeleteDFR(), -9995) << c.what;
    });
    EXPECT_EQ(Entries(), std::vector<std::string>(3, c.entry)) << c.what;
    for (const std::string& call : script_.calls)
      EXPECT_TRUE(call.rfind("AcquireLock", 0) != 0 && call.rfind("GetPropertyBag", 0) != 0) << c.what << ": " << call;
  }
}

// Catches a read that locks or saves, and a missing record not being added first.
TEST_F(CDataFileStorageTest, ReadAddsAMissingRecordAndTakesNoLock) {
  script_.recordExists = false;
  VARIANT v;
  VariantInit(&v);
  const Calls calls = AfterSelect([&](CDataFileStorage& s) { EXPECT_EQ(s.ReadProperty("token", &v), 0); });
  EXPECT_EQ(calls, (Calls{"GetDataFileRecords Velmor:BVMS:Recon:Funding", "Exists 1", "Add 1", "GetPropertyBag",
                          "Read token", "Bag released"}));
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, 42);
  EXPECT_TRUE(Entries().empty());
}

// Catches wrong read messages, and a long property name overrunning the message area.
TEST_F(CDataFileStorageTest, ReadFailuresNameTheProperty) {
  const std::string longName(2000, 'n');
  struct Case {
    void (*arrange)(HostScript&);
    std::string name;
    std::string entry;
  } cases[] = {
      {[](HostScript& s) { s.getBag = kHostFailure; }, "token",
       Entry(kRead, "Failed to get property bag from data file record in BV.", 0x80041234u)},
      {[](HostScript& s) { s.bagNull = true; }, "token",
       Entry(kRead, "Failed to get property bag from data file record in BV.", 0x80004003u)},
      {[](HostScript& s) { s.read = kHostFailure; }, "token",
       Entry(kRead, "Failed to read property \"token\" from property bag in BV.", 0x80041234u)},
      // The message keeps its first 1,023 bytes; the entry then is cut at its own area.
      {[](HostScript& s) { s.read = kHostFailure; }, longName,
       (std::string(kRead) + "Failed to read property \"" + longName).substr(0, 1022)},
  };
  for (const Case& c : cases) {
    script_ = HostScript();
    fs::remove(dir_ / "NALog.log");
    c.arrange(script_);
    AfterSelect([&](CDataFileStorage& s) {
      VARIANT v;
      VariantInit(&v);
      EXPECT_EQ(s.ReadProperty(c.name.c_str(), &v), -9995);
    });
    const auto entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], c.entry);
  }
}

// Catches a lock loop with the wrong number of requests or pauses, a refusal that goes on, and a
// granted write that releases its bag before the Unlock.
TEST_F(CDataFileStorageTest, WriteRetriesTheLockFiveTimes) {
  Calls refused = kFetchExisting;
  for (int i = 0; i < 5; ++i) {
    refused.push_back("AcquireLock");
    refused.push_back("Sleep 100");
  }
  EXPECT_EQ(AfterSelect([](CDataFileStorage& s) { EXPECT_EQ(s.WriteProperty("Watermark", Number()), -9997); }),
            refused);
  EXPECT_EQ(Entries(), std::vector<std::string>{Entry(kWrite, "Could not acquire data file record lock in BV.", 0)});

  script_ = HostScript();
  script_.locks = {{S_OK, false}, {S_FALSE, false}, {S_OK, true}};
  Calls third = kFetchExisting;
  third.insert(third.end(), {"AcquireLock", "Sleep 100", "AcquireLock", "Sleep 100", "AcquireLock", "GetPropertyBag",
                             "Write Watermark vt 3", "PutDataVersion 1", "Save", "Unlock", "Bag released"});
  EXPECT_EQ(AfterSelect([](CDataFileStorage& s) { EXPECT_EQ(s.WriteProperty("Watermark", Number()), 0); }), third);
  EXPECT_EQ(Entries().size(), 1u) << "a granted write logs nothing";
}

// Catches a failing lock request being retried, or mistaken for a refusal.
TEST_F(CDataFileStorageTest, FailingLockRequestEndsTheWrite) {
  script_.locks = {{S_OK, false}, {kHostFailure, false}};
  Calls expected = kFetchExisting;
  expected.insert(expected.end(), {"AcquireLock", "Sleep 100", "AcquireLock"});
  EXPECT_EQ(AfterSelect([](CDataFileStorage& s) { EXPECT_EQ(s.WriteProperty("Watermark", Number()), -9995); }),
            expected);
  EXPECT_EQ(Entries(),
            std::vector<std::string>{Entry(kWrite, "Failed to acquire lock for data file record in BV.", 0x80041234u)});
}

// Catches a failed step after the lock that skips the Unlock or runs the later steps, and a bag
// released before the Unlock (the record is unlocked first, then the bag let go).
TEST_F(CDataFileStorageTest, WriteStepFailuresGiveTheLockBack) {
  const Calls lockThenBag = {"AcquireLock", "GetPropertyBag"};
  struct Case {
    const char* what;
    void (*arrange)(HostScript&);
    std::string entry;
    Calls tail;  // calls after the record fetch
  } cases[] = {
      {"bag fails",
       [](HostScript& s) { s.getBag = kHostFailure; },
       Entry(kWrite, "Failed to get property bag from data file record in BV.", 0x80041234u),
       {"AcquireLock", "GetPropertyBag", "Unlock"}},
      {"no bag object",
       [](HostScript& s) { s.bagNull = true; },
       Entry(kWrite, "Failed to get property bag from data file record in BV.", 0x80004003u),
       {"AcquireLock", "GetPropertyBag", "Unlock"}},
      {"write fails",
       [](HostScript& s) { s.write = kHostFailure; },
       Entry(kWrite, "Failed to write property \"Watermark\" to property bag in BV.", 0x80041234u),
       {"AcquireLock", "GetPropertyBag", "Write Watermark vt 3", "Unlock", "Bag released"}},
      {"version fails",
       [](HostScript& s) { s.putVersion = kHostFailure; },
       Entry(kWrite, "Failed to put data version to data file record in BV.", 0x80041234u),
       {"AcquireLock", "GetPropertyBag", "Write Watermark vt 3", "PutDataVersion 1", "Unlock", "Bag released"}},
      {"save fails",
       [](HostScript& s) { s.save = kHostFailure; },
       Entry(kWrite, "Failed to save data file record in BV.", 0x80041234u),
       {"AcquireLock", "GetPropertyBag", "Write Watermark vt 3", "PutDataVersion 1", "Save", "Unlock", "Bag released"}},
      {"unlock fails",
       [](HostScript& s) { s.unlock = kHostFailure; },
       Entry(kWrite, "Failed to unlock data file record in BV.", 0x80041234u),
       {"AcquireLock", "GetPropertyBag", "Write Watermark vt 3", "PutDataVersion 1", "Save", "Unlock", "Bag released"}},
  };
  for (const Case& c : cases) {
    script_ = HostScript();
    script_.locks = {{S_OK, true}};
    fs::remove(dir_ / "NALog.log");
    c.arrange(script_);
    Calls expected = kFetchExisting;
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(AfterSelect([&](CDataFileStorage& s) { EXPECT_EQ(s.WriteProperty("Watermark", Number()), -9995); }),
              expected)
        << c.what;
    EXPECT_EQ(Entries(), std::vector<std::string>{c.entry}) << c.what;
  }
}

// Catches the deletion's second lock request being skipped, its answer being ignored, and (the
// mended fault) a lock obtained by the loop being kept when that second request is refused.
TEST_F(CDataFileStorageTest, DeleteAsksOnceMoreAndAlwaysGivesTheLockBack) {
  Calls fiveRefusals;
  for (int i = 0; i < 5; ++i) fiveRefusals.insert(fiveRefusals.end(), {"AcquireLock", "Sleep 100"});
  const auto with = [](Calls head, const Calls& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  struct Case {
    const char* what;
    std::vector<std::pair<HRESULT, bool>> locks;
    HRESULT remove;
    std::int32_t result;
    Calls tail;
    std::vector<std::string> entries;
  } cases[] = {
      {"granted, granted again",
       {{S_OK, true}, {S_OK, true}},
       S_OK,
       0,
       {"AcquireLock", "AcquireLock", "Delete", "Unlock"},
       {}},
      {"granted, then refused",
       {{S_OK, true}, {S_OK, false}},
       S_OK,
       -9997,
       {"AcquireLock", "AcquireLock", "Unlock"},
       {Entry(kDelete, "Could not acquire data file record lock in BV.", 0)}},
      {"granted, then failing",
       {{S_OK, true}, {kHostFailure, false}},
       S_OK,
       -9995,
       {"AcquireLock", "AcquireLock", "Unlock"},
       {Entry(kDelete, "Failed to acquire lock for data file record in BV.", 0x80041234u)}},
      {"refused five times, then granted",
       {{S_OK, false}, {S_OK, false}, {S_OK, false}, {S_OK, false}, {S_OK, false}, {S_OK, true}},
       S_OK,
       0,
       with(fiveRefusals, {"AcquireLock", "Delete", "Unlock"}),
       {}},
      {"refused six times",
       {},
       S_OK,
       -9997,
       with(fiveRefusals, {"AcquireLock"}),
       {Entry(kDelete, "Could not acquire data file record lock in BV.", 0)}},
      {"delete fails",
       {{S_OK, true}, {S_OK, true}},
       kHostFailure,
       -9995,
       {"AcquireLock", "AcquireLock", "Delete", "Unlock"},
       {Entry(kDelete, "Failed to delete data file record in BV.", 0x80041234u)}},
  };
  for (const Case& c : cases) {
    script_ = HostScript();
    script_.locks = c.locks;
    script_.remove = c.remove;
    fs::remove(dir_ / "NALog.log");
    EXPECT_EQ(AfterSelect([&](CDataFileStorage& s) { EXPECT_EQ(s.DeleteDFR(), c.result) << c.what; }),
              with(kFetchExisting, c.tail))
        << c.what;
    EXPECT_EQ(Entries(), c.entries) << c.what;
  }
}

// Catches a second selection that keeps the old record name, leaks the first company, or drops
// it when a later selection fails before attaching.
TEST_F(CDataFileStorageTest, SelectingAgainTurnsToTheOtherRecord) {
  CDataFileStorage storage;
  ASSERT_EQ(storage.SelectDFR("Velmor:NetworkAdapter:RecvPaymentSyncRs", 1), 0);
  ASSERT_EQ(storage.SelectDFR("Velmor:BVMS:Recon:Funding", 2), 0);
  script_.calls.clear();
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(storage.ReadProperty("Watermark", &v), 0);
  EXPECT_EQ(script_.calls.front(), "GetDataFileRecords Velmor:BVMS:Recon:Funding");
  EXPECT_EQ(script_.calls[1], "Exists 2");

  // A selection failing after the application was found keeps the attached company, now with
  // the new record name and identifier.
  script_.getAddInGoodies = kHostFailure;
  EXPECT_EQ(storage.SelectDFR("Other", 3), -9995);
  script_.calls.clear();
  EXPECT_EQ(storage.ReadProperty("Watermark", &v), 0);
  ASSERT_GE(script_.calls.size(), 2u);
  EXPECT_EQ(script_.calls[0], "GetDataFileRecords Other");
  EXPECT_EQ(script_.calls[1], "Exists 3");
}

}  // namespace
