#include "hostapp/company/CompanyFile.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <thread>

#include "host/HostClassIds.h"
#include "platform/ComText.h"
#include "tests/hostapp/CompanyFileTest.h"
#include "tests/support/CompanyFileDamage.h"
#include "tests/support/FaultVfs.h"

namespace {

// The bytes of the value union that a type uses.
std::size_t ValueBytes(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
      return 0;
    case VT_I1:
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return 2;
    case VT_I8:
    case VT_UI8:
    case VT_CY:
    case VT_R8:
    case VT_DATE:
      return 8;
    default:
      return 4;
  }
}

// Catches a company identifier that changes on reopening or accepts another company's file.
TEST_F(CompanyFileTest, KeepsTheCompanyIdentifierAcrossOpens) {
  std::string generated;
  {
    auto file = Open();
    ASSERT_TRUE(file);
    generated = file->UniqueId();
    ASSERT_EQ(generated.size(), 38u) << generated;
    GUID parsed{};
    EXPECT_TRUE(ParseGuid(generated.c_str(), parsed)) << generated;
  }
  EXPECT_EQ(Open()->UniqueId(), generated);
  EXPECT_EQ(Open(generated)->UniqueId(), generated);

  std::string why;
  EXPECT_EQ(CompanyFile::Open(path_, "{00000000-0000-0000-0000-000000000001}", &why), nullptr);
  EXPECT_NE(why.find("belongs to company"), std::string::npos) << why;

  const std::string given = (dir_ / "given.kco").string();
  EXPECT_EQ(CompanyFile::Open(given, "{AF5E0A13-0000-47CE-991D-77E82CD1BF3F}", &why)->UniqueId(),
            "{AF5E0A13-0000-47CE-991D-77E82CD1BF3F}");
}

// Catches a new company file that takes over the log an earlier file of the same name left
// behind (removed alone): the old file's records showed up in the new one.
TEST_F(CompanyFileTest, NewFileIgnoresALeftoverLog) {
  {
    auto old = Open("{11111111-1111-1111-1111-111111111111}");
    ASSERT_EQ(old->AddRecord("old", 1), S_OK);
  }
  ASSERT_TRUE(fs::exists(path_ + "-wal"));
  fs::remove(path_);
  auto fresh = Open("{22222222-2222-2222-2222-222222222222}");
  ASSERT_TRUE(fresh);
  std::vector<HostApp::RecordInfo> records;
  ASSERT_EQ(fresh->ListRecords(&records), S_OK);
  EXPECT_TRUE(records.empty()) << records.front().name;
  EXPECT_EQ(fresh->QuickCheck(), S_OK) << fresh->LastError();
}

// Catches damage that goes unnoticed: a page of the properties table overwritten behind the
// host's back passes for a good file, or the check reports a sound file as damaged.
TEST_F(CompanyFileTest, QuickCheckFindsDamage) {
  {
    auto file = Open();
    for (int i = 0; i < 20; ++i) {
      VARIANT v = BstrVariant(OLESTR("some stored text of a property"));
      ASSERT_EQ(file->SaveRecord(kRecord, i, nullptr, {StoredProperty("p", v)}, Holder(file)), S_OK);
      VariantClear(&v);
    }
    EXPECT_EQ(file->QuickCheck(), S_OK) << file->LastError();
  }
  ASSERT_TRUE(DamageCompanyFile(path_));
  auto file = Open();
  ASSERT_TRUE(file);
  EXPECT_EQ(file->QuickCheck(), HOST_E_CORRUPT);
  EXPECT_EQ(file->LastError().rfind("PRAGMA quick_check: ", 0), 0u) << file->LastError();
  std::vector<HostApp::RecordInfo> records;
  EXPECT_EQ(file->ListRecords(&records), HOST_E_CORRUPT) << file->LastError();
}

