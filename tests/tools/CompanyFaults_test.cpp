// Storage faults injected into the company file as the command meets them: every read, write,
// sync, file lock, shared-memory lock and shared-memory map of one `record set` and of one
// request fails in turn (the first, then the second, ... until the operation runs past its
// last call), each run opening and closing the file as the command does. After every fault the
// file must pass PRAGMA integrity_check and keep every write reported done before; a write
// reported done must be there; a request that fell back to a default must have logged why.

#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "tests/support/FaultVfs.h"
#include "tests/tools/LibraryHostTest.h"
#include "tests/tools/ToolTestSupport.h"
#include "tools/AdapterRequest.h"
#include "tools/HostSession.h"
#include "tools/RecordStorage.h"
#include "tools/RecordValues.h"

namespace {

namespace kt = KestroveTool;

constexpr const char* kTokenRecord = "Velmor:NetworkAdapter:RecvPaymentSyncRs";
constexpr const char* kWatermarkRecord = "Velmor:BVMS:Recon:Funding";
constexpr const char* kRecord = "Velmor:Faults";

using Saved = std::map<std::pair<std::string, std::string>, std::string>;  // (record, property) -> text

class CompanyFaults : public LibraryHostTest {
 protected:
  void SetUp() override {
    LibraryHostTest::SetUp();
    ASSERT_EQ(RecordSet(kTokenRecord, "token", "tok-1"), 0);
    m_saved[{kTokenRecord, "token"}] = "tok-1";
  }

  // `kestrove record set RECORD 1 PROPERTY TEXT`: the storage's result, or -1 when the file did
  // not open and -2 when the check before the write failed.
  std::int32_t RecordSet(const std::string& record, const std::string& property, const std::string& text) {
    HRESULT hr = S_OK;
    std::string why;
    std::unique_ptr<kt::HostSession> session = kt::HostSession::Open(Company(), false, &hr, &why);
    if (!session) return -1;
    if (FAILED(session->Company().QuickCheck())) return -2;
    VARIANT value;
    kt::MakeValue(kt::ValueType::Text, text, &value, &why);
    const std::int32_t code = kt::WriteRecordProperty(record, 1, property, value);
    VariantClear(&value);
    return code;
  }

  // `kestrove request`: its result, with the document when there is one.
  HRESULT Request(kt::RequestResult* result) {
    HRESULT hr = S_OK;
    std::string why;
    std::unique_ptr<kt::HostSession> session = kt::HostSession::Open(Company(), false, &hr, &why);
    if (!session) return hr;
    return kt::BuildRequest({}, result);
  }

  // Runs `sql` on the file outside the host (no fault is armed then).
  std::string Query(const std::string& sql) {
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open_v2(Company().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
      sqlite3_exec(
          db, sql.c_str(),
          [](void* text, int, char** values, char**) {
            *static_cast<std::string*>(text) += values[0] != nullptr ? values[0] : "(null)";
            return 0;
          },
          &out, nullptr);
    }
    sqlite3_close(db);
    return out;
  }

  // What is wrong with the file now: its integrity, or a write reported done that is missing.
  std::string Problems() {
    std::string problems;
    const std::string integrity = Query("PRAGMA integrity_check");
    if (integrity != "ok") problems += "integrity_check: " + integrity + "; ";
    for (const auto& [key, text] : m_saved) {
      const std::string stored = Query("SELECT value FROM data_file_property WHERE record_name = '" + key.first +
                                       "' AND property_name = '" + key.second + "'");
      if (stored != text) problems += key.first + " " + key.second + " is '" + stored + "', not '" + text + "'; ";
    }
    return problems;
  }

  Saved m_saved;
};

// Catches a `record set` that reports success for a write it lost, and a fault that leaves the
// file damaged or loses an earlier write.
TEST_F(CompanyFaults, RecordSetSurvivesEveryFault) {
  FaultVfs faults;
  int injected = 0;
  int reportedFailure = 0;
  std::string perKind;
  for (int kind = 0; kind < FaultVfs::kKinds; ++kind) {
    const std::string name = FaultVfs::Name(static_cast<FaultVfs::Kind>(kind));
    for (int k = 1;; ++k) {
      SCOPED_TRACE(name + " " + std::to_string(k));
      const std::string property = name + "-" + std::to_string(k);
      faults.Arm(static_cast<FaultVfs::Kind>(kind), k);
      const std::int32_t code = RecordSet(kRecord, property, "v-" + property);
      const bool hit = faults.Disarm();
      if (code == 0) m_saved[{kRecord, property}] = "v-" + property;
      if (!hit) {
        EXPECT_EQ(code, 0) << "without a fault the write is done";
        perKind += " " + name + " " + std::to_string(k - 1);
        break;
      }
      ++injected;
      if (code != 0) ++reportedFailure;
      EXPECT_EQ(Problems(), "");
      // The command's process has ended by now, so a lock it could not give back is taken over.
      Query("DELETE FROM record_lock");
      ASSERT_LT(k, 2000) << "the operation never ran past its calls";
    }
  }
  std::printf("record set: %d faults injected (%s), %d reported as failures, the rest done and kept\n", injected,
              perKind.c_str() + 1, reportedFailure);
  EXPECT_GT(reportedFailure, 0) << "the faults reach the host's SQLite";
}

// Catches a request that reports a stored token it could not read, falls back to the default
// "0" without a log entry saying why, or damages the file while adding its missing record.
TEST_F(CompanyFaults, RequestSurvivesEveryFault) {
  FaultVfs faults;
  int injected = 0;
  int failed = 0;
  int defaulted = 0;
  std::string perKind;
  for (int kind = 0; kind < FaultVfs::kKinds; ++kind) {
    const std::string name = FaultVfs::Name(static_cast<FaultVfs::Kind>(kind));
    for (int k = 1;; ++k) {
      SCOPED_TRACE(name + " " + std::to_string(k));
      // The request adds the missing watermark record: it writes, too.
      Query("DELETE FROM data_file_record WHERE record_name = '" + std::string(kWatermarkRecord) + "'");
      std::error_code ec;
      std::filesystem::remove(LogFile(), ec);
      faults.Arm(static_cast<FaultVfs::Kind>(kind), k);
      kt::RequestResult result;
      const HRESULT hr = Request(&result);
      const bool hit = faults.Disarm();
      const std::string document = result.document.value_or("");
      if (!hit) {
        EXPECT_EQ(hr, S_OK);
        perKind += " " + name + " " + std::to_string(k - 1);
        EXPECT_NE(document.find("token=\"tok-1\""), std::string::npos) << document;
        break;
      }
      ++injected;
      if (FAILED(hr)) {
        ++failed;
      } else if (document.find("token=\"tok-1\"") == std::string::npos) {
        ++defaulted;
        EXPECT_NE(document.find("token=\"0\""), std::string::npos) << document;
        EXPECT_NE(ToolTest::ReadFile(LogFile()).find("CDataFileStorage"), std::string::npos)
            << "the default is sent with the storage's failure logged";
      }
      EXPECT_EQ(Problems(), "");
      Query("DELETE FROM record_lock");
      ASSERT_LT(k, 2000) << "the operation never ran past its calls";
    }
  }
  std::printf("request: %d faults injected (%s), %d failed, %d sent a default with the failure logged\n", injected,
              perKind.c_str() + 1, failed, defaulted);
  EXPECT_GT(injected, 0) << "the faults reach the host's SQLite";
}

}  // namespace
