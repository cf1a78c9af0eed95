#pragma once
// A transaction over kept BEGIN, COMMIT and ROLLBACK statements.

#include <sqlite3.h>

#include "hostapp/company/StatementUse.h"

namespace HostApp {

/// Begins with `begin` (BEGIN for a read, BEGIN IMMEDIATE for a write) and rolls back on
/// destruction unless committed. began() false when any statement is null or BEGIN failed.
class SqlTransaction {
 public:
  SqlTransaction(sqlite3_stmt* begin, sqlite3_stmt* commit, sqlite3_stmt* rollback)
      : commit_(commit), rollback_(rollback) {
    began_ = commit_ != nullptr && rollback_ != nullptr && StatementUse(begin).Run();
  }
  ~SqlTransaction() {
    if (began_ && !done_) StatementUse(rollback_).Run();
  }
  SqlTransaction(const SqlTransaction&) = delete;
  SqlTransaction& operator=(const SqlTransaction&) = delete;
  bool began() const { return began_; }
  bool Commit() {
    done_ = StatementUse(commit_).Run();
    return done_;
  }

 private:
  sqlite3_stmt* commit_;
  sqlite3_stmt* rollback_;
  bool began_ = false;
  bool done_ = false;
};

}  // namespace HostApp