// Catches opening (and then writing into) files that are not company files or are newer: an
// empty or one-byte file taken for a new company, a negative schema version passing a signed
// compare, a foreign database or a text file.
TEST_F(CompanyFileTest, RefusesForeignAndNewerFiles) {
  const auto sqlite = [](const fs::path& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.u8string().c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);
  };
  const auto company = [&](const fs::path& path, const char* sql) {
    std::string why;
    ASSERT_TRUE(CompanyFile::Open(path.string(), "", &why)) << why;
    sqlite(path, sql);
  };
  struct Case {
    const char* file;
    std::function<void(const fs::path&)> make;
    HRESULT result;
  };
  const Case cases[] = {
      {"empty.kco", [](const fs::path& p) { std::ofstream{p}; }, HOST_E_NOTCOMPANYFILE},
      {"one-byte.kco", [](const fs::path& p) { std::ofstream{p} << 'x'; }, HOST_E_NOTCOMPANYFILE},
      {"text.kco", [](const fs::path& p) { std::ofstream{p} << std::string(200, 't'); }, HOST_E_NOTCOMPANYFILE},
      {"foreign.db", [&](const fs::path& p) { sqlite(p, "CREATE TABLE t (x)"); }, HOST_E_NOTCOMPANYFILE},
      {"unversioned.kco", [&](const fs::path& p) { company(p, "PRAGMA user_version = 0"); }, HOST_E_NOTCOMPANYFILE},
      {"negative.kco", [&](const fs::path& p) { company(p, "PRAGMA user_version = -1"); }, HOST_E_NOTCOMPANYFILE},
      {"newer.kco", [&](const fs::path& p) { company(p, "PRAGMA user_version = 2"); }, HOST_E_STORAGE},
  };
  for (const Case& test : cases) {
    const fs::path path = dir_ / test.file;
    test.make(path);
    const auto size = fs::file_size(path);
    std::string why;
    HRESULT hr = S_OK;
    EXPECT_EQ(CompanyFile::Open(path.string(), "", &why, &hr), nullptr) << test.file;
    EXPECT_EQ(hr, test.result) << test.file << ": " << why;
    EXPECT_NE(why.find(test.result == HOST_E_NOTCOMPANYFILE ? "not a company file" : "schema version"),
              std::string::npos)
        << why;
    EXPECT_EQ(fs::file_size(path), size) << test.file << " was written";
  }
}

// Catches a reader that writes: the last user to close the file folded the log into it, a
// write to the database by a process that only read.
TEST_F(CompanyFileTest, ReadersWriteNothing) {
  Open();
  // A change left in the log alone, by a writer that did not fold it in when it closed.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
  int persist = 1;
  sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  ASSERT_EQ(sqlite3_exec(db, "INSERT INTO data_file_record (record_name, record_id) VALUES ('r', 1)", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  sqlite3_close(db);

  FaultVfs faults;
  faults.Arm(FaultVfs::kWrite, 1);
  {
    auto reader = Open();
    HostApp::RecordSnapshot record;
    EXPECT_EQ(reader->ReadRecord("r", 1, &record), S_OK);
    EXPECT_TRUE(record.exists) << "the change in the log is read";
    std::vector<HostApp::RecordInfo> all;
    EXPECT_EQ(reader->ListRecords(&all), S_OK);
    EXPECT_EQ(reader->QuickCheck(), S_OK);
  }
  EXPECT_FALSE(faults.Disarm()) << "the reader wrote";
}

// Catches a reader that waits for (or is refused by) another process's open write transaction:
// the schema check in a write transaction made every command wait 10 s and fail.
TEST_F(CompanyFileTest, ReadersDoNotWaitForAWriter) {
  {
    auto file = Open();
    VARIANT v = BstrVariant(OLESTR("kept"));
    ASSERT_EQ(file->SaveRecord(kRecord, 1, nullptr, {StoredProperty("p", v)}, Holder(file)), S_OK);
    VariantClear(&v);
  }
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &writer), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE; UPDATE data_file_property SET value = 'uncommitted'", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  std::string why;
  auto reader = CompanyFile::Open(path_, "", &why);
  ASSERT_TRUE(reader) << why;
  reader->SetBusyTimeout(0);  // a read that waited would fail at once instead of after 10 s
  HostApp::RecordSnapshot record;
  ASSERT_EQ(reader->ReadRecord(kRecord, 1, &record), S_OK) << reader->LastError();
  ASSERT_NE(record.Find("p"), nullptr);
  EXPECT_EQ(OleText(record.Find("p")->Value().bstrVal), OLESTR("kept"));
  std::vector<HostApp::RecordInfo> all;
  EXPECT_EQ(reader->ListRecords(&all), S_OK) << reader->LastError();
  bool exists = false;
  EXPECT_EQ(reader->RecordExists(kRecord, 1, &exists), S_OK);

  VARIANT v = BstrVariant(OLESTR("mine"));
  EXPECT_EQ(reader->SaveRecord(kRecord, 1, nullptr, {StoredProperty("p", v)}, Holder(reader)), HOST_E_BUSY);
  VariantClear(&v);
  EXPECT_NE(reader->LastError().find("SaveRecord: database is locked"), std::string::npos) << reader->LastError();
  sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(writer);
}

// Catches a wait for another process's lock that says nothing, says it before its due time or
// more than once, gives up before the timeout (or not at it), and a notice told of work that
// never waited.
TEST_F(CompanyFileTest, BusyNoticeIsToldOnceWhileWaiting) {
  using Clock = std::chrono::steady_clock;
  using std::chrono::milliseconds;
  struct Told {
    int times = 0;
    Clock::time_point at;
  };
  const struct {
    int timeoutMs;   // the file's busy timeout
    int releaseMs;   // when the other process ends its write (0: it does not)
    HRESULT result;  // of the write that waits
  } kCases[] = {
      {CompanyFile::kBusyTimeoutMs, 400, S_OK},
      {300, 0, HOST_E_BUSY},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.timeoutMs);
    auto file = Open();
    file->SetBusyTimeout(c.timeoutMs);
    Told told;
    CompanyFile::BusyNotice notice;
    notice.say = [](void* context) {
      Told* t = static_cast<Told*>(context);
      ++t->times;
      t->at = Clock::now();
    };
    notice.context = &told;
    notice.due = Clock::now();  // due already: only a wait may tell it
    CompanyFile::SetBusyNotice(&notice);
    ASSERT_EQ(file->AddRecord(kRecord, 1), S_OK);
    EXPECT_EQ(told.times, 0) << "told without a wait";

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::thread release([&] {
      if (c.releaseMs == 0) return;
      // The platform's Sleep: on the Windows build std::this_thread::sleep_for returns at once
      // (its inline code hands a 64-bit timespec to the threads library's 32-bit nanosleep).
      Sleep(static_cast<DWORD>(c.releaseMs));
      sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    });
    const Clock::time_point start = Clock::now();
    notice.due = start + milliseconds(100);
    VARIANT v = BstrVariant(OLESTR("after the wait"));
    EXPECT_EQ(file->SaveRecord(kRecord, 1, nullptr, {StoredProperty("p", v)}, Holder(file)), c.result);
    const Clock::time_point end = Clock::now();
    VariantClear(&v);
    release.join();
    CompanyFile::SetBusyNotice(nullptr);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    EXPECT_EQ(told.times, 1);
    EXPECT_GE(told.at, notice.due);
    EXPECT_GE(end - start, milliseconds(c.releaseMs != 0 ? c.releaseMs : c.timeoutMs));
    if (c.releaseMs == 0) {
      EXPECT_LT(end - start, milliseconds(c.timeoutMs + 2000)) << "waited past the timeout";
    }
  }
}

// Catches a storage failure that loses its cause: a full disk, an I/O error and a read-only
// file all ended as the same result with no reason given.
TEST_F(CompanyFileTest, StorageFailuresKeepTheirCause) {
  struct Case {
    FaultVfs::Kind kind;
    int error;
    HRESULT result;
    const char* reason;
  };
  const Case cases[] = {
      {FaultVfs::kWrite, SQLITE_FULL, HOST_E_DISKFULL, "SaveRecord: database or disk is full"},
      {FaultVfs::kSync, 0, HOST_E_STORAGE, "SaveRecord: disk I/O error"},
      {FaultVfs::kWrite, SQLITE_READONLY, HOST_E_READONLY, "SaveRecord: attempt to write a readonly database"},
  };
  FaultVfs faults;
  auto file = Open();
  for (const Case& test : cases) {
    VARIANT v = BstrVariant(OLESTR("v"));
    faults.Arm(test.kind, 1, test.error);
    EXPECT_EQ(file->SaveRecord(kRecord, 1, nullptr, {StoredProperty("p", v)}, Holder(file)), test.result)
        << test.reason;
    EXPECT_TRUE(faults.Disarm());
    VariantClear(&v);
    EXPECT_EQ(file->LastError().rfind(test.reason, 0), 0u) << file->LastError();
  }
}

// Catches a value that comes back with another type or another value after the file is reopened.
TEST_F(CompanyFileTest, PropertiesKeepTheirTypeAndValue) {
  std::vector<StoredProperty> values;
  auto add = [&](const char* name, VARTYPE vt, auto setter) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    setter(v);
    values.emplace_back(name, v);
    VariantClear(&v);
  };
  add("empty", VT_EMPTY, [](VARIANT&) {});
  add("null", VT_NULL, [](VARIANT&) {});
  add("i1", VT_I1, [](VARIANT& v) { v.cVal = -5; });
  add("ui1", VT_UI1, [](VARIANT& v) { v.bVal = 250; });
  add("i2", VT_I2, [](VARIANT& v) { v.iVal = -32768; });
  add("ui2", VT_UI2, [](VARIANT& v) { v.uiVal = 65535; });
  add("i4", VT_I4, [](VARIANT& v) { v.lVal = std::numeric_limits<LONG>::min(); });
  add("ui4", VT_UI4, [](VARIANT& v) { v.ulVal = 0xFFFFFFFFu; });
  add("int", VT_INT, [](VARIANT& v) { v.intVal = -1; });
  add("uint", VT_UINT, [](VARIANT& v) { v.uintVal = 4000000000u; });
  add("i8", VT_I8, [](VARIANT& v) { v.llVal = std::numeric_limits<LONGLONG>::min(); });
  add("ui8", VT_UI8, [](VARIANT& v) { v.ullVal = std::numeric_limits<ULONGLONG>::max(); });
  add("bool", VT_BOOL, [](VARIANT& v) { v.boolVal = VARIANT_TRUE; });
  add("error", VT_ERROR, [](VARIANT& v) { v.scode = E_FAIL; });
  add("cy", VT_CY, [](VARIANT& v) { v.cyVal.int64 = -12345678901234LL; });
  add("r4", VT_R4, [](VARIANT& v) { v.fltVal = 1.5f; });
  add("r8", VT_R8, [](VARIANT& v) { v.dblVal = 0.1; });
  add("date", VT_DATE, [](VARIANT& v) { v.date = 42535.75; });
  add("bstr", VT_BSTR, [](VARIANT& v) { v.bstrVal = SysAllocString(OLESTR("Gr\u00fc\u00dfe \u20ac \U0001F600")); });
  add("bstr-empty", VT_BSTR, [](VARIANT& v) { v.bstrVal = nullptr; });
  add("decimal", VT_DECIMAL, [](VARIANT& v) {
    v.decVal.scale = 4;
    v.decVal.sign = DECIMAL_NEG;
    v.decVal.Hi32 = 0x89ABCDEFu;
    v.decVal.Lo64 = 0x0123456789ABCDEFull;
    v.vt = VT_DECIMAL;
  });
  {
    auto file = Open();
    auto holder = Holder(file);
    const LONG version = 1;
    ASSERT_EQ(file->SaveRecord(kRecord, 1, &version, values, holder), S_OK) << file->LastError();
  }
  auto file = Open();
  for (const StoredProperty& expected : values) {
    VARIANT got;
    VariantInit(&got);
    ASSERT_EQ(file->ReadProperty(kRecord, 1, expected.Name(), &got), S_OK) << expected.Name();
    const VARIANT& e = expected.Value();
    // A null BSTR is the empty text; it comes back as an allocated empty one.
    EXPECT_EQ(got.vt, e.vt) << expected.Name();
    if (e.vt == VT_BSTR) {
      EXPECT_EQ(OleText(got.bstrVal, SysStringLen(got.bstrVal)),
                OleText(e.bstrVal ? e.bstrVal : OLESTR(""), SysStringLen(e.bstrVal)))
          << expected.Name();
    } else if (e.vt == VT_DECIMAL) {
      EXPECT_EQ(std::memcmp(&got.decVal.scale, &e.decVal.scale, sizeof(DECIMAL) - 2), 0) << expected.Name();
    } else {
      EXPECT_EQ(std::memcmp(&got.llVal, &e.llVal, ValueBytes(e.vt)), 0) << expected.Name();
    }
    VariantClear(&got);
  }
  VARIANT missing = BstrVariant(OLESTR("stale"));
  EXPECT_EQ(file->ReadProperty(kRecord, 1, "nothing", &missing), S_OK);
  EXPECT_EQ(missing.vt, VT_EMPTY) << "a missing property reads as empty (and the old value is freed)";

  VARIANT object;
  VariantInit(&object);
  object.vt = VT_UNKNOWN;
  object.punkVal = nullptr;
  EXPECT_EQ(file->SaveRecord(kRecord, 1, nullptr, {StoredProperty("obj", object)}, Holder(file)), DISP_E_BADVARTYPE);
}

// Catches a save that writes a whole snapshot (losing another writer's property) or loses the
// data version.
TEST_F(CompanyFileTest, SavesOnlyTheWrittenPropertiesAndTheVersion) {
  auto first = Open();
  auto second = Open();
  VARIANT a = BstrVariant(OLESTR("from first"));
  VARIANT b = BstrVariant(OLESTR("from second"));
  const LONG one = 1;
  ASSERT_EQ(first->SaveRecord(kRecord, 1, &one, {StoredProperty("a", a)}, Holder(first)), S_OK);
  ASSERT_EQ(second->SaveRecord(kRecord, 1, nullptr, {StoredProperty("b", b)}, Holder(second)), S_OK);
  VariantClear(&a);
  VariantClear(&b);

  std::vector<HostApp::RecordInfo> records;
  ASSERT_EQ(first->ListRecords(&records), S_OK);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].name, kRecord);
  EXPECT_EQ(records[0].dataVersion, 1) << "a save without a version keeps the stored one";
  ASSERT_EQ(records[0].properties.size(), 2u);
  EXPECT_EQ(records[0].properties[0].Name(), "a");
  EXPECT_EQ(records[0].properties[1].Name(), "b");

  ASSERT_EQ(first->DeleteRecord(kRecord, 1, Holder(first)), S_OK);
  bool exists = true;
  ASSERT_EQ(first->RecordExists(kRecord, 1, &exists), S_OK);
  EXPECT_FALSE(exists);
  VARIANT gone = BstrVariant(OLESTR("x"));
  ASSERT_EQ(first->ReadProperty(kRecord, 1, "a", &gone), S_OK);
  EXPECT_EQ(gone.vt, VT_EMPTY) << "deleting a record deletes its properties";
}

// Catches a lock with two holders, a holder refused its own lock, and a lock given back by
// another than its holder.
TEST_F(CompanyFileTest, LockHasOneLiveHolder) {
  auto file = Open();
  auto other = Open();
  const LockHolder a = Holder(file);
  const LockHolder b = Holder(other);
  bool granted = false;
  ASSERT_EQ(file->AcquireLock(kRecord, 1, a, &granted), S_OK);
  EXPECT_TRUE(granted);
  ASSERT_EQ(file->AcquireLock(kRecord, 1, a, &granted), S_OK);
  EXPECT_TRUE(granted) << "the holder asking again is granted";
  ASSERT_EQ(other->AcquireLock(kRecord, 1, b, &granted), S_OK);
  EXPECT_FALSE(granted);
  ASSERT_EQ(other->AcquireLock(kRecord, 2, b, &granted), S_OK);
  EXPECT_TRUE(granted) << "locks are per record";

  VARIANT v = BstrVariant(OLESTR("v"));
  EXPECT_EQ(other->SaveRecord(kRecord, 1, nullptr, {StoredProperty("p", v)}, b), HOST_E_NOTLOCKED);
  EXPECT_EQ(other->DeleteRecord(kRecord, 1, b), HOST_E_NOTLOCKED);
  EXPECT_EQ(file->SaveRecord(kRecord, 1, nullptr, {StoredProperty("p", v)}, a), S_OK);
  VariantClear(&v);

  bool released = true;
  ASSERT_EQ(other->ReleaseLock(kRecord, 1, b, &released), S_OK);
  EXPECT_FALSE(released) << "only the holder gives the lock back";
  ASSERT_EQ(file->ReleaseLock(kRecord, 1, a, &released), S_OK);
  EXPECT_TRUE(released);
  ASSERT_EQ(other->AcquireLock(kRecord, 1, b, &granted), S_OK);
  EXPECT_TRUE(granted);
}

// Catches a record read that loses or misorders properties, mixes up a missing record with an
// empty one, or an added record that comes without the properties another writer stored first.
TEST_F(CompanyFileTest, ReadRecordGivesTheRecordWhole) {
  auto file = Open();
  auto other = Open();
  HostApp::RecordSnapshot record;
  ASSERT_EQ(file->ReadRecord(kRecord, 1, &record), S_OK);
  EXPECT_FALSE(record.exists);

  ASSERT_EQ(file->AddRecord(kRecord, 1), S_OK);
  ASSERT_EQ(file->ReadRecord(kRecord, 1, &record), S_OK);
  EXPECT_TRUE(record.exists) << "a record without properties is there";
  EXPECT_TRUE(record.properties.empty());

  VARIANT b = BstrVariant(OLESTR("bee"));
  VARIANT a;
  VariantInit(&a);
  a.vt = VT_I4;
  a.lVal = -7;
  const LONG one = 1;
  ASSERT_EQ(other->SaveRecord(kRecord, 2, &one, {StoredProperty("b", b), StoredProperty("a", a)}, Holder(other)), S_OK);
  VariantClear(&b);
  ASSERT_EQ(file->ReadRecord(kRecord, 2, &record), S_OK);
  ASSERT_TRUE(record.exists);
  ASSERT_EQ(record.properties.size(), 2u);
  EXPECT_EQ(record.properties[0].Name(), "a") << "ordered by name";
  EXPECT_EQ(record.properties[0].Value().lVal, -7);
  ASSERT_NE(record.Find("b"), nullptr);
  EXPECT_EQ(OleText(record.Find("b")->Value().bstrVal), OLESTR("bee"));
  EXPECT_EQ(record.Find("c"), nullptr);

  // Another writer added the record first: adding it again hands out what that writer stored.
  HostApp::RecordSnapshot added;
  ASSERT_EQ(file->AddRecord(kRecord, 2, &added), S_OK);
  EXPECT_TRUE(added.exists);
  EXPECT_EQ(added.properties.size(), 2u);
  ASSERT_EQ(file->AddRecord(kRecord, 3, &added), S_OK);
  EXPECT_TRUE(added.exists);
  EXPECT_TRUE(added.properties.empty());
}

// Catches a change through the file that a record snapshot would not notice, and lock traffic or
// reads counted as changes (which would make every read fetch again).
TEST_F(CompanyFileTest, GenerationCountsCommittedChanges) {
  auto file = Open();
  const LockHolder me = Holder(file);
  VARIANT v = BstrVariant(OLESTR("x"));
  const struct {
    const char* what;
    std::function<HRESULT()> step;
    bool changes;
  } steps[] = {
      {"add", [&] { return file->AddRecord(kRecord, 1); }, true},
      {"add again", [&] { return file->AddRecord(kRecord, 1); }, false},
      {"lock",
       [&] {
         bool g = false;
         return file->AcquireLock(kRecord, 1, me, &g);
       },
       false},
      {"save", [&] { return file->SaveRecord(kRecord, 1, nullptr, {StoredProperty("p", v)}, me); }, true},
      {"read",
       [&] {
         bool e = false;
         return file->RecordExists(kRecord, 1, &e);
       },
       false},
      {"unlock", [&] { return file->ReleaseLock(kRecord, 1, me, nullptr); }, false},
      {"delete", [&] { return file->DeleteRecord(kRecord, 1, me); }, true},
  };
  for (const auto& s : steps) {
    const std::uint64_t before = file->Generation();
    ASSERT_EQ(s.step(), S_OK) << s.what << ": " << file->LastError();
    EXPECT_EQ(file->Generation() != before, s.changes) << s.what;
  }
  VariantClear(&v);
}

// Catches a kept statement that stays open after its use: it would pin this connection to an old
// state of the file (missing another writer's save) and keep the write-ahead log from being
// checkpointed. Also after a read that failed half-way through its rows.
TEST_F(CompanyFileTest, KeptStatementsHoldNoReadTransaction) {
  auto reader = Open();
  auto writer = Open();
  ASSERT_EQ(writer->AddRecord(kRecord, 1), S_OK);
  bool exists = false;
  ASSERT_EQ(reader->RecordExists(kRecord, 1, &exists), S_OK);
  HostApp::RecordSnapshot record;
  ASSERT_EQ(reader->ReadRecord(kRecord, 1, &record), S_OK);

  // A malformed stored value, written behind the host's back, makes the next record read fail.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 5000);
  ASSERT_EQ(sqlite3_exec(db,
                         "INSERT INTO data_file_record (record_name, record_id) VALUES ('bad', 1);"
                         "INSERT INTO data_file_property VALUES ('bad', 1, 'a', 3, 1);"
                         "INSERT INTO data_file_property VALUES ('bad', 1, 'b', 14, x'00');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  EXPECT_EQ(reader->ReadRecord("bad", 1, &record), HOST_E_CORRUPT);
  EXPECT_NE(reader->LastError().find("malformed"), std::string::npos) << reader->LastError();

  VARIANT v = BstrVariant(OLESTR("later"));
  ASSERT_EQ(writer->SaveRecord(kRecord, 1, nullptr, {StoredProperty("p", v)}, Holder(writer)), S_OK);
  VariantClear(&v);
  ASSERT_EQ(reader->ReadRecord(kRecord, 1, &record), S_OK);
  EXPECT_NE(record.Find("p"), nullptr) << "the reader sees the save made after its earlier reads";

  sqlite3_stmt* check = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA wal_checkpoint(TRUNCATE)", -1, &check, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
  const int busy = sqlite3_column_int(check, 0);
  sqlite3_finalize(check);
  sqlite3_close(db);
  EXPECT_EQ(busy, 0) << "no reader holds the log";
}

}  // namespace
